/*
 * Ends the process through std::exit, so handlers registered with atexit run.
 */
#include "platform/host/leaveprocess.h"

#include <cstdio>
#include <cstdlib>

void LeaveProcess(int code) {
    std::fflush(stdout);
    std::exit(code);
}
