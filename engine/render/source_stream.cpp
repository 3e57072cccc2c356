/*
 * Scans shader text through one moving position, by words or by lines. The views returned by the
 * word and line readers point into the source text, so that text must outlive them. The free
 * functions build on these readers to find keywords, whole lines and quoted names, and they leave
 * the position where the next read should continue.
 */
#include "engine/render/source_stream.h"

#include <cctype>

namespace tq {
namespace {

// std::isspace is undefined for negative values, so bytes above 127 need the cast where char is
// signed.
bool isBlank(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

bool isComment(std::string_view word) { return word.starts_with("//"); }

} // namespace

std::string_view SourceStream::readWord() {
    while (good() && isBlank(text_[position_]))
        ++position_;
    const size_t start = position_;
    while (good() && !isBlank(text_[position_]))
        ++position_;
    return text_.substr(start, position_ - start);
}

std::string_view SourceStream::readLine() {
    const size_t start = position_;
    const size_t end = text_.find('\n', start);
    position_ = end == std::string_view::npos ? text_.size() : end + 1;
    return text_.substr(start, (end == std::string_view::npos ? text_.size() : end) - start);
}

std::string_view SourceStream::readSignificantWord() {
    for (std::string_view word = readWord(); !word.empty(); word = readWord()) {
        if (!isComment(word))
            return word;
        // readWord() stops before the white space, so a comment word that ends its line loses only
        // its newline here, not the line below.
        readLine();
    }
    return {};
}

std::string SourceStream::readUntilParenthesis() {
    std::string characters;
    for (; good() && text_[position_] != '('; ++position_)
        if (!isBlank(text_[position_]))
            characters.push_back(text_[position_]);
    return characters;
}

int readUntilKeyword(SourceStream& in, std::initializer_list<std::string_view> keywords) {
    for (std::string_view word = in.readSignificantWord(); !word.empty(); word = in.readSignificantWord()) {
        int index = 0;
        for (std::string_view keyword : keywords) {
            if (word == keyword) {
                // The position stands just past the word, so subtracting its length returns to its
                // first character, and the caller can read the keyword again.
                in.position_ -= word.size();
                return index;
            }
            ++index;
        }
    }
    return -1;
}

std::string readSignificantLine(SourceStream& in) {
    std::string_view line;
    while (in.good()) {
        line = in.readLine();
        while (!line.empty() && isBlank(line.front()))
            line.remove_prefix(1);
        // The test comes after the blanks are stripped, so an indented comment is skipped as well.
        if (!line.empty() && !isComment(line))
            break;
    }
    return std::string(line);
}

std::string readQuotedName(SourceStream& in) {
    std::string_view word = in.readSignificantWord();
    size_t quote = std::string_view::npos;
    for (; !word.empty(); word = in.readSignificantWord())
        if ((quote = word.find('"')) != std::string_view::npos)
            break;
    if (word.empty())
        return {};
    std::string_view part = word.substr(quote + 1);
    std::string name;
    // Joins a name split over several words. For ("my file.glsl") the first part is my, without a
    // closing quote; it is stored with a space, and the next word adds file.glsl up to its quote,
    // giving "my file.glsl".
    for (size_t close = part.find('"'); close == std::string_view::npos; close = part.find('"')) {
        name.append(part);
        part = in.readSignificantWord();
        if (part.empty())
            return {};
        name.push_back(' ');
    }
    name.append(part.substr(0, part.find('"')));
    return name;
}

} // namespace tq
