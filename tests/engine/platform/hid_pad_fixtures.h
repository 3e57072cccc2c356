#pragma once

// Report descriptors of three pad families and builders of their input reports, shared by the
// parser's tests, the gamepad feed's tests and the input benchmark. Items are in the short-item
// format of HID 1.11 (section 6.2.2); each array notes where its layout comes from.

#include <cstdint>
#include <vector>

namespace tq::test {

// A DirectInput-style USB pad of the kind sold under many names: four 8-bit axes, a hat with a
// null state, 12 buttons and 8 vendor bits, no report IDs; an output report of 4 bytes for
// rumble. Shaped after a DragonRise-type pad's sysfs report_descriptor (without its doubled Z).
// Report: 0, X, Y, Z, Rz, hat (bits 0-3) and buttons 1-4, buttons 5-12, vendor byte.
inline const std::vector<uint8_t> kGenericPad = {
    0x05, 0x01,        // Usage Page (Generic Desktop)
    0x09, 0x04,        // Usage (Joystick)
    0xA1, 0x01,        // Collection (Application)
    0xA1, 0x02,        //   Collection (Logical)
    0x75, 0x08,        //     Report Size (8)
    0x95, 0x04,        //     Report Count (4)
    0x15, 0x00,        //     Logical Minimum (0)
    0x26, 0xFF, 0x00,  //     Logical Maximum (255)
    0x35, 0x00,        //     Physical Minimum (0)
    0x46, 0xFF, 0x00,  //     Physical Maximum (255)
    0x09, 0x30,        //     Usage (X)
    0x09, 0x31,        //     Usage (Y)
    0x09, 0x32,        //     Usage (Z)
    0x09, 0x35,        //     Usage (Rz)
    0x81, 0x02,        //     Input (Data,Var,Abs)
    0x75, 0x04,        //     Report Size (4)
    0x95, 0x01,        //     Report Count (1)
    0x25, 0x07,        //     Logical Maximum (7)
    0x46, 0x3B, 0x01,  //     Physical Maximum (315)
    0x65, 0x14,        //     Unit (English Rotation: degrees)
    0x09, 0x39,        //     Usage (Hat switch)
    0x81, 0x42,        //     Input (Data,Var,Abs,Null State)
    0x65, 0x00,        //     Unit (None)
    0x75, 0x01,        //     Report Size (1)
    0x95, 0x0C,        //     Report Count (12)
    0x25, 0x01,        //     Logical Maximum (1)
    0x45, 0x01,        //     Physical Maximum (1)
    0x05, 0x09,        //     Usage Page (Button)
    0x19, 0x01,        //     Usage Minimum (1)
    0x29, 0x0C,        //     Usage Maximum (12)
    0x81, 0x02,        //     Input (Data,Var,Abs)
    0x06, 0x00, 0xFF,  //     Usage Page (Vendor 0xFF00)
    0x75, 0x01,        //     Report Size (1)
    0x95, 0x08,        //     Report Count (8)
    0x09, 0x01,        //     Usage (Vendor 1)
    0x81, 0x02,        //     Input (Data,Var,Abs)
    0xC0,              //   End Collection
    0xA1, 0x02,        //   Collection (Logical)
    0x75, 0x08,        //     Report Size (8)
    0x95, 0x04,        //     Report Count (4)
    0x26, 0xFF, 0x00,  //     Logical Maximum (255)
    0x46, 0xFF, 0x00,  //     Physical Maximum (255)
    0x09, 0x02,        //     Usage (Vendor 2)
    0x91, 0x02,        //     Output (Data,Var,Abs)
    0xC0,              //   End Collection
    0xC0,              // End Collection
};

// The same pad family with 13 buttons and a second stick on Rx and Ry.
// Report: 0, X, Y, Z, Rz, Rx, Ry, hat (bits 0-3) and buttons 1-4, buttons 5-12, button 13 (bit 0).
inline const std::vector<uint8_t> kGenericPad13 = {
    0x05, 0x01,        // Usage Page (Generic Desktop)
    0x09, 0x05,        // Usage (Game Pad)
    0xA1, 0x01,        // Collection (Application)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x06,        //   Report Count (6)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x09, 0x30,        //   Usage (X)
    0x09, 0x31,        //   Usage (Y)
    0x09, 0x32,        //   Usage (Z)
    0x09, 0x35,        //   Usage (Rz)
    0x09, 0x33,        //   Usage (Rx)
    0x09, 0x34,        //   Usage (Ry)
    0x81, 0x02,        //   Input (Data,Var,Abs)
    0x75, 0x04,        //   Report Size (4)
    0x95, 0x01,        //   Report Count (1)
    0x25, 0x07,        //   Logical Maximum (7)
    0x09, 0x39,        //   Usage (Hat switch)
    0x81, 0x42,        //   Input (Data,Var,Abs,Null State)
    0x75, 0x01,        //   Report Size (1)
    0x95, 0x0D,        //   Report Count (13)
    0x25, 0x01,        //   Logical Maximum (1)
    0x05, 0x09,        //   Usage Page (Button)
    0x19, 0x01,        //   Usage Minimum (1)
    0x29, 0x0D,        //   Usage Maximum (13)
    0x81, 0x02,        //   Input (Data,Var,Abs)
    0x95, 0x07,        //   Report Count (7)
    0x81, 0x03,        //   Input (Const,Var,Abs): padding
    0xC0,              // End Collection
};

// The first pad family with signed axes, -127 to 127.
// Report: 0, X, Y, Z, Rz (two's complement), hat (bits 0-3) and buttons 1-4, buttons 5-12.
inline const std::vector<uint8_t> kSignedGenericPad = {
    0x05, 0x01,        // Usage Page (Generic Desktop)
    0x09, 0x04,        // Usage (Joystick)
    0xA1, 0x01,        // Collection (Application)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x04,        //   Report Count (4)
    0x15, 0x81,        //   Logical Minimum (-127)
    0x25, 0x7F,        //   Logical Maximum (127)
    0x09, 0x30,        //   Usage (X)
    0x09, 0x31,        //   Usage (Y)
    0x09, 0x32,        //   Usage (Z)
    0x09, 0x35,        //   Usage (Rz)
    0x81, 0x02,        //   Input (Data,Var,Abs)
    0x75, 0x04,        //   Report Size (4)
    0x95, 0x01,        //   Report Count (1)
    0x15, 0x00,        //   Logical Minimum (0)
    0x25, 0x07,        //   Logical Maximum (7)
    0x09, 0x39,        //   Usage (Hat switch)
    0x81, 0x42,        //   Input (Data,Var,Abs,Null State)
    0x75, 0x01,        //   Report Size (1)
    0x95, 0x0C,        //   Report Count (12)
    0x25, 0x01,        //   Logical Maximum (1)
    0x05, 0x09,        //   Usage Page (Button)
    0x19, 0x01,        //   Usage Minimum (1)
    0x29, 0x0C,        //   Usage Maximum (12)
    0x81, 0x02,        //   Input (Data,Var,Abs)
    0xC0,              // End Collection
};

// The DualShock 4 (054C:09CC) over USB, as its sysfs report_descriptor reads (the Linux kernel's
// HID self-tests and hid-tools record the same bytes); only the first two of its feature reports
// are kept. Report 1: 1, X, Y, Z (right X), Rz (right Y), hat (bits 0-3) and buttons 1-4,
// buttons 5-12, buttons 13-14 (bits 0-1) and a 6-bit counter, Rx (L2), Ry (R2), 54 vendor bytes.
// The hat's Physical Maximum of 315 carries on to Rx and Ry. Output report 5 drives the rumble
// and the light bar.
inline const std::vector<uint8_t> kDualShock4 = {
    0x05, 0x01,        // Usage Page (Generic Desktop)
    0x09, 0x05,        // Usage (Game Pad)
    0xA1, 0x01,        // Collection (Application)
    0x85, 0x01,        //   Report ID (1)
    0x09, 0x30,        //   Usage (X)
    0x09, 0x31,        //   Usage (Y)
    0x09, 0x32,        //   Usage (Z)
    0x09, 0x35,        //   Usage (Rz)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x04,        //   Report Count (4)
    0x81, 0x02,        //   Input (Data,Var,Abs)
    0x09, 0x39,        //   Usage (Hat switch)
    0x15, 0x00,        //   Logical Minimum (0)
    0x25, 0x07,        //   Logical Maximum (7)
    0x35, 0x00,        //   Physical Minimum (0)
    0x46, 0x3B, 0x01,  //   Physical Maximum (315)
    0x65, 0x14,        //   Unit (English Rotation: degrees)
    0x75, 0x04,        //   Report Size (4)
    0x95, 0x01,        //   Report Count (1)
    0x81, 0x42,        //   Input (Data,Var,Abs,Null State)
    0x65, 0x00,        //   Unit (None)
    0x05, 0x09,        //   Usage Page (Button)
    0x19, 0x01,        //   Usage Minimum (1)
    0x29, 0x0E,        //   Usage Maximum (14)
    0x15, 0x00,        //   Logical Minimum (0)
    0x25, 0x01,        //   Logical Maximum (1)
    0x75, 0x01,        //   Report Size (1)
    0x95, 0x0E,        //   Report Count (14)
    0x81, 0x02,        //   Input (Data,Var,Abs)
    0x06, 0x00, 0xFF,  //   Usage Page (Vendor 0xFF00)
    0x09, 0x20,        //   Usage (0x20)
    0x75, 0x06,        //   Report Size (6)
    0x95, 0x01,        //   Report Count (1)
    0x15, 0x00,        //   Logical Minimum (0)
    0x25, 0x7F,        //   Logical Maximum (127)
    0x81, 0x02,        //   Input (Data,Var,Abs)
    0x05, 0x01,        //   Usage Page (Generic Desktop)
    0x09, 0x33,        //   Usage (Rx)
    0x09, 0x34,        //   Usage (Ry)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xFF, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x02,        //   Report Count (2)
    0x81, 0x02,        //   Input (Data,Var,Abs)
    0x06, 0x00, 0xFF,  //   Usage Page (Vendor 0xFF00)
    0x09, 0x21,        //   Usage (0x21)
    0x95, 0x36,        //   Report Count (54)
    0x81, 0x02,        //   Input (Data,Var,Abs)
    0x85, 0x05,        //   Report ID (5)
    0x09, 0x22,        //   Usage (0x22)
    0x95, 0x1F,        //   Report Count (31)
    0x91, 0x02,        //   Output (Data,Var,Abs)
    0x85, 0x04,        //   Report ID (4)
    0x09, 0x23,        //   Usage (0x23)
    0x95, 0x24,        //   Report Count (36)
    0xB1, 0x02,        //   Feature (Data,Var,Abs)
    0x85, 0x02,        //   Report ID (2)
    0x09, 0x24,        //   Usage (0x24)
    0x95, 0x24,        //   Report Count (36)
    0xB1, 0x02,        //   Feature (Data,Var,Abs)
    0xC0,              // End Collection
};

// The Xbox 360 pad as Windows presents it to HID readers (product "Controller (XBOX 360 For
// Windows)"): 16-bit sticks on X, Y and Rx, Ry, both triggers on one Z (the left one drives it
// up from 32768, the right one down), 10 buttons and a hat of 1 to 8 whose 0 is its null state;
// no report IDs. Written in the item layout of the Xbox One S pad's sysfs report_descriptor in
// its Windows mode. Report: 0, X, Y, Rx, Ry, Z (16 bits each, little-endian), buttons 1-8,
// buttons 9-10 (bits 0-1), hat (bits 0-3).
inline const std::vector<uint8_t> kXbox360 = {
    0x05, 0x01,                    // Usage Page (Generic Desktop)
    0x09, 0x05,                    // Usage (Game Pad)
    0xA1, 0x01,                    // Collection (Application)
    0xA1, 0x00,                    //   Collection (Physical)
    0x09, 0x30,                    //     Usage (X)
    0x09, 0x31,                    //     Usage (Y)
    0x15, 0x00,                    //     Logical Minimum (0)
    0x27, 0xFF, 0xFF, 0x00, 0x00,  //     Logical Maximum (65535)
    0x35, 0x00,                    //     Physical Minimum (0)
    0x47, 0xFF, 0xFF, 0x00, 0x00,  //     Physical Maximum (65535)
    0x95, 0x02,                    //     Report Count (2)
    0x75, 0x10,                    //     Report Size (16)
    0x81, 0x02,                    //     Input (Data,Var,Abs)
    0xC0,                          //   End Collection
    0xA1, 0x00,                    //   Collection (Physical)
    0x09, 0x33,                    //     Usage (Rx)
    0x09, 0x34,                    //     Usage (Ry)
    0x95, 0x02,                    //     Report Count (2)
    0x75, 0x10,                    //     Report Size (16)
    0x81, 0x02,                    //     Input (Data,Var,Abs)
    0xC0,                          //   End Collection
    0xA1, 0x00,                    //   Collection (Physical)
    0x09, 0x32,                    //     Usage (Z)
    0x95, 0x01,                    //     Report Count (1)
    0x75, 0x10,                    //     Report Size (16)
    0x81, 0x02,                    //     Input (Data,Var,Abs)
    0xC0,                          //   End Collection
    0x05, 0x09,                    //   Usage Page (Button)
    0x19, 0x01,                    //   Usage Minimum (1)
    0x29, 0x0A,                    //   Usage Maximum (10)
    0x25, 0x01,                    //   Logical Maximum (1)
    0x45, 0x01,                    //   Physical Maximum (1)
    0x95, 0x0A,                    //   Report Count (10)
    0x75, 0x01,                    //   Report Size (1)
    0x81, 0x02,                    //   Input (Data,Var,Abs)
    0x95, 0x06,                    //   Report Count (6)
    0x81, 0x03,                    //   Input (Const,Var,Abs): padding
    0x05, 0x01,                    //   Usage Page (Generic Desktop)
    0x09, 0x39,                    //   Usage (Hat switch)
    0x15, 0x01,                    //   Logical Minimum (1)
    0x25, 0x08,                    //   Logical Maximum (8)
    0x35, 0x00,                    //   Physical Minimum (0)
    0x46, 0x3B, 0x01,              //   Physical Maximum (315)
    0x66, 0x14, 0x00,              //   Unit (English Rotation: degrees)
    0x75, 0x04,                    //   Report Size (4)
    0x95, 0x01,                    //   Report Count (1)
    0x81, 0x42,                    //   Input (Data,Var,Abs,Null State)
    0x75, 0x04,                    //   Report Size (4)
    0x81, 0x03,                    //   Input (Const,Var,Abs): padding
    0xC0,                          // End Collection
};

inline constexpr const char* kXbox360Product = "Controller (XBOX 360 For Windows)";
inline constexpr const char* kDualShock4Product = "Wireless Controller";

// Hat positions: 0 North to 7 Northwest, 8 (or anything past 7) the null state.
inline constexpr uint8_t kHatNull = 8;

struct GenericPadState {
    uint8_t x = 128, y = 128, z = 128, rz = 128, rx = 128, ry = 128;
    uint8_t hat = kHatNull;
    uint16_t buttons = 0;  // bit j: button j (from 0)
};

enum class GenericForm { Twelve, Thirteen, Signed };

// A report of kGenericPad (Twelve), kGenericPad13 (Thirteen) or kSignedGenericPad (Signed, whose
// axes take the bytes as two's complement).
inline std::vector<uint8_t> genericReport(const GenericPadState& s, GenericForm form = GenericForm::Twelve) {
    std::vector<uint8_t> r = {0, s.x, s.y, s.z, s.rz};
    if (form == GenericForm::Thirteen) {
        r.push_back(s.rx);
        r.push_back(s.ry);
    }
    r.push_back(static_cast<uint8_t>((s.hat & 0x0F) | ((s.buttons & 0x0F) << 4)));
    r.push_back(static_cast<uint8_t>(s.buttons >> 4));
    if (form == GenericForm::Thirteen)
        r.push_back(static_cast<uint8_t>((s.buttons >> 12) & 1));
    else if (form == GenericForm::Twelve)
        r.push_back(0);  // the vendor bits
    return r;
}

struct DualShock4State {
    uint8_t lx = 128, ly = 128, rx = 128, ry = 128;
    uint8_t hat = kHatNull;
    uint16_t buttons = 0;  // 14 buttons
    uint8_t l2 = 0, r2 = 0;
    uint8_t counter = 0;
};

inline std::vector<uint8_t> dualShock4Report(const DualShock4State& s) {
    std::vector<uint8_t> r(64, 0);
    r[0] = 1;
    r[1] = s.lx;
    r[2] = s.ly;
    r[3] = s.rx;
    r[4] = s.ry;
    r[5] = static_cast<uint8_t>((s.hat & 0x0F) | ((s.buttons & 0x0F) << 4));
    r[6] = static_cast<uint8_t>(s.buttons >> 4);
    r[7] = static_cast<uint8_t>(((s.buttons >> 12) & 0x3) | (s.counter << 2));
    r[8] = s.l2;
    r[9] = s.r2;
    return r;
}

struct Xbox360State {
    uint16_t x = 32768, y = 32768, rx = 32768, ry = 32768, z = 32768;
    uint16_t buttons = 0;  // 10 buttons
    uint8_t hat = 0;       // 1 North to 8 Northwest, 0 none
};

inline std::vector<uint8_t> xbox360Report(const Xbox360State& s) {
    std::vector<uint8_t> r = {0};
    for (uint16_t v : {s.x, s.y, s.rx, s.ry, s.z}) {
        r.push_back(static_cast<uint8_t>(v));
        r.push_back(static_cast<uint8_t>(v >> 8));
    }
    r.push_back(static_cast<uint8_t>(s.buttons));
    r.push_back(static_cast<uint8_t>((s.buttons >> 8) & 0x3));
    r.push_back(static_cast<uint8_t>(s.hat & 0x0F));
    return r;
}

} // namespace tq::test
