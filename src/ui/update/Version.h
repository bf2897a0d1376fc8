// A three-part version number (major.minor.revision) read leniently from a version text.
#pragma once

#include <QString>
#include <QStringView>
#include <array>
#include <optional>

namespace duoscope::ui {

class Version {
public:
    // Reads the first three dot-separated pieces of the text. A piece gives a number like strtol
    // would: leading white space and one sign are taken, then the digits up to the first
    // non-digit. A piece without digits, a missing piece, or one too large for 64 bits gives none.
    explicit Version(QStringView text);

    std::optional<qint64> major() const { return m_parts[0]; }
    std::optional<qint64> minor() const { return m_parts[1]; }
    std::optional<qint64> revision() const { return m_parts[2]; }

    // Returns 1000 * (1000 * major + minor) + revision, or none when a part has no number or the
    // result does not fit a signed 64-bit number.
    std::optional<qint64> value() const;

    // Returns the parts in decimal joined by "."; a part without a number is written as nothing.
    QString asString() const;

private:
    std::array<std::optional<qint64>, 3> m_parts;
};

// Returns whether the answer is newer than the running version: both have a value and the
// answer's is greater.
bool isNewerVersion(const Version& answer, const Version& running);

} // namespace duoscope::ui
