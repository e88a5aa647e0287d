#pragma once
// The preview's temporary drive and its window end with the tool, however
// the tool ends:
//
// - Ctrl+C, SIGTERM or SIGHUP: the tool asks the window to end (SIGTERM),
//   waits for it, removes the drive and then ends by that signal.
// - The tool killed outright (SIGKILL) or crashing: the window gets SIGTERM
//   from the kernel (PR_SET_PDEATHSIG), and a small watcher started with the
//   drive, in a session of its own, sees the tool's end (its pipe closes),
//   waits for the window to be gone and removes the drive.
//
// So nothing of a preview is left in TMPDIR and no window runs on without
// its tool.

#include <sys/types.h>

#include <QString>

namespace kv::author {

class PreviewGuard {
public:
    // Starts the watcher of `drive` and takes SIGINT, SIGTERM and SIGHUP.
    explicit PreviewGuard(const QString& drive);
    // Gives the signals back. Without done() the watcher removes the drive
    // once the tool has ended.
    ~PreviewGuard();
    PreviewGuard(const PreviewGuard&) = delete;
    PreviewGuard& operator=(const PreviewGuard&) = delete;

    // The signal that asked the tool to stop, or 0.
    [[nodiscard]] int stopSignal() const;
    // The window's process: it is asked to end when a signal comes.
    void runnerStarted(pid_t pid);
    // The drive is removed: the watcher ends without touching anything.
    void done();
    // Ends the tool by the signal that asked it to stop.
    [[noreturn]] void endBySignal() const;

    // In the window's process, before it starts: it ends when the tool
    // ends (PR_SET_PDEATHSIG), and at once if the tool is gone already.
    static void DieWithParent(pid_t parent);

private:
    int pipe_ = -1;      // the write end; the watcher reads until it closes
    pid_t watcher_ = -1;
    bool sentRunner_ = false;
    bool done_ = false;
};

}  // namespace kv::author
