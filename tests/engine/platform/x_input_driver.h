#pragma once

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <string>

namespace tq::test {

// The id of the X input device of that name; 0 when there is none. Ids are reused as devices
// come and go, so tests look devices up by name.
inline int inputDeviceId(Display* display, const std::string& name) {
    int count = 0;
    XIDeviceInfo* devices = XIQueryDevice(display, XIAllDevices, &count);
    int id = 0;
    for (int i = 0; i < count && id == 0; ++i)
        if (name == devices[i].name)
            id = devices[i].deviceid;
    XIFreeDeviceInfo(devices);
    return id;
}

// A second master pointer and keyboard, as a second user's mouse and keyboard: the server makes
// an XTest pointer and keyboard for it, and the driving connection's XTest events come from them
// while it drives. The server keeps masters after their client leaves, so it is removed again.
class SecondMaster {
public:
    SecondMaster(Display* driver, const std::string& name) : driver_(driver), name_(name) {
        XIAddMasterInfo add{XIAddMaster, name_.data(), True, True};
        XIChangeHierarchy(driver_, reinterpret_cast<XIAnyHierarchyChangeInfo*>(&add), 1);
        XSync(driver_, False);
        pointer_ = inputDeviceId(driver_, name_ + " pointer");
    }
    ~SecondMaster() {
        if (!pointer_)
            return;
        drive(false);
        XIRemoveMasterInfo remove{XIRemoveMaster, pointer_, XIFloating, 0, 0};
        XIChangeHierarchy(driver_, reinterpret_cast<XIAnyHierarchyChangeInfo*>(&remove), 1);
        XSync(driver_, False);
    }
    SecondMaster(const SecondMaster&) = delete;
    SecondMaster& operator=(const SecondMaster&) = delete;

    bool made() const { return pointer_ != 0; }
    int xtestPointer() const { return inputDeviceId(driver_, name_ + " XTEST pointer"); }
    int xtestKeyboard() const { return inputDeviceId(driver_, name_ + " XTEST keyboard"); }

    // Makes the driving connection's XTest events come from this master (or again from the core
    // pointer and keyboard).
    void drive(bool on) {
        XISetClientPointer(driver_, None, on ? pointer_ : inputDeviceId(driver_, "Virtual core pointer"));
        XSync(driver_, False);
    }

private:
    Display* driver_;
    std::string name_;
    int pointer_ = 0;
};

} // namespace tq::test
