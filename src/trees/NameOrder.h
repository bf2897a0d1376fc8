// The order of names in a directory: ICU collation for "en-US" at tertiary strength of the text
// shown (invalid UTF-8 read as U+FFFD), ties broken by the raw bytes, so the order is total.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct UCollator;

namespace duoscope::trees {

// Sorts and compares names as the locale "en-US" does (letters without regard to case and accents
// first, then accents, then lower case before upper case; spaces, punctuation and digits before
// letters; digits one at a time). Names made only of ASCII are ordered by tables taken from ICU
// itself, which is many times faster than building ICU sort keys; any other name goes through
// ICU. Not thread-safe: use one per thread.
class NameOrder {
public:
    NameOrder();
    ~NameOrder();
    NameOrder(const NameOrder&) = delete;
    NameOrder& operator=(const NameOrder&) = delete;

    // Negative, zero or positive as `a` collates before, with or after `b` (the bytes aside).
    int compare(std::string_view a, std::string_view b);

    // Reorders `order` (indexes into `names`) so that the names are sorted. Names that collate
    // equal are ordered by their bytes, so the result does not depend on the order given.
    void sort(std::span<std::uint32_t> order, std::span<const std::string_view> names);
    // The same with the names given by `nameAt(context, index)`, so that a caller need not hold
    // them side by side.
    using NameAt = std::string_view (*)(const void* context, std::uint32_t index);
    void sort(std::span<std::uint32_t> order, NameAt nameAt, const void* context);

    // Whether the fast tables decide the order of `name`.
    static bool isPlain(std::string_view name);

private:
    UCollator* collator();

    UCollator* m_collator = nullptr;
    std::vector<std::uint32_t> m_keyOffsets;
    std::string m_keys;
    std::vector<std::uint8_t> m_keyBuffer;
    std::u16string m_utf16;
};

} // namespace duoscope::trees
