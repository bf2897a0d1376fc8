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

    // Seconds since the Unix epoch, before it when negative, as a numeric local date and time
    // with seconds (1/2/2024, 3:04:05 PM in American English).
    QString time(std::int64_t secondsSinceEpoch) const;

    // The pattern behind time(), in QLocale's date-time format syntax.
    const QString& timePattern() const { return m_timePattern; }

private:
    QLocale m_locale;
    QString m_timePattern;
};

} // namespace duoscope::ui
