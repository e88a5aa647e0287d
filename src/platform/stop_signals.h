#pragma once
// SIGTERM, SIGHUP and SIGINT (a logout, a shutdown, Ctrl+C in a terminal)
// reach the program as an ordinary event: the handler only writes the
// signal's number into a pipe, and the event loop reads it and calls back.

#include <functional>
#include <memory>

class QSocketNotifier;

namespace kv::platform {

class StopSignals {
public:
    explicit StopSignals(std::function<void(int)> onStop);
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    [[nodiscard]] bool active() const { return notifier_ != nullptr; }

private:
    std::function<void(int)> onStop_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace kv::platform
