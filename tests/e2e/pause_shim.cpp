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

#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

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

}  // namespace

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
