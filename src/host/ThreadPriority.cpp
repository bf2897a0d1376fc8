/*
 * Uses the calling thread's kernel id with setpriority, leaving the process's other threads alone.
 */
#include "host/ThreadPriority.h"

#include <sys/resource.h>
#include <unistd.h>

namespace duoscope::host {

void lowerThisThreadsPriority() {
    constexpr int backgroundNice = 10;
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), backgroundNice);
}

} // namespace duoscope::host
