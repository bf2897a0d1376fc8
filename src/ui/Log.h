// The diagnostic log: one logging category, written to standard error by Qt's message handler.
#pragma once

#include <QByteArray>
#include <QLoggingCategory>
#include <QString>
#include <string_view>

Q_DECLARE_LOGGING_CATEGORY(lcDuoscope)

namespace duoscope::ui {

// Returns a path or name as it may appear in a log line: every control (C0, C1, their UTF-8
// forms) and every byte that is not valid UTF-8 written as "\xHH", as standard error gets it from
// the headless tools, so no name can move a terminal's cursor or retitle it.
QString printablePath(std::string_view bytes);
QString printablePath(const QByteArray& bytes);

} // namespace duoscope::ui
