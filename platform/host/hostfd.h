// An owned host file descriptor, closed when its owner goes: the one owner
// of descriptors in platform/ (the file services, the handles, EXEC's
// terminal). The program above platform/ holds DOS handles instead.
#pragma once

class HostFd {
public:
    HostFd() = default;
    explicit HostFd(int fd) : Value(fd) {}
    ~HostFd();
    HostFd(HostFd&& other) noexcept : Value(other.Value) { other.Value = -1; }
    HostFd& operator=(HostFd&& other) noexcept;
    HostFd(const HostFd&) = delete;
    HostFd& operator=(const HostFd&) = delete;
    int Get() const { return Value; }
    int Release() {
        int v = Value;
        Value = -1;
        return v;
    }
    explicit operator bool() const { return Value >= 0; }

private:
    int Value = -1;
};
