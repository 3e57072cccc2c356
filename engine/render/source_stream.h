#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tq {

// A read position in a shader source, read the way a text stream reads it: words separated by
// white space, and lines. The stream is good while text remains after the position.
class SourceStream {
public:
    explicit SourceStream(std::string_view text) : text_(text) {}

    bool good() const { return position_ < text_.size(); }
    size_t position() const { return position_; }
    std::string_view text() const { return text_; }

    // The next word, after the white space before it; empty at the end of the text.
    std::string_view readWord();
    // The rest of the current line without its newline, which is consumed too.
    std::string_view readLine();
    // The next word that is not a comment: a word starting with "//" discards the rest of its
    // line. Empty at the end of the text.
    std::string_view readSignificantWord();
    // The characters up to a "(" (left unread) or the end of the text, white space left out.
    std::string readUntilParenthesis();

private:
    friend int readUntilKeyword(SourceStream& in, std::initializer_list<std::string_view> keywords);

    std::string_view text_;
    size_t position_ = 0;
};

// Reads words until one equals a keyword, steps back to that word's first character and returns
// the keyword's index; -1 at the end of the text. Comment words discard the rest of their lines,
// so a keyword after "//" is never found.
int readUntilKeyword(SourceStream& in, std::initializer_list<std::string_view> keywords);

// Reads lines, each without its leading blanks, until one is neither empty nor a "//" comment,
// and returns it; at the end of the text, the last line read.
std::string readSignificantLine(SourceStream& in);

// The text between the next two double quotes: words before the first word holding a quote are
// skipped, and the words of the name are joined by single spaces. Whatever follows the closing
// quote in its word is consumed with it. Empty when the text ends before the closing quote.
std::string readQuotedName(SourceStream& in);

} // namespace tq
