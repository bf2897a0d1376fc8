/*
 * Wraps bytes as one quoted shell word, and cuts a command into words in a single pass. The
 * splitter gathers bytes in one buffer and moves it to the list at an unquoted blank or at the
 * end, so quoted and bare pieces that touch form one word. Neither function keeps state between
 * calls.
 */
#include "host/ShellQuote.h"

namespace duoscope::host {

std::string shellQuote(std::string_view bytes) {
    std::string quoted;
    quoted.reserve(bytes.size() + 2);
    quoted += '\'';
    for (const char byte : bytes) {
        if (byte == '\'') {
            // A backslash means nothing inside single quotes, so this closes them, adds an escaped
            // quote and opens them again: a'b becomes 'a'\''b'.
            quoted += "'\\''";
        } else {
            quoted += byte;
        }
    }
    quoted += '\'';
    return quoted;
}

std::optional<std::vector<std::string>> splitCommandWords(std::string_view command,
                                                          std::string* error) {
    const auto fail = [error](const char* text) -> std::optional<std::vector<std::string>> {
        if (error != nullptr) {
            *error = text;
        }
        return std::nullopt;
    };
    std::vector<std::string> words;
    std::string word;
    bool inWord = false;
    for (std::size_t at = 0; at < command.size(); ++at) {
        const char byte = command[at];
        if (byte == ' ' || byte == '\t' || byte == '\n') {
            if (inWord) {
                words.push_back(std::move(word));
                word.clear();
                inWord = false;
            }
            continue;
        }
        // Set before the byte is examined, so that '' yields an empty word although nothing is
        // appended.
        inWord = true;
        if (byte == '\\') {
            if (++at == command.size()) {
                return fail("the command ends with a backslash");
            }
            // A backslash before a newline joins the lines.
            if (command[at] != '\n') {
                word += command[at];
            }
        } else if (byte == '\'') {
            const std::size_t close = command.find('\'', at + 1);
            if (close == std::string_view::npos) {
                return fail("the command has a single quote without its end");
            }
            word.append(command.substr(at + 1, close - at - 1));
            // Stays on the closing quote, as the loop's own step moves past it.
            at = close;
        } else if (byte == '"') {
            for (++at;; ++at) {
                if (at == command.size()) {
                    return fail("the command has a double quote without its end");
                }
                const char inner = command[at];
                if (inner == '"') {
                    break;
                }
                // A backslash that is the last byte fails the bound check and is kept as text; the
                // next pass then reports the unclosed quote.
                if (inner == '\\' && at + 1 < command.size() &&
                    std::string_view("\"\\$`\n").find(command[at + 1]) != std::string_view::npos) {
                    ++at;
                    if (command[at] != '\n') {
                        word += command[at];
                    }
                } else {
                    word += inner;
                }
            }
        } else {
            word += byte;
        }
    }
    if (inWord) {
        words.push_back(std::move(word));
    }
    if (words.empty()) {
        return fail("the command is empty");
    }
    return words;
}

} // namespace duoscope::host
