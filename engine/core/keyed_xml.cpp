#include "engine/core/keyed_xml.h"

#include "engine/core/file_replace.h"
#include "engine/core/regular_file.h"

#include <cstdint>
#include <cstring>
#include <string>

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

// The status of a whole-file read (regular_file.h): a missing file gives `missing`, a folder,
// FIFO or device could-not-open, a short read the read error, an empty file the empty document.
XmlStatus readStatus(FileReadStatus read, const FileContents& contents, XmlStatus missing) {
    switch (read) {
    case FileReadStatus::Read:
        return contents.bytes.empty() ? XML_ERROR_EMPTY_DOCUMENT : XML_SUCCESS;
    case FileReadStatus::Missing:
        return missing;
    case FileReadStatus::ShortRead:
        return XML_ERROR_FILE_READ_ERROR;
    default:
        return XML_ERROR_FILE_COULD_NOT_BE_OPENED;
    }
}

XmlStatus emptyDocument(tinyxml2::XMLDocument& doc) {
    doc.Parse("", 0);
    return XML_ERROR_EMPTY_DOCUMENT;
}

// A parse error keeps the document's error (its line and text) for the caller's message; a
// failed parse leaves no nodes. Any other failure leaves an empty document without an error.
XmlStatus failLoad(tinyxml2::XMLDocument& doc, XmlStatus status) {
    if (status == XML_ERROR_EMPTY_DOCUMENT)
        return emptyDocument(doc);
    if (doc.ErrorID() != status)
        doc.Clear();
    return status;
}

} // namespace

bool isScrambled(const void* bytes, size_t size) {
    static const uint8_t zeros[kMarkerSize] = {};
    return size >= kMarkerSize && std::memcmp(bytes, zeros, kMarkerSize) == 0;
}

XmlStatus LoadFile(tinyxml2::XMLDocument& doc, const char* path, const void* key, size_t keyLength,
                   bool force) {
    doc.Clear();
    FileContents contents;
    const FileReadStatus read = path ? readRegularFile(path, contents) : FileReadStatus::Missing;
    const XmlStatus status = readStatus(read, contents, XML_ERROR_FILE_NOT_FOUND);
    if (status != XML_SUCCESS)
        return failLoad(doc, status);
    return ParseBytes(doc, contents.bytes, key, keyLength, force);
}

XmlStatus LoadFile(tinyxml2::XMLDocument& doc, FILE* file, const void* key, size_t keyLength,
                   bool force) {
    doc.Clear();
    FileContents contents;
    const FileReadStatus read =
        file ? readRegularFile(fileno(file), "(an open file)", contents) : FileReadStatus::Missing;
    const XmlStatus status = readStatus(read, contents, XML_ERROR_FILE_NOT_FOUND);
    if (status != XML_SUCCESS)
        return failLoad(doc, status);
    return ParseBytes(doc, contents.bytes, key, keyLength, force);
}

XmlStatus ParseBytes(tinyxml2::XMLDocument& doc, std::string_view bytes, const void* key, size_t keyLength,
                     bool force) {
    doc.Clear();
    if (bytes.empty())
        return failLoad(doc, XML_ERROR_EMPTY_DOCUMENT);
    const bool marked = isScrambled(bytes.data(), bytes.size());
    std::string plain;
    if ((force || marked) && key && keyLength > 0) {
        plain.assign(bytes.substr(marked ? kMarkerSize : 0));
        xorWithKey(reinterpret_cast<uint8_t*>(plain.data()), plain.size(), key, keyLength);
        bytes = plain;
    }
    // tinyxml2 skips leading white space and a byte order mark (remembering it for saving),
    // and reports a text that starts with a zero byte as an empty document.
    const XmlStatus status = doc.Parse(bytes.data(), bytes.size());
    if (status != XML_SUCCESS)
        return failLoad(doc, status);
    return XML_SUCCESS;
}

std::string PrintBytes(const tinyxml2::XMLDocument& doc, bool compact, const void* key, size_t keyLength) {
    tinyxml2::XMLPrinter printer(nullptr, compact);
    doc.Print(&printer);
    const size_t size = static_cast<size_t>(printer.CStrSize() > 0 ? printer.CStrSize() - 1 : 0);
    std::string bytes(printer.CStr(), size);
    // An empty printout stays an empty file even with a key: there is nothing to scramble, and
    // the marker alone would read back as a scrambled file.
    if (!key || keyLength == 0 || size == 0)
        return bytes;
    xorWithKey(reinterpret_cast<uint8_t*>(bytes.data()), size, key, keyLength);
    return std::string(kMarkerSize, '\0') + bytes;
}

XmlStatus SaveFile(const tinyxml2::XMLDocument& doc, const char* path, bool compact, const void* key,
                   size_t keyLength) {
    if (!path)
        return XML_ERROR_FILE_COULD_NOT_BE_OPENED;
    const std::string bytes = PrintBytes(doc, compact, key, keyLength);
    if (!replaceFile(path, {bytes}))
        return XML_ERROR_FILE_COULD_NOT_BE_OPENED;
    return key && keyLength > 0 && bytes.empty() ? XML_ERROR_EMPTY_DOCUMENT : doc.ErrorID();
}

XmlStatus ToggleFileScramble(const char* path, const void* key, size_t keyLength) {
    if (!path || !key || keyLength == 0)
        return XML_ERROR_EMPTY_DOCUMENT;
    FileContents contents;
    const XmlStatus read =
        readStatus(readRegularFile(path, contents), contents, XML_ERROR_FILE_COULD_NOT_BE_OPENED);
    if (read != XML_SUCCESS)
        return read;
    const std::string& bytes = contents.bytes;
    const bool marked = isScrambled(bytes.data(), bytes.size());
    std::string out;
    if (marked) {
        out.assign(bytes, kMarkerSize);
        xorWithKey(reinterpret_cast<uint8_t*>(out.data()), out.size(), key, keyLength);
    } else {
        out.assign(kMarkerSize, '\0');
        out += bytes;
        xorWithKey(reinterpret_cast<uint8_t*>(out.data()) + kMarkerSize, bytes.size(), key, keyLength);
    }
    return replaceFile(path, {out}) ? XML_SUCCESS : XML_ERROR_FILE_COULD_NOT_BE_OPENED;
}

std::string describeLoadFailure(const char* path, XmlStatus status, const tinyxml2::XMLDocument& doc) {
    switch (status) {
    case XML_ERROR_FILE_NOT_FOUND:
    case XML_ERROR_FILE_COULD_NOT_BE_OPENED:
    case XML_ERROR_FILE_READ_ERROR:
        return describeFileProblem(path ? path : "");
    case XML_ERROR_EMPTY_DOCUMENT:
        return "empty";
    default:
        return "not well-formed XML at line " + std::to_string(doc.ErrorLineNum()) + " (" +
               tinyxml2::XMLDocument::ErrorIDToName(status) + ")";
    }
}

} // namespace tq
