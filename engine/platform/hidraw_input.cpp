/*
 * Turns hidraw nodes into devices and their reports into window messages. Nodes are opened by
 * deviceList alone, so an arrival carries no handle and a new node stays unread until the devices
 * are listed again. The descriptors from watchedDescriptors come back to service once polled; it
 * stores each report under a serial number, sends that number in a message, and readInput looks
 * the report up by it until the next service call. One mutex guards the nodes, the reports and the
 * registration, and the private methods expect it held.
 */
#include "engine/platform/hidraw_input.h"

#include "engine/core/log.h"
#include "engine/core/platform_settings.h"
#include "engine/platform/hid_preparsed_data.h"

#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>

namespace tq {
namespace {

constexpr std::string_view kNodePrefix = "hidraw";
// IN_ATTRIB matters for a node refused for its permissions: it can become readable without being
// created again.
constexpr uint32_t kWatchedChanges = IN_CREATE | IN_ATTRIB | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;
constexpr size_t kProductBytes = 256;

bool isNodeName(std::string_view name) { return name.starts_with(kNodePrefix); }

// 0, or the error that shows the node is not a hidraw device.
int readDescriptor(HidrawCalls& calls, int fd, std::vector<uint8_t>& out) {
    int size = 0;
    if (calls.ioctl(fd, HIDIOCGRDESCSIZE, &size) < 0)
        return errno;
    // The size bounds the copy out of descriptor.value below, an array of HID_MAX_DESCRIPTOR_SIZE
    // bytes.
    if (size < 0 || size > HID_MAX_DESCRIPTOR_SIZE)
        return EINVAL;
    hidraw_report_descriptor descriptor{};
    // An input to the next ioctl: the kernel copies as many bytes as this field asks for.
    descriptor.size = static_cast<uint32_t>(size);
    if (calls.ioctl(fd, HIDIOCGRDESC, &descriptor) < 0)
        return errno;
    out.assign(descriptor.value, descriptor.value + size);
    return 0;
}

} // namespace

HidInputSystem& HidInputSystem::native() {
    static HidrawInput system(HidrawCalls::native(), platformSettings().hidDeviceFolder);
    return system;
}

HidrawInput::HidrawInput(HidrawCalls& calls, std::string folder) : calls_(calls), folder_(std::move(folder)) {}

HidrawInput::~HidrawInput() {
    // Comes before the lock because it takes mutex_ itself, and before the closing so that the
    // nodes are no longer a message source when their descriptors go.
    unregisterDevices();
    LockGuard lock(mutex_);
    for (const Node& node : nodes_)
        calls_.close(node.fd);
}

bool HidrawInput::registerDevices(WindowHandle window, std::span<const uint16_t> usages, uint32_t flags) {
    if (!window) {
        unregisterDevices();
        return true;
    }
    {
        LockGuard lock(mutex_);
        usages_.assign(usages.begin(), usages.end());
        window_ = window;
        notify_ = (flags & kHidDeviceNotify) != 0;
        // A watch that already runs is kept when a window registers again, so no second inotify
        // descriptor replaces it unclosed.
        if (notify_ && watch_ < 0)
            startWatch();
        else if (!notify_)
            stopWatch();
    }
    // Attached after the window and usages are stored, so that watchedDescriptors already finds
    // them.
    attachMessageSource(window, *this);
    return true;
}

void HidrawInput::unregisterDevices() {
    detachMessageSource(*this);
    LockGuard lock(mutex_);
    window_ = 0;
    notify_ = false;
    stopWatch();
}

void HidrawInput::startWatch() {
    watch_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch_ >= 0 && inotify_add_watch(watch_, folder_.c_str(), kWatchedChanges) >= 0)
        return;
    // Logged before stopWatch, whose close could change errno. Registration still succeeds without
    // a watch; devices are then found by listing alone.
    logLine("Gamepads: cannot watch %s for devices coming and going: %s", folder_.c_str(), std::strerror(errno));
    stopWatch();
}

void HidrawInput::stopWatch() {
    if (watch_ >= 0)
        close(watch_);
    watch_ = -1;
}

std::vector<HidDeviceHandle> HidrawInput::deviceList() {
    std::vector<std::string> names;
    std::error_code error;
    // With the error code passed, a folder that cannot be opened gives an empty loop instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator(folder_, error))
        if (isNodeName(entry.path().filename().native()))
            names.push_back(entry.path().filename().native());
    // Directory order is unspecified; sorting gives nodes found together their handles in name
    // order. The order is textual: hidraw10 comes before hidraw2.
    std::sort(names.begin(), names.end());
    LockGuard lock(mutex_);
    for (const std::string& name : names) {
        const bool open = std::any_of(nodes_.begin(), nodes_.end(), [&](const Node& n) { return n.name == name; });
        if (!open)
            openNode(name);
    }
    std::vector<HidDeviceHandle> handles;
    for (const Node& node : nodes_)
        handles.push_back(node.handle);
    return handles;
}

void HidrawInput::openNode(const std::string& name) {
    const std::string path = folder_ + "/" + name;
    const int fd = calls_.open(path);
    if (fd < 0) {
        refuseNode(name, errno);
        return;
    }
    // Handles count up from 1 and are not reused, even when the descriptor cannot be read, which
    // leaves 0 free to mean no particular device in post.
    Node node{++lastHandle_, name, fd, {}, {}, {}};
    if (const int error = readDescriptor(calls_, fd, node.descriptor)) {
        calls_.close(fd);
        refuseNode(name, error);
        return;
    }
    std::array<char, kProductBytes> product{};
    // The name is optional: if the ioctl fails, product stays empty and the node is still used.
    if (calls_.ioctl(fd, HIDIOCGRAWNAME(kProductBytes), product.data()) >= 0)
        node.product.assign(product.data(), strnlen(product.data(), product.size()));
    node.outline = outlineDescriptor(node.descriptor);
    refused_.erase(name);
    nodes_.push_back(std::move(node));
    noteMessageSourceChange();
}

// One line per node, until the node opens, is deleted or is created again.
void HidrawInput::refuseNode(const std::string& name, int error) {
    // ENOENT means the node vanished between listing and opening, which is no refusal. A failed
    // insert means its line was already logged.
    if (error == ENOENT || !refused_.insert(name).second)
        return;
    const std::string path = folder_ + "/" + name;
    if (error == EACCES || error == EPERM)
        logLine("Gamepads: %s cannot be read (%s); a udev rule giving the user read access to hidraw nodes, such as "
                "KERNEL==\"hidraw*\", TAG+=\"uaccess\" in /etc/udev/rules.d/70-gamepads.rules, lets the game use it",
                path.c_str(), std::strerror(error));
    else if (error == ENOTTY || error == EINVAL)
        logLine("Gamepads: %s is not a hidraw device (%s)", path.c_str(), std::strerror(error));
    else
        logLine("Gamepads: %s cannot be opened (%s)", path.c_str(), std::strerror(error));
}

bool HidrawInput::deviceInfo(HidDeviceHandle device, HidDeviceInfo& out) {
    LockGuard lock(mutex_);
    const auto found = std::find_if(nodes_.begin(), nodes_.end(), [device](const Node& n) { return n.handle == device; });
    if (found == nodes_.end())
        return false;
    out = {folder_ + "/" + found->name, found->product, found->descriptor};
    return true;
}

bool HidrawInput::readInput(LParam lparam, HidInput& out) {
    LockGuard lock(mutex_);
    // Serials start at 1, so 0 matches no report. A serial from before the last service call is no
    // longer found either, and the result is false.
    const auto found = std::find_if(pending_.begin(), pending_.end(), [lparam](const Pending& p) { return p.serial == lparam; });
    if (lparam == 0 || found == pending_.end())
        return false;
    out.device = found->input.device;
    out.report.assign(found->input.report.begin(), found->input.report.end());
    return true;
}

bool HidrawInput::wanted(const Node& node) const {
    // One matching collection on page 1 (Generic Desktop) is enough, wherever it stands in the
    // descriptor.
    for (const HidTopLevelCollection& c : node.outline.collections)
        if (c.usagePage == 1 && std::find(usages_.begin(), usages_.end(), c.usage) != usages_.end())
            return true;
    return false;
}

void HidrawInput::watchedDescriptors(std::vector<int>& out) {
    LockGuard lock(mutex_);
    if (!window_)
        return;
    if (watch_ >= 0)
        out.push_back(watch_);
    for (const Node& node : nodes_)
        if (wanted(node))
            out.push_back(node.fd);
}

void HidrawInput::service(std::span<const pollfd> ready, std::vector<WindowMsg>& out) {
    LockGuard lock(mutex_);
    pending_.clear();
    for (const pollfd& p : ready) {
        if (p.revents == 0)
            continue;
        if (p.fd == watch_) {
            readFolderChanges(out);
            continue;
        }
        // Looked up anew for each entry, since an earlier one may have dropped nodes and shifted
        // the indices; a descriptor already dropped is passed over.
        const auto node = std::find_if(nodes_.begin(), nodes_.end(), [&](const Node& n) { return n.fd == p.fd; });
        if (node != nodes_.end())
            readNode(static_cast<size_t>(node - nodes_.begin()), p.revents, out);
    }
}

// One report per read; a node that has nothing to give after a hang-up is gone.
void HidrawInput::readNode(size_t index, short events, std::vector<WindowMsg>& out) {
    Node& node = nodes_[index];
    // Leaves room for the ID byte. On a device without IDs an 8-byte report lands at offsets 1 to
    // 8 and is stored as 9 bytes, the first being 0; with IDs the data starts at offset 0 with the
    // ID.
    const size_t skip = node.outline.usesReportIds ? 0 : 1;
    readBuffer_.resize(1 + kHidMaxReportBytes);
    readBuffer_[0] = 0;  // the ID byte of a device without IDs
    const ssize_t n = calls_.read(node.fd, readBuffer_.data() + skip, kHidMaxReportBytes);
    if (n > 0) {
        const auto end = readBuffer_.begin() + static_cast<std::ptrdiff_t>(skip) + n;
        pending_.push_back({++lastSerial_, {node.handle, std::vector<uint8_t>(readBuffer_.begin(), end)}});
        out.push_back({0, WindowMessage::HidInput, 0, lastSerial_});
        return;
    }
    const int error = errno;
    // Nothing to read yet, or an interrupted read: the node stays. With a hang-up, EAGAIN instead
    // means its last report has been taken.
    if (n < 0 && (error == EAGAIN || error == EINTR) && !(events & (POLLHUP | POLLERR | POLLNVAL)))
        return;
    // EIO, ENODEV and a drained hang-up are how an unplugged device ends, so they get no line. A
    // read of 0 bytes sets no errno, hence the test of n.
    if (n < 0 && error != EIO && error != ENODEV && error != EAGAIN)
        logLine("Gamepads: reading %s/%s failed (%s)", folder_.c_str(), node.name.c_str(), std::strerror(error));
    dropNode(index, out);
}

void HidrawInput::dropNode(size_t index, std::vector<WindowMsg>& out) {
    // Copied out first, as the erase destroys the node that the removal message names.
    const HidDeviceHandle handle = nodes_[index].handle;
    calls_.close(nodes_[index].fd);
    nodes_.erase(nodes_.begin() + static_cast<std::ptrdiff_t>(index));
    noteMessageSourceChange();
    post(out, kHidDeviceRemoval, handle);
}

void HidrawInput::post(std::vector<WindowMsg>& out, WParam change, HidDeviceHandle device) const {
    if (notify_)
        out.push_back({0, WindowMessage::HidDeviceChange, change, static_cast<LParam>(device)});
}

void HidrawInput::readFolderChanges(std::vector<WindowMsg>& out) {
    // Aligned because events are read in place through a pointer cast. A read returns whole events
    // only, so none is split between two rounds.
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(watch_, buffer, sizeof buffer);
        if (n <= 0)
            return;
        for (ssize_t at = 0; at < n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            // Advanced before any continue below. len counts the name with its padding, so a
            // 16-byte header with len 16 moves on by 32.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            // The queue overflowed and events were lost, so it is unknown which nodes changed: all
            // refusals are forgotten and one general change is sent.
            if (event->mask & IN_Q_OVERFLOW) {
                refused_.clear();
                post(out, kHidDevicesChanged, 0);
                continue;
            }
            const std::string name = event->len ? event->name : "";
            if (!isNodeName(name))
                continue;
            const auto node = std::find_if(nodes_.begin(), nodes_.end(), [&](const Node& n) { return n.name == name; });
            if (event->mask & (IN_DELETE | IN_MOVED_FROM)) {
                refused_.erase(name);
                // A node that was never opened has no handle to report, so its deletion sends
                // nothing.
                if (node != nodes_.end())
                    dropNode(static_cast<size_t>(node - nodes_.begin()), out);
            } else if (node == nodes_.end()) {
                // A new node may be refused again with a line of its own; a changed one is tried
                // again quietly.
                if (event->mask & (IN_CREATE | IN_MOVED_TO))
                    refused_.erase(name);
                // Sent for nodes not open yet, so a permission change on an open node sends
                // nothing. A node created and then changed before a listing opens it sends two
                // arrivals.
                post(out, kHidDeviceArrival, 0);
            }
        }
    }
}

} // namespace tq
