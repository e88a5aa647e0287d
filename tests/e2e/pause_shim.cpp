// A write shim for the end-to-end tests, loaded with LD_PRELOAD: it stops the
// program in the middle of writing one chosen file, so that a kill lands
// exactly there.
//
//   KV_PAUSE_SUFFIX   the end of the file's name (".CSV.new")
//   KV_PAUSE_AT       "write": after half of the first write to that file;
//                     "rename": when the file is about to be renamed into place
//   KV_PAUSE_MARKER   a file made when the program has stopped there
//
// Once stopped, the calling thread waits for ever: the test kills the process.
//
// It also makes a disk slow for one kind of file, without stopping:
//
//   KV_SLOW_MS           how long each slowed call waits, in milliseconds
//   KV_SLOW_OPEN_SUFFIX  opens of files whose name ends so wait first
//   KV_SLOW_SYNC_SUFFIX  syncs of files whose name ends so wait first

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdarg>
#include <ctime>

#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

namespace {

bool EndsWith(const std::string& text, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    return n > 0 && text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

bool PauseAt(const char* where) {
    const char* at = std::getenv("KV_PAUSE_AT");
    return at != nullptr && std::strcmp(at, where) == 0 && std::getenv("KV_PAUSE_SUFFIX") != nullptr;
}

[[noreturn]] void StopHere() {
    if (const char* marker = std::getenv("KV_PAUSE_MARKER")) {
        const int fd = ::open(marker, O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd >= 0) ::close(fd);
    }
    for (;;) ::pause();
}

std::string PathOf(int fd) {
    char link[64];
    char target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<std::size_t>(n)) : std::string();
}

void SlowDown(const std::string& path, const char* which) {
    const char* suffix = std::getenv(which);
    const char* ms = std::getenv("KV_SLOW_MS");
    if (suffix == nullptr || ms == nullptr || !EndsWith(path, suffix)) return;
    const long wait = std::atol(ms);
    timespec pause{wait / 1000, (wait % 1000) * 1000000L};
    while (::nanosleep(&pause, &pause) != 0) {
    }
}

template <typename Open>
int OpenSlowly(const char* symbol, int dir, const char* path, int flags, va_list args) {
    mode_t mode = 0;
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) mode = static_cast<mode_t>(va_arg(args, int));
    SlowDown(path != nullptr ? path : "", "KV_SLOW_OPEN_SUFFIX");
    static const auto real = reinterpret_cast<Open>(::dlsym(RTLD_NEXT, symbol));
    if constexpr (std::is_same_v<Open, int (*)(int, const char*, int, ...)>) {
        return real(dir, path, flags, mode);
    } else {
        return real(path, flags, mode);
    }
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int fd = OpenSlowly<int (*)(const char*, int, ...)>("open", AT_FDCWD, path, flags, args);
    va_end(args);
    return fd;
}

extern "C" int open64(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int fd = OpenSlowly<int (*)(const char*, int, ...)>("open64", AT_FDCWD, path, flags, args);
    va_end(args);
    return fd;
}

extern "C" int openat(int dir, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const int fd = OpenSlowly<int (*)(int, const char*, int, ...)>("openat", dir, path, flags, args);
    va_end(args);
    return fd;
}

extern "C" int fdatasync(int fd) {
    using Sync = int (*)(int);
    static const auto real = reinterpret_cast<Sync>(::dlsym(RTLD_NEXT, "fdatasync"));
    SlowDown(PathOf(fd), "KV_SLOW_SYNC_SUFFIX");
    return real(fd);
}

extern "C" int fsync(int fd) {
    using Sync = int (*)(int);
    static const auto real = reinterpret_cast<Sync>(::dlsym(RTLD_NEXT, "fsync"));
    SlowDown(PathOf(fd), "KV_SLOW_SYNC_SUFFIX");
    return real(fd);
}

extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
    using Write = ssize_t (*)(int, const void*, size_t);
    static const auto real = reinterpret_cast<Write>(::dlsym(RTLD_NEXT, "write"));
    if (PauseAt("write") && count > 1 && EndsWith(PathOf(fd), std::getenv("KV_PAUSE_SUFFIX"))) {
        (void)real(fd, buffer, count / 2);
        ::fsync(fd);
        StopHere();
    }
    return real(fd, buffer, count);
}

extern "C" int rename(const char* from, const char* to) {
    using Rename = int (*)(const char*, const char*);
    static const auto real = reinterpret_cast<Rename>(::dlsym(RTLD_NEXT, "rename"));
    if (PauseAt("rename") && EndsWith(from, std::getenv("KV_PAUSE_SUFFIX"))) StopHere();
    return real(from, to);
}
