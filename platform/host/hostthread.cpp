#include "platform/host/hostthread.h"

#include <memory>
#include <sched.h>
#include <system_error>
#include <utility>

namespace {

struct Start {
    std::function<void()> Body;
    cpu_set_t Mask;        // the maker's processors
    bool Restore = false;  // started on fewer of them
};

void* Run(void* arg) {
    std::unique_ptr<Start> start(static_cast<Start*>(arg));
    if (start->Restore) pthread_setaffinity_np(pthread_self(), sizeof start->Mask, &start->Mask);
    start->Body();
    return nullptr;
}

}  // namespace

HostThread::HostThread(std::function<void()> body) {
    auto start = std::make_unique<Start>();
    start->Body = std::move(body);
    pthread_attr_t attr;
    int rc = pthread_attr_init(&attr);
    if (rc != 0) throw std::system_error(rc, std::generic_category(), "pthread_attr_init");
    // Every processor the maker may run on but the one it is on; where it
    // may run on one only (or more than the set holds), as it is.
    CPU_ZERO(&start->Mask);
    if (::sched_getaffinity(0, sizeof start->Mask, &start->Mask) == 0) {
        int here = ::sched_getcpu();
        if (here >= 0 && here < CPU_SETSIZE && CPU_ISSET(here, &start->Mask) && CPU_COUNT(&start->Mask) > 1) {
            cpu_set_t away = start->Mask;
            CPU_CLR(here, &away);
            start->Restore = pthread_attr_setaffinity_np(&attr, sizeof away, &away) == 0;
        }
    }
    rc = pthread_create(&Id, &attr, Run, start.get());
    pthread_attr_destroy(&attr);
    if (rc != 0) throw std::system_error(rc, std::generic_category(), "pthread_create");
    start.release();  // the thread's own now
    Running = true;
}

HostThread::HostThread(HostThread&& other) noexcept
    : Id(other.Id), Running(std::exchange(other.Running, false)) {}

HostThread& HostThread::operator=(HostThread&& other) noexcept {
    if (this != &other) {
        Join();
        Id = other.Id;
        Running = std::exchange(other.Running, false);
    }
    return *this;
}

HostThread::~HostThread() { Join(); }

void HostThread::Join() {
    if (!Running) return;
    pthread_join(Id, nullptr);
    Running = false;
}
