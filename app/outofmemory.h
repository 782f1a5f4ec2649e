// The out-of-memory stop: every allocation that cannot be met ends here.
#pragma once

#include <cstddef>

[[noreturn]] void OutOfMemoryHandler(size_t requested);
// Installs it as the C++ new-handler and as the report heap's failure path.
void InstallOutOfMemoryHandler();
