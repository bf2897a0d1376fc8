/*
 * Checks how EntryFormat turns entry sizes and modification times into text for several locales.
 * Each test builds a formatter from a QLocale, feeds it fixed byte counts or seconds since 1970,
 * and compares the result with a literal. The expected clock times hold only in UTC, because the
 * formatter is given a locale but no time zone.
 */
#include "ui/panels/EntryFormat.h"

#include <gtest/gtest.h>
#include <limits>

namespace duoscope::ui {
namespace {

using namespace Qt::StringLiterals;

// The test runs with TZ=UTC.
TEST(EntryFormat, GroupsDigitsAndShowsANumericDateAndTimeWithSeconds) {
    // One row gives both the size and the time for a locale, so a single formatter instance is
    // checked for both.
    struct Case {
        QLocale locale;
        std::uint64_t size;
        QString sizeText;
        std::int64_t time;
        QString timeText;
    };
    // 1704164645 is 2 January 2024, 03:04:05; 1704211445 is 46800 seconds, or 13 hours, later,
    // which brings out the PM form. The largest 64-bit size must not turn negative.
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), 1234567, u"1,234,567"_s, 1704164645,
         u"1/2/2024, 3:04:05 AM"_s},
        {QLocale(QLocale::English, QLocale::UnitedStates), 0, u"0"_s, 1704211445,
         u"1/2/2024, 4:04:05 PM"_s},
        {QLocale(QLocale::German, QLocale::Germany), 1234567, u"1.234.567"_s, 1704164645,
         u"02.01.2024, 03:04:05"_s},
        {QLocale(QLocale::English, QLocale::UnitedStates), 18446744073709551615ULL,
         u"18,446,744,073,709,551,615"_s, 0, u"1/1/1970, 12:00:00 AM"_s},
        // Before 1970: a date, not the seconds read as a huge unsigned number.
        {QLocale(QLocale::English, QLocale::UnitedStates), 1, u"1"_s, -1,
         u"12/31/1969, 11:59:59 PM"_s},
        {QLocale(QLocale::German, QLocale::Germany), 1, u"1"_s, -2208988800,
         u"01.01.1900, 00:00:00"_s},
    };
    for (const Case& c : cases) {
        const EntryFormat format(c.locale);
        EXPECT_EQ(format.size(c.size), c.sizeText);
        EXPECT_EQ(format.time(c.time), c.timeText) << format.timePattern().toStdString();
    }
}

// A narrow Time column writes shorter times, always with their seconds.
TEST(EntryFormat, ShorterTimeStylesKeepTheSeconds) {
    using Style = EntryFormat::TimeStyle;
    struct Case {
        QLocale locale;
        Style style;
        QString text;
    };
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), Style::Compact, u"1/2/24 16:04:05"_s},
        {QLocale(QLocale::English, QLocale::UnitedStates), Style::Brief, u"1/2 16:04:05"_s},
        {QLocale(QLocale::German, QLocale::Germany), Style::Compact, u"02.01.24 16:04:05"_s},
        {QLocale(QLocale::German, QLocale::Germany), Style::Brief, u"02.01 16:04:05"_s},
        {QLocale(QLocale::Swedish, QLocale::Sweden), Style::Brief, u"01-02 16:04:05"_s},
    };
    for (const Case& c : cases) {
        const EntryFormat format(c.locale);
        EXPECT_EQ(format.time(1704211445, c.style), c.text)
            << format.timePattern(c.style).toStdString();
        // Neighbouring seconds, 16:04:05 and 16:04:06, must read differently, so a style that
        // dropped the seconds would fail here.
        EXPECT_NE(format.time(1704211445, c.style), format.time(1704211446, c.style));
        EXPECT_LT(format.time(1704211445, c.style).size(), format.time(1704211445).size());
    }
}

TEST(EntryFormat, TimesTwoSecondsApartDifferAndOutOfRangeTimesStayNumbers) {
    const EntryFormat format(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_NE(format.time(1704164645), format.time(1704164647));
    EXPECT_EQ(format.time(std::numeric_limits<std::int64_t>::max()),
              u"9,223,372,036,854,775,807"_s);
    // One above the least value is still an ordinary number; only the least value itself reads
    // "unknown".
    EXPECT_EQ(format.time(std::numeric_limits<std::int64_t>::min() + 1),
              u"-9,223,372,036,854,775,807"_s);
    // The least time stands for a time the walk could not know.
    EXPECT_EQ(format.time(std::numeric_limits<std::int64_t>::min()), u"unknown"_s);
}

} // namespace
} // namespace duoscope::ui
