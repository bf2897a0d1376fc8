/*
 * Pins down how dotted version text becomes three optional 64-bit parts, one comparable number and
 * normalised text, and which update answers are accepted. A Version is built from text; its parts
 * combine into value() as major * 1000000 + minor * 1000 + revision, and isNewerVersion compares
 * two such values. parseVersionAnswer takes the raw bytes of a JSON body and yields a Version or
 * nothing. Rows in the case tables do not depend on one another, so one can be added alone.
 */
#include "ui/update/Version.h"

#include "ui/update/UpdateCheck.h"

#include <gtest/gtest.h>
#include <limits>

namespace duoscope::ui {
namespace {

constexpr qint64 maxInt = std::numeric_limits<qint64>::max();
// Its magnitude is one more than that of maxInt, so -9223372036854775808 is a readable part while
// 9223372036854775808 is not.
constexpr qint64 minInt = std::numeric_limits<qint64>::min();
using Part = std::optional<qint64>;

// An empty optional means the getter must report no number, which is not the same as 0: "1.2" has
// no revision, "1.0.0" has revision 0.
struct VersionCase {
    const char16_t* text;
    Part major;
    Part minor;
    Part revision;
    // Empty for two reasons: a part is missing, or the weighted sum leaves the 64-bit range, as
    // when 1000 is added to the largest revision.
    Part value;
};

TEST(Version, ReadsPartsLikeStrtolAndWeighsThem) {
    const VersionCase cases[] = {
        {u"0.7.0", 0, 7, 0, 7000},
        {u"0.8.0", 0, 8, 0, 8000},
        {u"1.2.3-beta", 1, 2, 3, 1002003},
        {u"1.2.3.4", 1, 2, 3, 1002003},
        {u"1.2", 1, 2, {}, {}},
        {u"1.2.", 1, 2, {}, {}},
        {u"v1.2.3", {}, 2, 3, {}},
        {u"1..3", 1, {}, 3, {}},
        {u"", {}, {}, {}, {}},
        {u"...", {}, {}, {}, {}},
        {u" 1.\t+2.\n-3", 1, 2, -3, 1001997},
        {u"1 .2x. 3 4", 1, 2, 3, 1002003},
        {u"007.08.009", 7, 8, 9, 7008009},
        {u"0.7.1000", 0, 7, 1000, 8000},
        {u"0.999.999", 0, 999, 999, 999999},
        {u"1.0.0", 1, 0, 0, 1000000},
        // Signs and white space only before the digits; only ASCII digits and C-locale spaces.
        {u"+.-.x", {}, {}, {}, {}},
        {u"- 1.++2.+-3", {}, {}, {}, {}},
        {u"\u00a01.\u0661.3", {}, {}, 3, {}},
        // Parts and values that do not fit 64 bits have no number rather than wrapping.
        {u"9223372036854775807.0.0", maxInt, 0, 0, {}},
        {u"9223372036854775808.0.0", {}, 0, 0, {}},
        {u"-9223372036854775808.0.0", minInt, 0, 0, {}},
        {u"-9223372036854775809.0.0", {}, 0, 0, {}},
        {u"99999999999999999999999.1.2", {}, 1, 2, {}},
        {u"0.0.9223372036854775807", 0, 0, maxInt, maxInt},
        {u"0.1.9223372036854775807", 0, 1, maxInt, {}},
        {u"9223372036854.775.807", 9223372036854, 775, 807, maxInt},
        {u"9223372036854.775.808", 9223372036854, 775, 808, {}},
        {u"-9223372036854.-775.-808", -9223372036854, -775, -808, minInt},
        {u"-9223372036854.-775.-809", -9223372036854, -775, -809, {}},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        const Version version(text);
        EXPECT_EQ(version.major(), c.major);
        EXPECT_EQ(version.minor(), c.minor);
        EXPECT_EQ(version.revision(), c.revision);
        EXPECT_EQ(version.value(), c.value);
    }
}

// Both dots are written even when a part is missing, whose place stays empty: "1.2" becomes
// "1.2.", not "1.2.0".
TEST(Version, WritesPartsInDecimalWithoutLeadingZeros) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"0.8.0", u"0.8.0"},      {u"007.08.009", u"7.8.9"}, {u" +1.2.3-beta", u"1.2.3"},
        {u"-1.-0.-2", u"-1.0.-2"}, {u"1.2.3.4", u"1.2.3"},    {u"1..3", u"1..3"},
        {u"1.2", u"1.2."},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(Version(QString::fromUtf16(text)).asString(), QString::fromUtf16(expected));
}

TEST(Version, AnAnswerIsNewerOnlyWhenBothHaveValuesAndItsIsGreater) {
    const Version running(u"0.7.0");
    EXPECT_TRUE(isNewerVersion(Version(u"0.8.0"), running));
    EXPECT_TRUE(isNewerVersion(Version(u"0.7.1"), running));
    EXPECT_FALSE(isNewerVersion(Version(u"0.7.0"), running));
    EXPECT_FALSE(isNewerVersion(Version(u"0.6.9"), running));
    EXPECT_FALSE(isNewerVersion(Version(u"1.0"), running));
    // Both weigh 8000, and an equal value is not newer.
    EXPECT_FALSE(isNewerVersion(Version(u"0.7.1000"), Version(u"0.8.0")));
    EXPECT_TRUE(isNewerVersion(Version(u"1.0.0"), Version(u"0.999.999")));
    EXPECT_FALSE(isNewerVersion(Version(u"0.8.0"), Version(u"x.7.0")));
}

TEST(VersionAnswer, TakesExactlyOneJsonStringAndNothingElse) {
    // The second member is asString() of the parsed version, not the string in the body; nullopt
    // means the body is refused.
    const std::pair<QByteArray, std::optional<QString>> cases[] = {
        {"\"0.8.0\"", QStringLiteral("0.8.0")},
        {" \r\n\t\"0.8.0\"\n ", QStringLiteral("0.8.0")},
        {"\"0\\u002e8.0\"", QStringLiteral("0.8.0")},
        {"\xEF\xBB\xBF\"0.8.0\"", QStringLiteral("0.8.0")},
        {"\"1.2.3.4\"", QStringLiteral("1.2.3")},
        // A string is the answer even when it is not a good version; it simply has no value.
        {"\"v1.2.3\"", QStringLiteral(".2.3")},
        {"\"1.2.3\xff\"", QStringLiteral("1.2.3")},
        {"0.8", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"null", std::nullopt},
        {"true", std::nullopt},
        {"{\"version\":\"0.8.0\"}", std::nullopt},
        {"[\"0.8.0\"]", std::nullopt},
        {"\"0.8.0\",\"0.9.0\"", std::nullopt},
        {"\"0.8.0\"] [\"0.9.0\"", std::nullopt},
        {"\"0.8.0\" x", std::nullopt},
        {"\"0.8.0", std::nullopt},
        {"'0.8.0'", std::nullopt},
        {"0.8.0", std::nullopt},
        {"<html><body>Not found</body></html>", std::nullopt},
    };
    for (const auto& [body, expected] : cases) {
        SCOPED_TRACE(body.toStdString());
        const auto answer = parseVersionAnswer(body);
        // A mismatch ends the test here, so expected is dereferenced only when it holds a value.
        ASSERT_EQ(answer.has_value(), expected.has_value());
        if (answer) {
            EXPECT_EQ(answer->asString(), *expected);
        }
    }
}

} // namespace
} // namespace duoscope::ui
