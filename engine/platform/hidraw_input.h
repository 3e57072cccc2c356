#pragma once

#include "engine/core/thread_annotations.h"
#include "engine/platform/hid_input.h"
#include "engine/platform/hid_items.h"
#include "engine/platform/hidraw_calls.h"
#include "engine/platform/message_source.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace tq {

// HID devices through Linux's hidraw nodes: every node named "hidraw*" in a device folder ("/dev"
// by default) that the process may read is a device. Listing the devices opens the nodes it has
// not opened yet (read-only; a node is never created) and asks each for its report descriptor
// and name. Once registered for a window, the layer is one of the window's message sources: each
// read of a node of a registered usage gives one report (with a 0 ID byte put first on devices
// without report IDs), sent as a HidInput message. With device notifications, an inotify watch
// on the folder turns a node created or changed (its permissions, say) into an arrival and a
// node deleted into a removal; a node that fails with EIO or ENODEV or hangs up is closed and
// removed too. A node created again under the same name is a new device with a new handle.
//
// Nodes are often readable by root alone: a node refused for its permissions gets one log line
// naming the remedy (a udev rule), until it is deleted or created again; listing tries it again
// quietly, so a node whose permissions change opens at the arrival that the change sends.
class HidrawInput final : public HidInputSystem, public MessageSource {
public:
    HidrawInput(HidrawCalls& calls, std::string folder);
    ~HidrawInput() override;
    HidrawInput(const HidrawInput&) = delete;
    HidrawInput& operator=(const HidrawInput&) = delete;

    bool registerDevices(WindowHandle window, std::span<const uint16_t> usages, uint32_t flags) override;
    void unregisterDevices() override;
    std::vector<HidDeviceHandle> deviceList() override;
    bool deviceInfo(HidDeviceHandle device, HidDeviceInfo& out) override;
    bool readInput(LParam lparam, HidInput& out) override;

    void watchedDescriptors(std::vector<int>& out) override;
    // Reads one report from each ready node and the folder's changes. Reports of the previous
    // call are forgotten: the window handles them all before it services its sources again.
    void service(std::span<const pollfd> ready, std::vector<WindowMsg>& out) override;

private:
    struct Node {
        HidDeviceHandle handle = 0;
        std::string name;  // in the folder
        int fd = -1;
        std::string product;
        std::vector<uint8_t> descriptor;
        HidDescriptorOutline outline;
    };
    struct Pending {
        LParam serial = 0;
        HidInput input;
    };

    void openNode(const std::string& name) TQ_REQUIRES(mutex_);
    void refuseNode(const std::string& name, int error) TQ_REQUIRES(mutex_);
    bool wanted(const Node& node) const TQ_REQUIRES(mutex_);
    void readNode(size_t index, short events, std::vector<WindowMsg>& out) TQ_REQUIRES(mutex_);
    void dropNode(size_t index, std::vector<WindowMsg>& out) TQ_REQUIRES(mutex_);
    void readFolderChanges(std::vector<WindowMsg>& out) TQ_REQUIRES(mutex_);
    void startWatch() TQ_REQUIRES(mutex_);
    void stopWatch() TQ_REQUIRES(mutex_);
    void post(std::vector<WindowMsg>& out, WParam change, HidDeviceHandle device) const TQ_REQUIRES(mutex_);

    HidrawCalls& calls_;
    const std::string folder_;
    mutable Mutex mutex_;
    std::vector<Node> nodes_ TQ_GUARDED_BY(mutex_);
    // Nodes whose refusal has been logged.
    std::set<std::string> refused_ TQ_GUARDED_BY(mutex_);
    std::vector<uint16_t> usages_ TQ_GUARDED_BY(mutex_);
    WindowHandle window_ TQ_GUARDED_BY(mutex_) = 0;
    bool notify_ TQ_GUARDED_BY(mutex_) = false;
    int watch_ TQ_GUARDED_BY(mutex_) = -1;
    HidDeviceHandle lastHandle_ TQ_GUARDED_BY(mutex_) = 0;
    LParam lastSerial_ TQ_GUARDED_BY(mutex_) = 0;
    std::vector<Pending> pending_ TQ_GUARDED_BY(mutex_);
    std::vector<uint8_t> readBuffer_ TQ_GUARDED_BY(mutex_);
};

} // namespace tq
