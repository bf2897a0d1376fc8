/*
 * Sorts and compares names by two routes that must agree: weight tables for names of plain ASCII,
 * and ICU itself for the rest. The tables are built once per process from ICU's sort keys and
 * shared by every NameOrder, while each instance opens its own collator on first need and reuses
 * its key buffers between sorts. One name that the tables cannot decide sends the whole sort
 * through ICU, so a single sort never mixes the two routes.
 */
#include "trees/NameOrder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <stdexcept>
#include <unicode/ucol.h>
#include <unicode/ustring.h>

namespace duoscope::trees {

namespace {

constexpr const char* locale = "en_US";

// For names made of ASCII only, ICU's order reduces to comparing, level by level, the sequence of
// each character's weight, ignorable characters left out. The weights are ranks taken from ICU's
// own sort keys of each single character, so the tables follow the ICU in use.
struct PlainTables {
    // Slot 0 stays false, as the loops that fill the tables start at 1, so a name holding a zero
    // byte goes to ICU.
    std::array<bool, 128> plain{};           // decided by the tables (ignorable ones included)
    std::array<std::uint8_t, 128> primary{}; // 0: completely ignorable
    std::array<std::uint8_t, 128> secondary{};
    std::array<std::uint8_t, 128> tertiary{};
};

UCollator* openCollator() {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* collator = ucol_open(locale, &status);
    if (U_FAILURE(status)) {
        throw std::runtime_error(std::string("Cannot open the collation for en-US: ") +
                                 u_errorName(status));
    }
    ucol_setStrength(collator, UCOL_TERTIARY);
    return collator;
}

std::string sortKey(UCollator* collator, const UChar* text, int32_t length) {
    std::string key(64, '\0');
    // ICU returns the size it needs, terminating zero included, even when the buffer is too small.
    // A key of 80 bytes overruns the first 64 and fits exactly on the second pass.
    for (;;) {
        const int32_t needed =
            ucol_getSortKey(collator, text, length, reinterpret_cast<uint8_t*>(key.data()),
                            static_cast<int32_t>(key.size()));
        if (static_cast<std::size_t>(needed) <= key.size()) {
            key.resize(static_cast<std::size_t>(needed));
            return key;
        }
        key.resize(static_cast<std::size_t>(needed));
    }
}

PlainTables buildPlainTables() {
    PlainTables tables;
    UCollator* collator = openCollator();
    const UColAttributeValue strengths[] = {UCOL_PRIMARY, UCOL_SECONDARY, UCOL_TERTIARY};
    std::array<std::array<std::string, 128>, 3> keys;
    std::array<std::string, 3> emptyKeys;
    for (int level = 0; level < 3; ++level) {
        ucol_setStrength(collator, strengths[level]);
        // A character whose key equals that of the empty text adds nothing at this strength.
        emptyKeys[level] = sortKey(collator, nullptr, 0);
        for (int c = 1; c < 128; ++c) {
            const UChar unit = static_cast<UChar>(c);
            keys[level][c] = sortKey(collator, &unit, 1);
        }
    }
    ucol_close(collator);

    // Primary ranks over all characters; secondary and tertiary ranks within each primary group,
    // which is all that a comparison at those levels ever sets side by side.
    std::map<std::string, std::uint8_t> primaryRanks;
    for (int c = 1; c < 128; ++c) {
        if (keys[0][c] != emptyKeys[0]) {
            primaryRanks.emplace(keys[0][c], 0);
        }
    }
    // The map runs through the keys in byte order, so the ranks follow ICU's order. They start at
    // 1 because a primary weight of 0 marks a character to leave out.
    std::uint8_t rank = 0;
    for (auto& [key, value] : primaryRanks) {
        value = ++rank;
    }
    // Secondary ranks are grouped by primary key, tertiary ranks by the key at secondary strength,
    // which covers the primary level too. 'a' and 'A' share both groups and differ only in the
    // last, where they get 0 and 1.
    std::map<std::string, std::map<std::string, std::uint8_t>> secondaryRanks;
    std::map<std::string, std::map<std::string, std::uint8_t>> tertiaryRanks;
    for (int c = 1; c < 128; ++c) {
        if (keys[0][c] != emptyKeys[0]) {
            secondaryRanks[keys[0][c]].emplace(keys[1][c], 0);
            tertiaryRanks[keys[1][c]].emplace(keys[2][c], 0);
        }
    }
    for (auto& [group, ranks] : secondaryRanks) {
        std::uint8_t next = 0;
        for (auto& [key, value] : ranks) {
            value = next++;
        }
    }
    for (auto& [group, ranks] : tertiaryRanks) {
        std::uint8_t next = 0;
        for (auto& [key, value] : ranks) {
            value = next++;
        }
    }
    for (int c = 1; c < 128; ++c) {
        if (keys[0][c] == emptyKeys[0]) {
            // Only a character ignorable at every level can simply be left out.
            tables.plain[c] = keys[2][c] == emptyKeys[2];
            continue;
        }
        tables.plain[c] = true;
        tables.primary[c] = primaryRanks[keys[0][c]];
        tables.secondary[c] = secondaryRanks[keys[0][c]][keys[1][c]];
        tables.tertiary[c] = tertiaryRanks[keys[1][c]][keys[2][c]];
    }
    return tables;
}

const PlainTables& plainTables() {
    // Initialised once even when several threads arrive together. If building throws, nothing is
    // kept and the next call tries again.
    static const PlainTables tables = buildPlainTables();
    return tables;
}

// Compares the sequences of one level's weights, ignorable characters left out.
int compareLevel(const std::array<std::uint8_t, 128>& weights,
                 const std::array<std::uint8_t, 128>& primary, std::string_view a,
                 std::string_view b) {
    std::size_t i = 0;
    std::size_t j = 0;
    for (;;) {
        // Skipping goes by the primary weight at every level, since 0 is an ordinary rank in the
        // secondary and tertiary tables.
        while (i < a.size() && primary[static_cast<unsigned char>(a[i])] == 0) {
            ++i;
        }
        while (j < b.size() && primary[static_cast<unsigned char>(b[j])] == 0) {
            ++j;
        }
        // The sequence that runs out first sorts first, and two that end together are equal. For
        // "ab" against "abc" only i is at its end, which gives 0 - 1 = -1.
        if (i == a.size() || j == b.size()) {
            return (i == a.size() ? 0 : 1) - (j == b.size() ? 0 : 1);
        }
        const int wa = weights[static_cast<unsigned char>(a[i])];
        const int wb = weights[static_cast<unsigned char>(b[j])];
        if (wa != wb) {
            return wa - wb;
        }
        ++i;
        ++j;
    }
}

int comparePlain(const PlainTables& tables, std::string_view a, std::string_view b) {
    // A later level counts only when the earlier ones tie over the whole name: "Ab" against "ac"
    // is settled by b and c before the case of A matters. The tie also means that the characters
    // compared at each position belong to the same group, without which their ranks could not be
    // compared.
    if (int result = compareLevel(tables.primary, tables.primary, a, b)) {
        return result;
    }
    if (int result = compareLevel(tables.secondary, tables.primary, a, b)) {
        return result;
    }
    return compareLevel(tables.tertiary, tables.primary, a, b);
}

} // namespace

NameOrder::NameOrder() {
    // Builds the tables up front, so that a failure to do so surfaces here and not in the middle
    // of a sort.
    plainTables();
}

NameOrder::~NameOrder() {
    if (m_collator != nullptr) {
        ucol_close(m_collator);
    }
}

UCollator* NameOrder::collator() {
    if (m_collator == nullptr) {
        m_collator = openCollator();
    }
    return m_collator;
}

bool NameOrder::isPlain(std::string_view name) {
    const PlainTables& tables = plainTables();
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 128 || !tables.plain[byte]) {
            return false;
        }
    }
    return true;
}

int NameOrder::compare(std::string_view a, std::string_view b) {
    if (isPlain(a) && isPlain(b)) {
        return comparePlain(plainTables(), a, b);
    }
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult result =
        ucol_strcollUTF8(collator(), a.data(), static_cast<int32_t>(a.size()), b.data(),
                         static_cast<int32_t>(b.size()), &status);
    return result == UCOL_LESS ? -1 : result == UCOL_GREATER ? 1 : 0;
}

void NameOrder::sort(std::span<std::uint32_t> order, std::span<const std::string_view> names) {
    // The span parameter's own address travels as the context. That holds because the other sort()
    // is done with it before this call returns.
    sort(
        order,
        [](const void* context, std::uint32_t index) {
            return (*static_cast<const std::span<const std::string_view>*>(context))[index];
        },
        &names);
}

void NameOrder::sort(std::span<std::uint32_t> order, NameAt nameAt, const void* context) {
    if (order.size() < 2) {
        return;
    }
    const auto name = [nameAt, context](std::uint32_t index) { return nameAt(context, index); };
    const PlainTables& tables = plainTables();
    const bool allPlain = std::all_of(order.begin(), order.end(),
                                      [&](std::uint32_t index) { return isPlain(name(index)); });
    if (allPlain) {
        std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
            const std::string_view nameA = name(a);
            const std::string_view nameB = name(b);
            const int result = comparePlain(tables, nameA, nameB);
            return result != 0 ? result < 0 : nameA < nameB;
        });
        return;
    }

    // One ICU sort key per name, built once; the sort then compares bytes.
    UCollator* icu = collator();
    m_keys.clear();
    // Offsets are looked up by index value, not by position in `order`, so the table must reach
    // the largest index: for the order {7, 2} it has 8 slots, two of them used.
    m_keyOffsets.assign(static_cast<std::size_t>(*std::max_element(order.begin(), order.end())) + 1,
                        0);
    for (const std::uint32_t index : order) {
        const std::string_view text = name(index);
        UErrorCode status = U_ZERO_ERROR;
        int32_t length = 0;
        // UTF-16 never needs more units than UTF-8 has bytes, even with invalid bytes replaced;
        // the extra unit leaves room for a terminator.
        m_utf16.resize(text.size() + 1);
        u_strFromUTF8WithSub(m_utf16.data(), static_cast<int32_t>(m_utf16.size()), &length,
                             text.data(), static_cast<int32_t>(text.size()), 0xfffd, nullptr,
                             &status);
        m_keyOffsets[index] = static_cast<std::uint32_t>(m_keys.size());
        // A first guess at the key's size: a name of 20 bytes gets 4 * 20 + 16 = 96.
        std::size_t capacity = std::max<std::size_t>(64, 4 * text.size() + 16);
        for (;;) {
            const std::size_t start = m_keys.size();
            m_keys.resize(start + capacity);
            const int32_t needed = ucol_getSortKey(
                icu, m_utf16.data(), length, reinterpret_cast<uint8_t*>(m_keys.data() + start),
                static_cast<int32_t>(capacity));
            if (static_cast<std::size_t>(needed) <= capacity) {
                // Keeps the key with its terminating zero, which separates it from the next key
                // and ends the strcmp below.
                m_keys.resize(start + static_cast<std::size_t>(needed));
                break;
            }
            // Drops the partial key, so the retry starts at the same offset that was recorded for
            // this index.
            m_keys.resize(start);
            capacity = static_cast<std::size_t>(needed);
        }
    }
    // Taken only after the last key is in, because growing m_keys can move its buffer.
    const char* keys = m_keys.data();
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int result = std::strcmp(keys + m_keyOffsets[a], keys + m_keyOffsets[b]);
        return result != 0 ? result < 0 : name(a) < name(b);
    });
}

} // namespace duoscope::trees
