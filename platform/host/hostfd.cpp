// An owned host file descriptor.
#include "platform/host/hostfd.h"

#include <unistd.h>

HostFd::~HostFd() {
    if (Value >= 0) ::close(Value);
}

HostFd& HostFd::operator=(HostFd&& other) noexcept {
    // Moving onto itself would otherwise close the descriptor and leave -1.
    if (this != &other) {
        if (Value >= 0) ::close(Value);
        Value = other.Value;
        // Left set, both destructors would close the same number.
        other.Value = -1;
    }
    return *this;
}
