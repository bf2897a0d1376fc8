// Waiting in tests: runs the event loop until a condition holds, and says whether it did.
#pragma once

#include <functional>

namespace duoscope::testing {

// Runs the event loop until `condition` holds or `timeoutMs` passes; returns whether it holds.
// Unlike QTRY_*, which return silently outside a QTest run, the caller asserts on the answer.
bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000);

} // namespace duoscope::testing
