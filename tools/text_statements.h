#pragma once

#include <charconv>
#include <istream>
#include <string>
#include <vector>

// The plain-text descriptions the tools read: one statement a line, words separated by blanks,
// "#" starting a comment that runs to the end of the line.
namespace tq {

struct TextStatement {
    std::vector<std::string> words;
    int line;
};

// The statements of the text, blank and comment-only lines left out.
std::vector<TextStatement> readTextStatements(std::istream& in);

// Sets the error to the statement's line and the message; returns false.
bool failStatement(std::string& error, const TextStatement& statement, const std::string& message);

// The whole word as a number of type T.
template <class T>
bool parseWord(const std::string& word, T& value) {
    const char* end = word.data() + word.size();
    const auto [stop, code] = std::from_chars(word.data(), end, value);
    return code == std::errc() && stop == end;
}

// The whole word as a finite number.
bool parseFinite(const std::string& word, float& value);

} // namespace tq
