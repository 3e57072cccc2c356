#pragma once

#include <tinyxml2.h>

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

// Loading and saving XML documents that may be stored scrambled: a scrambled file starts with
// four zero bytes, and byte j of its body is byte j of the plain text XOR key[j % keyLength].
// Statuses are tinyxml2's error codes; 0 is success. After a failed load the document is empty.
namespace tq {

using XmlStatus = tinyxml2::XMLError;

// Replaces the document with the file's contents. The body is unscrambled when a key is given
// and either the file carries the marker or force is set. Only a regular file is read (see
// regular_file.h): a missing one is XML_ERROR_FILE_NOT_FOUND, a folder, FIFO or device
// XML_ERROR_FILE_COULD_NOT_BE_OPENED. After a parse error the document keeps its error (line
// and text) though it holds no nodes.
XmlStatus LoadFile(tinyxml2::XMLDocument& doc, const char* path, const void* key, size_t keyLength,
                   bool force = false);

// The same on a file the caller opened for binary reading (and closes): read whole from its start.
XmlStatus LoadFile(tinyxml2::XMLDocument& doc, FILE* file, const void* key, size_t keyLength,
                   bool force = false);

// The same on a file's bytes already read.
XmlStatus ParseBytes(tinyxml2::XMLDocument& doc, std::string_view bytes, const void* key, size_t keyLength,
                     bool force = false);

// Prints the document (compact or indented) and, with a key, stores it scrambled. The file is
// written beside the target and renamed over it (file_replace.h), so a failed save leaves the
// old file whole and no temporary behind.
// An empty document saved with a key gives an empty file and the empty-document error, as
// scrambling an empty file would.
XmlStatus SaveFile(const tinyxml2::XMLDocument& doc, const char* path, bool compact, const void* key,
                   size_t keyLength);

// The bytes SaveFile writes for the document: the printed text, or with a key the marker and the
// scrambled text (an empty printout stays empty). For a caller that writes them more than once.
std::string PrintBytes(const tinyxml2::XMLDocument& doc, bool compact, const void* key, size_t keyLength);

// Turns a plain file into its scrambled form or a scrambled one back into plain text, in place.
XmlStatus ToggleFileScramble(const char* path, const void* key, size_t keyLength);

// Why a load of the path failed, for a message: "missing", "not a regular file (a directory)",
// "empty", "not well-formed XML at line 3 (XML_ERROR_MISMATCHED_ELEMENT)", ...
std::string describeLoadFailure(const char* path, XmlStatus status, const tinyxml2::XMLDocument& doc);

// True when the bytes start with the four-zero-byte marker of a scrambled file.
bool isScrambled(const void* bytes, size_t size);

} // namespace tq
