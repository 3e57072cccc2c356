/*
 * Measures what a seekable stream still holds and checks string lengths against it before reading;
 * the sized forms put a 32-bit byte count ahead of the bytes.
 */
#include "engine/core/binary_stream.h"

namespace tq {

uint64_t bytesLeft(std::istream& in) {
    if (!in.good())
        return 0;
    const std::istream::pos_type here = in.tellg();
    if (here == std::istream::pos_type(-1))
        return 0;
    in.seekg(0, std::ios::end);
    const std::istream::pos_type end = in.tellg();
    in.seekg(here);
    // A failed probe must not leave the caller a broken stream, so the flags are cleared and the
    // position put back.
    if (end == std::istream::pos_type(-1) || end < here || in.fail()) {
        in.clear();
        in.seekg(here);
        return 0;
    }
    return static_cast<uint64_t>(end - here);
}

bool readString(std::istream& in, std::string& text, uint64_t length) {
    text.clear();
    // Length 0 passes even on a failed stream, but the read below then sets failbit, so the answer
    // is still false.
    if (length > bytesLeft(in))
        return false;
    text.resize(static_cast<size_t>(length));
    in.read(text.data(), static_cast<std::streamsize>(length));
    if (in.fail()) {
        text.clear();
        return false;
    }
    return true;
}

bool readSizedString(std::istream& in, std::string& text) {
    uint32_t length = 0;
    if (!readValue(in, length)) {
        text.clear();
        return false;
    }
    return readString(in, text, length);
}

void writeSizedString(std::ostream& out, std::string_view text) {
    writeValue(out, static_cast<uint32_t>(text.size()));
    out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

} // namespace tq
