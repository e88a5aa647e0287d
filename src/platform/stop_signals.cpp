/*
 * Turns a stop signal into a callback on the event loop: the handler writes the signal's number to
 * one end of a process-wide socket pair, and a notifier on the other end reads it and calls
 * onStop_.
 */
#include "platform/stop_signals.h"

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace kv::platform {
namespace {

int pipeEnds[2] = {-1, -1};
constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

extern "C" void onSignal(int number) {
    // The write may change errno while the interrupted code is still about to read its own.
    const int saved = errno;
    const auto byte = static_cast<char>(number);
    (void)!::write(pipeEnds[0], &byte, 1);
    errno = saved;
}

}  // namespace

StopSignals::StopSignals(std::function<void(int)> onStop) : onStop_(std::move(onStop)) {
    // The pair outlives the object, so a later StopSignals reuses it. If it can't be made, no
    // handler is installed and active() stays false.
    if (pipeEnds[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pipeEnds) != 0) {
        pipeEnds[0] = pipeEnds[1] = -1;
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(pipeEnds[1], QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] {
        char byte = 0;
        // The ends are non-blocking, so this drains the queued signals and stops when none is
        // left.
        while (::read(pipeEnds[1], &byte, 1) == 1) {
            if (onStop_) onStop_(static_cast<unsigned char>(byte));
        }
    });
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : kSignals) ::sigaction(number, &action, nullptr);
}

StopSignals::~StopSignals() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int number : kSignals) ::sigaction(number, &action, nullptr);
}

}  // namespace kv::platform
