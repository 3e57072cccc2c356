#pragma once

#include <bit>
#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// Reading and writing the little-endian bodies of binary resource files. Every count or length
// that a file gives is checked against the bytes the stream still holds before anything is
// allocated, so a truncated or hostile file is refused instead of making a huge allocation.
// The streams must be seekable (files and string streams).
namespace tq {

static_assert(std::endian::native == std::endian::little, "binary files are read in host order");

// Bytes between the stream's read position and its end; 0 when the stream has failed or
// cannot tell.
uint64_t bytesLeft(std::istream& in);

template <class T>
concept BinaryValue = std::is_trivially_copyable_v<T>;

// Reads one value; false on a short read.
template <BinaryValue T>
bool readValue(std::istream& in, T& value) {
    in.read(reinterpret_cast<char*>(&value), sizeof(T));
    return static_cast<size_t>(in.gcount()) == sizeof(T) && !in.fail();
}

// Replaces the vector's contents with count values; refused (false, vector left empty) when
// the stream holds fewer than count values.
template <BinaryValue T>
bool readArray(std::istream& in, std::vector<T>& values, uint64_t count) {
    values.clear();
    if (count > bytesLeft(in) / sizeof(T))
        return false;
    values.resize(static_cast<size_t>(count));
    in.read(reinterpret_cast<char*>(values.data()), static_cast<std::streamsize>(count * sizeof(T)));
    if (in.fail()) {
        values.clear();
        return false;
    }
    return true;
}

// Replaces the text with length bytes; refused (false, text left empty) when the stream holds
// fewer.
bool readString(std::istream& in, std::string& text, uint64_t length);

// A string as binary bodies store it: its 32-bit byte length, then the bytes, no terminator.
// Refused like readString when the stream holds fewer bytes than the length says.
bool readSizedString(std::istream& in, std::string& text);
void writeSizedString(std::ostream& out, std::string_view text);

template <BinaryValue T>
void writeValue(std::ostream& out, const T& value) {
    out.write(reinterpret_cast<const char*>(&value), sizeof(T));
}

template <BinaryValue T>
void writeArray(std::ostream& out, const std::vector<T>& values) {
    out.write(reinterpret_cast<const char*>(values.data()), static_cast<std::streamsize>(values.size() * sizeof(T)));
}

} // namespace tq
