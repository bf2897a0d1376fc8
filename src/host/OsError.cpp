#include "host/OsError.h"

#include <cstring>

namespace duoscope::host {

std::string osErrorText(int errorNumber) {
    char buffer[256];
    // The GNU strerror_r is thread-safe and returns the message, which may or may not live in
    // `buffer`.
    std::string text = ::strerror_r(errorNumber, buffer, sizeof buffer);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\n' || text.back() == '\r' ||
                             text.back() == '\t'))
        text.pop_back();
    text += " (os error ";
    text += std::to_string(errorNumber);
    text += ')';
    return text;
}

} // namespace duoscope::host
