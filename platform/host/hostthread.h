// A thread started as std::thread starts one, but away from the processor
// of the thread that starts it. A new thread the scheduler puts on its
// maker's processor first often keeps the maker off it until the next
// tick (4 ms here, for about half of the runs that start fifteen threads
// at once): the walk of a scan, which starts the read-ahead's workers and
// then waits for their first results, lost that time. Once running, the
// thread may go to every processor its maker could.
#pragma once

#include <functional>
#include <pthread.h>

class HostThread {
public:
    HostThread() = default;
    // Throws std::system_error when no thread can be started (and
    // std::bad_alloc), as std::thread does.
    explicit HostThread(std::function<void()> body);
    HostThread(HostThread&& other) noexcept;
    HostThread& operator=(HostThread&& other) noexcept;
    HostThread(const HostThread&) = delete;
    HostThread& operator=(const HostThread&) = delete;
    // A thread still running is joined first.
    ~HostThread();

    void Join();

private:
    pthread_t Id{};
    bool Running = false;
};
