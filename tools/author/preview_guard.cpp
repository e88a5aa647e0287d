#include "preview_guard.h"

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>

namespace kv::author {

namespace {

volatile sig_atomic_t stopping = 0;
volatile pid_t runner = 0;

extern "C" void onStop(int number) {
    stopping = number;
    if (runner > 0) ::kill(runner, SIGTERM);
}

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous[3];

// The watcher's whole work, in the shell, so that after fork() the tool's
// child only calls what is safe there and then execs: the window's process
// id comes as the first line, "done" as the second when the tool removed
// the drive itself; the end of the pipe without "done" means the tool is
// gone, and the watcher ends the window and removes the drive.
constexpr const char* kWatcher =
    "read -r pid; read -r end\n"
    "[ \"$end\" = done ] && exit 0\n"
    "if [ -n \"$pid\" ]; then\n"
    "  kill -TERM \"$pid\" 2>/dev/null\n"
    "  i=0\n"
    "  while [ $i -lt 50 ] && kill -0 \"$pid\" 2>/dev/null &&\n"
    "        [ \"$(cut -d' ' -f3 /proc/$pid/stat 2>/dev/null)\" != Z ]; do sleep 0.2; i=$((i+1)); done\n"
    "  kill -KILL \"$pid\" 2>/dev/null\n"
    "fi\n"
    "rm -rf -- \"$1\"\n";

void writeLine(int fd, const std::string& line) {
    const std::string text = line + '\n';
    std::size_t at = 0;
    while (at < text.size()) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        at += static_cast<std::size_t>(n);
    }
}

}  // namespace

PreviewGuard::PreviewGuard(const QString& drive) {
    stopping = 0;
    runner = 0;
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_CLOEXEC) == 0) {
        const std::string path = drive.toStdString();
        const pid_t pid = ::fork();
        if (pid == 0) {
            // A session of its own: Ctrl+C and the terminal's hang-up never
            // reach it.
            ::setsid();
            ::signal(SIGINT, SIG_IGN);
            ::signal(SIGHUP, SIG_IGN);
            ::dup2(ends[0], 0);
            const int null = ::open("/dev/null", O_WRONLY);
            if (null >= 0) {
                ::dup2(null, 1);
                ::dup2(null, 2);
            }
            ::syscall(SYS_close_range, 3U, ~0U, 0U);
            ::execl("/bin/sh", "sh", "-c", kWatcher, "kvarelon-preview-watcher", path.c_str(),
                    static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(ends[0]);
        if (pid > 0) {
            watcher_ = pid;
            pipe_ = ends[1];
        } else {
            ::close(ends[1]);
        }
    }
    struct sigaction action {};
    action.sa_handler = onStop;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &action, &previous[i]);
}

PreviewGuard::~PreviewGuard() {
    for (int i = 0; i < 3; ++i) ::sigaction(kSignals[i], &previous[i], nullptr);
    runner = 0;
    if (pipe_ >= 0) ::close(pipe_);
    if (watcher_ > 0 && done_) {
        while (::waitpid(watcher_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
}

int PreviewGuard::stopSignal() const { return stopping; }

void PreviewGuard::runnerStarted(pid_t pid) {
    runner = pid;
    if (pipe_ >= 0) writeLine(pipe_, std::to_string(pid));
    sentRunner_ = true;
    // A signal that came while the window started.
    if (stopping != 0 && pid > 0) ::kill(pid, SIGTERM);
}

void PreviewGuard::done() {
    runner = 0;
    done_ = true;
    if (pipe_ >= 0) {
        if (!sentRunner_) writeLine(pipe_, "");  // no window ever started
        writeLine(pipe_, "done");
        ::close(pipe_);
        pipe_ = -1;
    }
    if (watcher_ > 0) {
        while (::waitpid(watcher_, nullptr, 0) < 0 && errno == EINTR) {
        }
        watcher_ = -1;
    }
}

void PreviewGuard::endBySignal() const {
    const int number = stopping != 0 ? static_cast<int>(stopping) : SIGTERM;
    ::signal(number, SIG_DFL);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, number);
    ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
    ::raise(number);
    ::_exit(128 + number);
}

void PreviewGuard::DieWithParent(pid_t parent) {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent) ::_exit(1);
}

}  // namespace kv::author
