/*
 * Lets the in-memory stream answer tellg and seekg by moving the read pointer within fixed bounds.
 */
#include "engine/core/byte_stream.h"

namespace tq {

ByteStream::Buffer::pos_type ByteStream::Buffer::seekoff(off_type offset, std::ios_base::seekdir from,
                                                         std::ios_base::openmode which) {
    const off_type size = egptr() - eback();
    const off_type base = from == std::ios_base::beg ? 0 : from == std::ios_base::cur ? gptr() - eback() : size;
    const off_type target = base + offset;
    // The end itself is a valid target, which measuring by seeking needs. With 10 bytes, -3 from
    // the end gives 7; 11 from the start is refused and nothing moves.
    if (!(which & std::ios_base::in) || target < 0 || target > size)
        return pos_type(off_type(-1));
    setg(eback(), eback() + target, egptr());
    return pos_type(target);
}

ByteStream::Buffer::pos_type ByteStream::Buffer::seekpos(pos_type position, std::ios_base::openmode which) {
    return seekoff(off_type(position), std::ios_base::beg, which);
}

} // namespace tq
