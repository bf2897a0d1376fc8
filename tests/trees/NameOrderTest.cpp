// The order of names: expected orders written out by hand, and the fast path for ASCII names
// checked against ICU itself.
#include "trees/NameOrder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <numeric>
#include <random>
#include <unicode/ucol.h>

namespace duoscope::trees {
namespace {

std::vector<std::string> sorted(std::vector<std::string> names) {
    NameOrder order;
    // The views point into names, and sort rearranges only the indexes. names must therefore stay
    // untouched until the strings are copied out in the new order.
    std::vector<std::string_view> views(names.begin(), names.end());
    std::vector<std::uint32_t> indexes(names.size());
    std::iota(indexes.begin(), indexes.end(), 0u);
    order.sort(indexes, views);
    std::vector<std::string> out;
    for (const std::uint32_t index : indexes) {
        out.push_back(names[index]);
    }
    return out;
}

TEST(NameOrder, OrderTable) {
    // Letters decide first, then accents, then case, so Resume comes before résumé. Digits compare
    // one by one, not as numbers: file10 precedes file2 because 1 is less than 2.
    const std::vector<std::vector<std::string>> expectedOrders = {
        {"bar", "Baz", "qux"},
        {"apple", "Banana", "cherry"},
        {"a", "A", "b", "B"},
        {"ab", "aB", "Ab", "AB"},
        {"file1", "file10", "file2"},
        {" x", "_x", "-x", ",x", ";x", "!x", ".x", "(x", "@x", "*x", "/x",
         "&x", "#x", "%x", "+x", "<x", "=x", "$x", "0x", "9x", "ax"},
        {"resume", "Resume", "résumé", "Résumé"},
        {"cote", "coté", "côte", "côté"},
        {"e", "é", "ê", "f"},
        {"a.txt", "a1.txt", "ab.txt"},
        {"ångström", "zeta"}, // å is an a with an accent: before z
    };
    for (const auto& expected : expectedOrders) {
        // Starts from the reverse of the expected order, so a sort that left its input alone would
        // fail.
        std::vector<std::string> shuffled(expected.rbegin(), expected.rend());
        EXPECT_EQ(sorted(shuffled), expected);
    }
}

TEST(NameOrder, NamesThatCollateEqualAreOrderedByTheirBytes) {
    // Ignorable controls, canonically equivalent forms and invalid UTF-8 (read as U+FFFD) collate
    // equal: their raw bytes decide, so the order never depends on the order they came in.
    EXPECT_EQ(sorted({"b", "a\x01", "a", "A"}), (std::vector<std::string>{"a", "a\x01", "A", "b"}));
    EXPECT_EQ(sorted({"a", "a\x01", "A", "b"}), (std::vector<std::string>{"a", "a\x01", "A", "b"}));
    EXPECT_EQ(sorted({"f", "e\u0301", "\u00e9", "e"}),
              (std::vector<std::string>{"e", "e\u0301", "\u00e9", "f"}));
    // The decomposed form begins with the byte 0x65 and the composed one with 0xc3, so the
    // decomposed form comes first.
    EXPECT_EQ(sorted({"\u00e9", "e\u0301"}), (std::vector<std::string>{"e\u0301", "\u00e9"}));
    EXPECT_EQ(sorted({"x\xe9", "x\xef\xbf\xbd", "x\xe8"}),
              (std::vector<std::string>{"x\xe8", "x\xe9", "x\xef\xbf\xbd"}));
    NameOrder order;
    // compare itself reports such names as equal; the tie is broken by bytes only in sort.
    EXPECT_EQ(order.compare("\u00e9", "e\u0301"), 0);
    EXPECT_EQ(order.compare("a\x01", "a"), 0);
}

TEST(NameOrder, AsciiTablesAgreeWithIcu) {
    UErrorCode status = U_ZERO_ERROR;
    UCollator* icu = ucol_open("en_US", &status);
    ASSERT_TRUE(U_SUCCESS(status));
    ucol_setStrength(icu, UCOL_TERTIARY);
    NameOrder order;
    // The fixed seed gives the same names on each run, so a failure can be repeated.
    std::mt19937 random(7);
    const std::string common = "aAbBzZ09 _-.,~";
    const auto randomName = [&] {
        std::string name;
        const int length = 1 + static_cast<int>(random() % 6);
        for (int i = 0; i < length; ++i) {
            // About one character in three is drawn from 1 to 127, which leaves out NUL; the
            // others come from the common ones.
            name += random() % 3 == 0 ? static_cast<char>(1 + random() % 127)
                                      : common[random() % common.size()];
        }
        return name;
    };
    int checked = 0;
    for (int round = 0; round < 20000; ++round) {
        const std::string a = randomName();
        // About a quarter of the pairs share the first half of a, so that the difference often
        // comes late in the name.
        const std::string b =
            random() % 4 == 0 ? a.substr(0, a.size() / 2) + randomName() : randomName();
        if (!NameOrder::isPlain(a) || !NameOrder::isPlain(b)) {
            continue;
        }
        ++checked;
        const int expected = ucol_strcollUTF8(icu, a.data(), static_cast<int32_t>(a.size()),
                                              b.data(), static_cast<int32_t>(b.size()), &status);
        const int actual = order.compare(a, b);
        // Only the sign of compare counts, so it is reduced to -1, 0 or 1, the values ICU returns:
        // 7 would become 1 - 0 = 1.
        ASSERT_EQ((actual > 0) - (actual < 0), expected) << "'" << a << "' vs '" << b << "'";
    }
    // Pairs with a name that is not plain are skipped, so this makes sure that over three quarters
    // of the 20,000 rounds really compared something.
    EXPECT_GT(checked, 15000);
    ucol_close(icu);
}

TEST(NameOrder, MixedDirectoriesSortLikeIcu) {
    std::vector<std::string> names = {"Zoë",     "zoe", "Ärger", "arg",   "日本", "file10", "file2",
                                      "e\u0301", "E",   "naïve", "naive", "_x",   "Ω"};
    const std::vector<std::string> result = sorted(names);
    NameOrder order;
    for (std::size_t i = 1; i < result.size(); ++i) {
        // Zero is allowed, since names that collate equal may stand side by side.
        EXPECT_LE(order.compare(result[i - 1], result[i]), 0) << result[i - 1] << " " << result[i];
    }
    EXPECT_EQ(result.front(), "_x");
    EXPECT_EQ(result.back(), "日本");
}

} // namespace
} // namespace duoscope::trees
