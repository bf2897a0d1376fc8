// The scheduling priority of background threads.
#pragma once

namespace duoscope::host {

// Lowers the calling thread's priority to that of background work (nice 10). Two busy workers
// keep both cores of a small machine busy, and the UI thread must still get a core the moment it
// has input or painting to do. On Linux the nice value is per thread. Failure is harmless: the
// work only runs at the ordinary priority.
void lowerThisThreadsPriority();

} // namespace duoscope::host
