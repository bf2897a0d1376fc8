// The diagnostic log: one logging category, written to standard error by Qt's message handler.
#pragma once

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcDuoscope)
