#include "engine/core/keyed_xml.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace tq {
namespace {

using tinyxml2::XML_ERROR_EMPTY_DOCUMENT;
using tinyxml2::XML_ERROR_FILE_COULD_NOT_BE_OPENED;
using tinyxml2::XML_ERROR_FILE_NOT_FOUND;
using tinyxml2::XML_ERROR_FILE_READ_ERROR;
using tinyxml2::XML_SUCCESS;

constexpr size_t kMarkerSize = 4;

void xorWithKey(uint8_t* body, size_t size, const void* key, size_t keyLength) {
    const auto* k = static_cast<const uint8_t*>(key);
    for (size_t j = 0; j < size; ++j)
        body[j] ^= k[j % keyLength];
}

// Reads the rest of an open file; returns a status and the bytes.
XmlStatus readWhole(FILE* file, std::vector<uint8_t>& bytes) {
    if (std::fseek(file, 0, SEEK_END) != 0)
        return XML_ERROR_FILE_READ_ERROR;
    const long size = std::ftell(file);
    if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0)
        return XML_ERROR_FILE_READ_ERROR;
    if (size == 0)
        return XML_ERROR_EMPTY_DOCUMENT;
    bytes.resize(static_cast<size_t>(size));
    if (std::fread(bytes.data(), 1, bytes.size(), file) != bytes.size())
        return XML_ERROR_FILE_READ_ERROR;
    return XML_SUCCESS;
}

XmlStatus emptyDocument(tinyxml2::XMLDocument& doc) {
    doc.Parse("", 0);
    return XML_ERROR_EMPTY_DOCUMENT;
}

XmlStatus failLoad(tinyxml2::XMLDocument& doc, XmlStatus status) {
    if (status == XML_ERROR_EMPTY_DOCUMENT)
        return emptyDocument(doc);
    doc.Clear();
    return status;
}

// Writes the bytes to a new file in the target's folder and renames it over the target, so
// that the target is either the old file or the new one, never half of either.
XmlStatus replaceFile(const char* path, const std::vector<uint8_t>& bytes) {
    std::string temp = std::string(path) + ".tmp-XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0)
        return XML_ERROR_FILE_COULD_NOT_BE_OPENED;
    struct stat old {};
    const mode_t mode = ::stat(path, &old) == 0 ? (old.st_mode & 07777) : 0644;
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n <= 0)
            break;
        written += static_cast<size_t>(n);
    }
    const bool ok = written == bytes.size() && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !ok || std::rename(temp.c_str(), path) != 0) {
        std::remove(temp.c_str());
        return XML_ERROR_FILE_COULD_NOT_BE_OPENED;
    }
    return XML_SUCCESS;
}

} // namespace

bool isScrambled(const void* bytes, size_t size) {
    static const uint8_t zeros[kMarkerSize] = {};
    return size >= kMarkerSize && std::memcmp(bytes, zeros, kMarkerSize) == 0;
}

XmlStatus LoadFile(tinyxml2::XMLDocument& doc, const char* path, const void* key, size_t keyLength,
                   bool force) {
    doc.Clear();
    FILE* file = path ? std::fopen(path, "rb") : nullptr;
    if (!file) {
        doc.Clear();
        return XML_ERROR_FILE_NOT_FOUND;
    }
    const XmlStatus status = LoadFile(doc, file, key, keyLength, force);
    std::fclose(file);
    return status;
}

XmlStatus LoadFile(tinyxml2::XMLDocument& doc, FILE* file, const void* key, size_t keyLength,
                   bool force) {
    doc.Clear();
    std::vector<uint8_t> bytes;
    const XmlStatus read = readWhole(file, bytes);
    if (read != XML_SUCCESS)
        return failLoad(doc, read);
    const bool marked = isScrambled(bytes.data(), bytes.size());
    size_t start = 0;
    if ((force || marked) && key && keyLength > 0) {
        start = marked ? kMarkerSize : 0;
        xorWithKey(bytes.data() + start, bytes.size() - start, key, keyLength);
    }
    // tinyxml2 skips leading white space and a byte order mark (remembering it for saving),
    // and reports a text that starts with a zero byte as an empty document.
    const XmlStatus status =
        doc.Parse(reinterpret_cast<const char*>(bytes.data() + start), bytes.size() - start);
    if (status != XML_SUCCESS)
        return failLoad(doc, status);
    return XML_SUCCESS;
}

XmlStatus SaveFile(const tinyxml2::XMLDocument& doc, const char* path, bool compact, const void* key,
                   size_t keyLength) {
    if (!path)
        return XML_ERROR_FILE_COULD_NOT_BE_OPENED;
    tinyxml2::XMLPrinter printer(nullptr, compact);
    doc.Print(&printer);
    const auto* text = reinterpret_cast<const uint8_t*>(printer.CStr());
    const size_t size = static_cast<size_t>(printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0);
    // An empty printout stays an empty file even with a key: there is nothing to scramble, and
    // the marker alone would read back as a scrambled file.
    const bool scramble = key && keyLength > 0 && size > 0;
    std::vector<uint8_t> bytes;
    if (scramble)
        bytes.assign(kMarkerSize, 0);
    bytes.insert(bytes.end(), text, text + size);
    if (scramble)
        xorWithKey(bytes.data() + kMarkerSize, size, key, keyLength);
    const XmlStatus status = replaceFile(path, bytes);
    if (status != XML_SUCCESS)
        return status;
    return key && keyLength > 0 && size == 0 ? XML_ERROR_EMPTY_DOCUMENT : doc.ErrorID();
}

XmlStatus ToggleFileScramble(const char* path, const void* key, size_t keyLength) {
    if (!path || !key || keyLength == 0)
        return XML_ERROR_EMPTY_DOCUMENT;
    FILE* file = std::fopen(path, "rb");
    if (!file)
        return XML_ERROR_FILE_COULD_NOT_BE_OPENED;
    std::vector<uint8_t> bytes;
    const XmlStatus read = readWhole(file, bytes);
    std::fclose(file);
    if (read != XML_SUCCESS)
        return read;
    const bool marked = isScrambled(bytes.data(), bytes.size());
    std::vector<uint8_t> out;
    if (marked) {
        out.assign(bytes.begin() + kMarkerSize, bytes.end());
        xorWithKey(out.data(), out.size(), key, keyLength);
    } else {
        out.assign(kMarkerSize, 0);
        out.insert(out.end(), bytes.begin(), bytes.end());
        xorWithKey(out.data() + kMarkerSize, bytes.size(), key, keyLength);
    }
    return replaceFile(path, out);
}

} // namespace tq
