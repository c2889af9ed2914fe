// GoogleTest's Notification for mingw-w64's win32 thread model, whose libstdc++ has no std::mutex.
#pragma once

#include <atomic>
#include <thread>

namespace testing::internal {

// GoogleTest builds its own on std::mutex and std::condition_variable, and uses it only to
// start threads of its own, which these tests never ask for; a flag waited on is enough.
class Notification {
public:
    Notification() = default;
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;
    ~Notification() = default;

    void Notify() { notified_.store(true); }

    void WaitForNotification() {
        while (!notified_.load()) {
            std::this_thread::yield();
        }
    }

private:
    std::atomic<bool> notified_{false};
};

}  // namespace testing::internal
