#include "ui/panels/EntryFormat.h"

#include "host/NativeListing.h"

#include <QDateTime>

namespace duoscope::ui {

namespace {

// The locale's short date, with a two-letter year written in full so that 1924 and 2024 differ.
QString fullYearDate(const QString& pattern) {
    QString result;
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size();) {
        if (pattern[i] == u'\'')
            quoted = !quoted;
        if (quoted || pattern[i] != u'y') {
            result += pattern[i++];
            continue;
        }
        qsizetype end = i;
        while (end < pattern.size() && pattern[end] == u'y')
            ++end;
        result += end - i == 2 ? QStringLiteral("yyyy") : pattern.mid(i, end - i);
        i = end;
    }
    return result;
}

// Returns the position of the first unquoted `letter` in `pattern`, or -1.
qsizetype findPatternLetter(const QString& pattern, QChar letter) {
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == u'\'')
            quoted = !quoted;
        else if (!quoted && pattern[i] == letter)
            return i;
    }
    return -1;
}

// The locale's short time with seconds added after the minutes, using the separator that stands
// between hours and minutes: two times seconds apart must not look equal.
QString timeWithSeconds(QString pattern) {
    if (findPatternLetter(pattern, u's') >= 0)
        return pattern;
    const qsizetype minutes = findPatternLetter(pattern, u'm');
    if (minutes < 0)
        return pattern + QStringLiteral(":ss");
    qsizetype end = minutes;
    while (end < pattern.size() && pattern[end] == u'm')
        ++end;
    QString separator = QStringLiteral(":");
    if (minutes > 0 && pattern[minutes - 1] != u'h' && pattern[minutes - 1] != u'H')
        separator = pattern[minutes - 1];
    pattern.insert(end, separator + QStringLiteral("ss"));
    return pattern;
}

// The locale's short date without its year and the one separator that joined it, so "M/d/yy"
// gives "M/d", "dd.MM.yy" gives "dd.MM" and "yyyy-MM-dd" gives "MM-dd".
QString yearlessDate(const QString& pattern) {
    const qsizetype year = findPatternLetter(pattern, u'y');
    if (year < 0)
        return pattern;
    qsizetype end = year;
    while (end < pattern.size() && pattern[end] == u'y')
        ++end;
    const auto isSeparator = [&](qsizetype at) {
        return at >= 0 && at < pattern.size() && !pattern[at].isLetter() && pattern[at] != u'\'';
    };
    qsizetype from = year;
    if (end < pattern.size() && isSeparator(end) && year == 0)
        ++end; // a leading year takes the separator after it
    else if (isSeparator(year - 1) && end == pattern.size())
        --from; // a trailing year takes the separator before it
    else if (isSeparator(end))
        ++end;
    return (pattern.left(from) + pattern.mid(end)).trimmed();
}

} // namespace

const EntryFormat& EntryFormat::shared() {
    static const EntryFormat format{QLocale()};
    return format;
}

EntryFormat::EntryFormat(const QLocale& locale)
    : m_locale(locale) {
    const QString shortDate = locale.dateFormat(QLocale::ShortFormat);
    m_timePatterns[static_cast<int>(TimeStyle::Full)] =
        fullYearDate(shortDate) + QStringLiteral(", ") +
        timeWithSeconds(locale.timeFormat(QLocale::ShortFormat));
    m_timePatterns[static_cast<int>(TimeStyle::Compact)] = shortDate + QStringLiteral(" HH:mm:ss");
    m_timePatterns[static_cast<int>(TimeStyle::Brief)] =
        yearlessDate(shortDate) + QStringLiteral(" HH:mm:ss");
}

QString EntryFormat::size(std::uint64_t bytes) const {
    return m_locale.toString(static_cast<qulonglong>(bytes));
}

QString EntryFormat::time(std::int64_t secondsSinceEpoch, TimeStyle style) const {
    // The least time is the one a walk could not know (an SFTP server's time that may have wrapped
    // round): it is no date at all.
    if (secondsSinceEpoch == host::unknownTime)
        return QStringLiteral("unknown");
    // Outside the years a date pattern writes with four digits the number itself is the most
    // honest text.
    constexpr std::int64_t earliest = -62135596800; // 0001-01-01 00:00:00 UTC
    constexpr std::int64_t latest = 253402300799;   // 9999-12-31 23:59:59 UTC
    if (secondsSinceEpoch < earliest || secondsSinceEpoch > latest)
        return m_locale.toString(static_cast<qlonglong>(secondsSinceEpoch));
    const QDateTime time = QDateTime::fromSecsSinceEpoch(secondsSinceEpoch, Qt::LocalTime);
    return m_locale.toString(time, timePattern(style));
}

} // namespace duoscope::ui
