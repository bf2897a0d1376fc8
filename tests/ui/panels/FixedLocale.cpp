// Every panel test reads numbers and times in American English; the time zone comes from the
// test's environment (UTC). Set before any test runs.
#include <QLocale>

namespace {

const bool localeFixed = [] {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    return true;
}();

} // namespace
