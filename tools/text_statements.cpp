/*
 * Splits text into words by line, keeping line numbers for error messages.
 */
#include "tools/text_statements.h"

#include <cmath>
#include <sstream>

namespace tq {

std::vector<TextStatement> readTextStatements(std::istream& in) {
    std::vector<TextStatement> statements;
    std::string text;
    for (int line = 1; std::getline(in, text); ++line) {
        // Without a "#", find returns npos and substr keeps the whole line.
        std::istringstream words(text.substr(0, text.find('#')));
        TextStatement statement{{}, line};
        for (std::string word; words >> word;)
            statement.words.push_back(word);
        // Skipped lines still advance the counter, so reported numbers match the text.
        if (!statement.words.empty())
            statements.push_back(std::move(statement));
    }
    return statements;
}

bool failStatement(std::string& error, const TextStatement& statement, const std::string& message) {
    error = "line " + std::to_string(statement.line) + ": " + message;
    return false;
}

bool parseFinite(const std::string& word, float& value) { return parseWord(word, value) && std::isfinite(value); }

} // namespace tq
