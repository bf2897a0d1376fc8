// Texts of the Size and Time cells, in the user's locale, made by one formatter for every panel.
#pragma once

#include <QLocale>
#include <QString>
#include <cstdint>

namespace duoscope::ui {

class EntryFormat final {
public:
    // Returns the formatter for the default locale, made on first use and shared by all panels.
    static const EntryFormat& shared();

    explicit EntryFormat(const QLocale& locale);

    // A whole number of bytes with the locale's digit grouping (1,234,567 in English).
    QString size(std::uint64_t bytes) const;

    // How much room a time has: the full text, or shorter ones for a narrow Time column. Each
    // keeps the seconds, so times seconds apart never look equal.
    enum class TimeStyle {
        Full,    // the locale's short date, the year in full, and its time: 1/2/2024, 3:04:05 PM
        Compact, // the locale's short date as it stands and a 24-hour time: 1/2/24 15:04:05
        Brief,   // the same without the year: 1/2 15:04:05
    };

    // Seconds since the Unix epoch, before it when negative, as a numeric local date and time
    // with seconds in `style`.
    QString time(std::int64_t secondsSinceEpoch, TimeStyle style = TimeStyle::Full) const;

    // The pattern behind time() in `style`, in QLocale's date-time format syntax.
    const QString& timePattern(TimeStyle style = TimeStyle::Full) const {
        return m_timePatterns[static_cast<int>(style)];
    }

private:
    QLocale m_locale;
    QString m_timePatterns[3];
};

} // namespace duoscope::ui
