#include "ui/Log.h"

Q_LOGGING_CATEGORY(lcDuoscope, "duoscope", QtInfoMsg)
