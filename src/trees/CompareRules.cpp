/*
 * Turns a name into a key so that names the rule treats as one get equal bytes, with shortcuts for
 * exact rules and ASCII; names that cannot be converted fall back to their own bytes.
 */
#include "trees/CompareRules.h"

#include "host/PrintableText.h"

#include <algorithm>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>

namespace duoscope::trees {

std::string nameKey(std::string_view name, NameRule rule) {
    if (rule.isExact()) {
        return std::string(name);
    }
    // ASCII has one normal form, and its full case folding is its lower case.
    if (std::all_of(name.begin(), name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        std::string key(name);
        if (rule.ignoreCase) {
            std::transform(key.begin(), key.end(), key.begin(), [](char c) {
                return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
            });
        }
        return key;
    }
    // Checked before converting, since ICU replaces malformed bytes with U+FFFD and different
    // broken names could then share a key.
    if (!host::isValidUtf8(name)) {
        return std::string(name);
    }
    icu::UnicodeString text =
        icu::UnicodeString::fromUTF8(icu::StringPiece(name.data(), static_cast<int>(name.size())));
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* decompose = icu::Normalizer2::getNFDInstance(status);
    if (U_FAILURE(status)) {
        return std::string(name);
    }
    // Folding may compose or uncover marks, so the caseless match decomposes before and after.
    if (rule.ignoreNormalization) {
        // With both switches on, U+00C9 becomes E plus U+0301, then folds to e plus U+0301, the
        // key a decomposed lower-case name also gets.
        text = decompose->normalize(text, status);
    }
    if (rule.ignoreCase) {
        text.foldCase(U_FOLD_CASE_DEFAULT);
        if (rule.ignoreNormalization) {
            text = decompose->normalize(text, status);
        }
    }
    // One check covers both normalize() calls, as ICU functions do nothing once status holds a
    // failure.
    if (U_FAILURE(status)) {
        return std::string(name);
    }
    std::string key;
    text.toUTF8String(key);
    return key;
}

} // namespace duoscope::trees
