/*
 * Splits a text into words by shell quoting rules, expanding nothing. One index moves through the
 * text, and each branch advances it past what it consumed. Pieces collect in one word until an
 * unquoted blank or the end, so a"b c"d gives the single word ab cd. Text of blanks alone gives an
 * empty list and is not treated as a failure.
 */
#include "host/ShellWords.h"

namespace duoscope::host {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// Inside double quotes a backslash escapes only these; before anything else it stays.
bool isEscapableInDoubleQuotes(char c) {
    return c == '$' || c == '`' || c == '"' || c == '\\' || c == '\n';
}

} // namespace

ShellWords splitShellWords(std::string_view text) {
    ShellWords result;
    std::string word;
    bool inWord = false; // a word has begun, possibly as an empty quoted text
    std::size_t at = 0;
    // Drops the words already split, so that a failure never hands back part of a command.
    // `result` is captured by reference, so without the explicit move the return would copy it.
    const auto fail = [&result](std::string error) {
        result.words.clear();
        result.error = std::move(error);
        return std::move(result);
    };
    while (at < text.size()) {
        const char c = text[at];
        if (isBlank(c)) {
            if (inWord) {
                result.words.push_back(std::move(word));
                // A moved-from string holds an unspecified value, so it is emptied before the next
                // word.
                word.clear();
                inWord = false;
            }
            ++at;
        } else if (c == '\\') {
            if (at + 1 == text.size()) {
                return fail("a backslash ends the text: nothing follows it to keep");
            }
            // A backslash and newline vanish together without starting a word: between two letters
            // they join them, between blanks they add no empty word.
            if (text[at + 1] != '\n') {
                word.push_back(text[at + 1]);
                inWord = true;
            }
            at += 2;
        } else if (c == '\'') {
            const std::size_t close = text.find('\'', at + 1);
            if (close == std::string_view::npos) {
                return fail("a single quote is not closed");
            }
            word.append(text.substr(at + 1, close - at - 1));
            inWord = true;
            at = close + 1;
        } else if (c == '"') {
            inWord = true;
            ++at;
            for (;;) {
                if (at == text.size()) {
                    return fail("a double quote is not closed");
                }
                const char inner = text[at];
                if (inner == '"') {
                    ++at;
                    break;
                }
                // Inside double quotes \$ gives $, while \n written as a backslash and a letter
                // keeps both bytes.
                if (inner == '\\' && at + 1 < text.size() &&
                    isEscapableInDoubleQuotes(text[at + 1])) {
                    if (text[at + 1] != '\n') {
                        word.push_back(text[at + 1]);
                    }
                    at += 2;
                    continue;
                }
                word.push_back(inner);
                ++at;
            }
        } else {
            word.push_back(c);
            inWord = true;
            ++at;
        }
    }
    if (inWord) {
        result.words.push_back(std::move(word));
    }
    return result;
}

} // namespace duoscope::host
