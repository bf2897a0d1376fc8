// The system's error texts in the form the host reports them.
#pragma once

#include <string>

namespace duoscope::host {

// Returns the system's message for `errorNumber`, trailing white space removed, followed by
// " (os error N)", e.g. "No such file or directory (os error 2)".
std::string osErrorText(int errorNumber);

} // namespace duoscope::host
