// Feeds arbitrary XInput2 events to the decoder as Xlib hands them over once their data is
// fetched: any event type, extension, detail, source, hierarchy flags and valuator mask, with
// exactly one raw value for each valuator the mask sets (what Xlib allocates), so that a read
// past them is caught.
#include "engine/platform/x11_raw_event.h"

#include <X11/extensions/XInput2.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr int kOpcode = 131;

// Takes the input's bytes in order; zeros once they run out.
class Bytes {
public:
    Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    template <class T>
    T take() {
        T value{};
        const size_t n = std::min(sizeof value, size_ - used_);
        if (n > 0)
            std::memcpy(&value, data_ + used_, n);
        used_ += n;
        return value;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t used_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Bytes in(data, size);
    const auto evtype = static_cast<int>(in.take<uint8_t>() % 32);
    const auto choice = in.take<uint8_t>();
    XIRawEvent raw{};
    raw.evtype = evtype;
    raw.detail = in.take<int32_t>();
    raw.deviceid = in.take<uint16_t>();
    raw.sourceid = in.take<uint16_t>();
    XIHierarchyEvent hierarchy{};
    hierarchy.evtype = evtype;
    hierarchy.flags = in.take<int32_t>();
    const auto maskLength = static_cast<int>(in.take<uint8_t>() % 9);
    std::vector<unsigned char> mask(static_cast<size_t>(maskLength));
    for (unsigned char& byte : mask)
        byte = in.take<uint8_t>();
    int valueCount = 0;
    for (unsigned char byte : mask)
        valueCount += std::popcount(byte);
    std::vector<double> values(static_cast<size_t>(valueCount));
    for (double& value : values)
        value = in.take<double>();
    raw.valuators = {maskLength, mask.empty() ? nullptr : mask.data(), values.empty() ? nullptr : values.data()};
    raw.raw_values = values.empty() ? nullptr : values.data();

    XGenericEventCookie cookie{};
    cookie.type = GenericEvent;
    cookie.extension = (choice & 1) ? kOpcode : kOpcode + 1;
    cookie.evtype = evtype;
    cookie.data = (choice & 2) ? nullptr : evtype == XI_HierarchyChanged ? static_cast<void*>(&hierarchy) : &raw;
    tq::RawInput out;
    tq::x11::decodeRawEvent(cookie, kOpcode, out);
    return 0;
}
