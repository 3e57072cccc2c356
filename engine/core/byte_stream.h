#pragma once

#include <istream>
#include <streambuf>
#include <string_view>

namespace tq {

// An input stream over bytes already in memory (a file read whole), seekable like a file
// stream, without copying them. The bytes must outlive the stream.
class ByteStream : public std::istream {
public:
    explicit ByteStream(std::string_view bytes) : std::istream(nullptr), buffer_(bytes) { rdbuf(&buffer_); }
    ByteStream(const ByteStream&) = delete;
    ByteStream& operator=(const ByteStream&) = delete;

private:
    class Buffer : public std::streambuf {
    public:
        explicit Buffer(std::string_view bytes) {
            // The get area is only read from; streambuf merely lacks a const form.
            char* begin = const_cast<char*>(bytes.data());
            setg(begin, begin, begin + bytes.size());
        }

    protected:
        pos_type seekoff(off_type offset, std::ios_base::seekdir from, std::ios_base::openmode which) override;
        pos_type seekpos(pos_type position, std::ios_base::openmode which) override;
    };

    Buffer buffer_;
};

} // namespace tq
