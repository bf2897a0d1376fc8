/*
 * Turns a dotted version text into three optional 64-bit numbers and compares two such versions
 * through one combined value. The constructor cuts the text at its dots and hands each piece to
 * readPart(), and value() folds the parts into the number that isNewerVersion() compares. A part
 * that could not be read stays empty, which leaves value() empty and makes the comparison false.
 */
#include "ui/update/Version.h"

#include <QStringList>
#include <limits>

namespace duoscope::ui {
namespace {

bool isCSpace(QChar c) {
    // The "C" locale's white space, as strtol skips it.
    switch (c.unicode()) {
    case u' ':
    case u'\t':
    case u'\n':
    case u'\v':
    case u'\f':
    case u'\r':
        return true;
    default:
        return false;
    }
}

std::optional<qint64> readPart(QStringView piece) {
    qsizetype i = 0;
    while (i < piece.size() && isCSpace(piece[i]))
        ++i;
    bool negative = false;
    if (i < piece.size() && (piece[i] == u'+' || piece[i] == u'-')) {
        negative = piece[i] == u'-';
        ++i;
    }
    // Accumulated towards the sign so that the most negative number still fits.
    qint64 number = 0;
    // Tells a piece such as "0" from one without digits, as the number is 0 for both.
    bool anyDigit = false;
    for (; i < piece.size() && piece[i] >= u'0' && piece[i] <= u'9'; ++i) {
        const int digit = piece[i].unicode() - u'0';
        if (__builtin_mul_overflow(number, 10, &number) ||
            __builtin_add_overflow(number, negative ? -digit : digit, &number))
            return std::nullopt;
        anyDigit = true;
    }
    if (!anyDigit)
        return std::nullopt;
    return number;
}

} // namespace

Version::Version(QStringView text) {
    qsizetype start = 0;
    for (auto& part : m_parts) {
        // "1.2" leaves start at 4, past its size of 3, so the third part stays empty. "1.2."
        // leaves it at 4, equal to the size, which sliced() still accepts and which gives an empty
        // piece.
        if (start > text.size())
            break;
        qsizetype end = text.indexOf(u'.', start);
        if (end < 0)
            end = text.size();
        part = readPart(text.sliced(start, end - start));
        start = end + 1;
    }
}

std::optional<qint64> Version::value() const {
    if (!m_parts[0] || !m_parts[1] || !m_parts[2])
        return std::nullopt;
    qint64 result = 0;
    // 1.2.3 gives 1 * 1000 + 2 = 1002, then 1002 * 1000 + 3 = 1002003.
    if (__builtin_mul_overflow(*m_parts[0], qint64{1000}, &result) ||
        __builtin_add_overflow(result, *m_parts[1], &result) ||
        __builtin_mul_overflow(result, qint64{1000}, &result) ||
        __builtin_add_overflow(result, *m_parts[2], &result))
        return std::nullopt;
    return result;
}

QString Version::asString() const {
    QStringList pieces;
    for (const auto& part : m_parts)
        pieces.append(part ? QString::number(*part) : QString());
    return pieces.join(u'.');
}

bool isNewerVersion(const Version& answer, const Version& running) {
    const auto answerValue = answer.value();
    const auto runningValue = running.value();
    return answerValue && runningValue && *answerValue > *runningValue;
}

} // namespace duoscope::ui
