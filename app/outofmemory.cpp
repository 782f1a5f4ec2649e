#include "app/outofmemory.h"

#include "platform/console/console.h"
#include "platform/process/heap.h"
#include "platform/host/exitchain.h"
#include "ui/messagebox.h"

#include <cstdio>
#include <new>

namespace {
bool Stopping = false;
}

void OutOfMemoryHandler(size_t requested) {
    (void)requested;
    if (!Stopping) {
        // The box itself may need a little memory; a second failure while
        // it is up must not come back here.
        Stopping = true;
        if (ConInFullScreen()) {
            MessageBox("OUT OF MEMORY! - Release some TSRs from memory", "or try setting read buffer to DISK", false);
        } else {
            std::fputs("OUT OF MEMORY! - Release some TSRs from memory\nor try setting read buffer to DISK\n", stderr);
        }
    }
    ConWindow(1, 1, 80, 25);
    ConTextColour(15);
    ConTextBackground(0);
    ConClearWindow();
    ConPresent();
    TerminateProgram(1);
}

void InstallOutOfMemoryHandler() {
    Stopping = false;
    std::set_new_handler([] { OutOfMemoryHandler(0); });
    SetHeapFailureHandler(OutOfMemoryHandler);
}
