#pragma once
// How the author's tools touch a teacher's files so that nothing she has is
// destroyed and nothing outside her folder is read:
//
// - An output is written to a new file beside it, created with O_EXCL and
//   O_NOFOLLOW, and renamed over the name given only when it is whole. The
//   name given must be new or a regular file the tool may replace: never a
//   device, a pipe, a socket, a folder, a link, a read-only file, or one of
//   the files the tool reads.
// - A file of a folder is read by its name in that folder, never through a
//   link that leads out of it, and only when it is a regular file.
// - While an output is put in place, Ctrl+C and SIGTERM wait (HeldSignals),
//   so that they never leave half of it.
//
// Every sentence this file gives (`why`) follows the file's name: "<name>
// is a device, not a file".

#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kv::toolfiles {

struct FileId {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    friend bool operator==(const FileId&, const FileId&) = default;
};

// A file the tool reads, which an output may never replace.
struct InputFile {
    FileId id;
    std::string what;  // "the test's own test.toml", "the runner the test is appended to"
};

// The file `path` names, links followed, when it exists.
std::optional<FileId> IdentityOf(const std::filesystem::path& path);

// "a folder", "a device (a character device)", "a pipe", ... for a file's mode, in the teacher's language.
std::string KindOf(mode_t mode);

// A file descriptor that closes itself.
class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.release()) {}
    Descriptor& operator=(Descriptor&& other) noexcept;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor();
    [[nodiscard]] int get() const { return fd_; }
    [[nodiscard]] bool valid() const { return fd_ >= 0; }
    int release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

// A folder opened once, so that each of its files is reached by its name in
// it and no later change of the path leads elsewhere.
std::optional<Descriptor> OpenFolder(const std::filesystem::path& folder, std::string& why);

struct OpenedFile {
    Descriptor fd;
    FileId id;
    std::uintmax_t size = 0;
};

// Opens `name` in the folder `folder` for reading. A link is followed only
// while it stays inside the folder; one that leads out of it, a folder, a
// device, a pipe or a socket is refused with the reason.
std::optional<OpenedFile> OpenInFolder(int folder, const std::string& name, std::string& why);

// Reads at most `limit` bytes from an open file; nothing, with the system's
// reason, when reading fails.
std::optional<std::string> ReadOpened(int fd, std::uintmax_t limit, std::string& why);

// Blocks SIGINT, SIGTERM, SIGHUP and SIGQUIT while it lives; a signal that
// came meanwhile is delivered when it ends.
class HeldSignals {
public:
    HeldSignals();
    ~HeldSignals();
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    sigset_t saved_{};
};

// Why `path` may not be written as an output, or nothing when it may: it
// must be new, or a regular file this user may write that is none of
// `inputs`.
std::optional<std::string> RefusedOutput(const std::filesystem::path& path,
                                         const std::vector<InputFile>& inputs);

// A file written under a temporary name in the folder of its target and
// renamed over the target only when it is whole.
class OutputFile {
public:
    // Checks the target (RefusedOutput) and creates the temporary file.
    static std::unique_ptr<OutputFile> Create(const std::filesystem::path& target,
                                              const std::vector<InputFile>& inputs, std::string& why);
    ~OutputFile();  // removes the temporary file unless it was committed
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool write(std::string_view bytes, std::string& why);
    // Gives the file `mode`, writes it to the disk and puts it in the
    // target's place in one step; the target is checked again first.
    bool commit(mode_t mode, std::string& why);

private:
    OutputFile() = default;

    Descriptor folder_;
    Descriptor file_;
    std::string name_;
    std::string temporary_;
    std::optional<FileId> replaced_;  // the regular file the output replaces
    std::vector<InputFile> inputs_;
    bool committed_ = false;
};

// Writes `bytes` to `target` through an OutputFile, signals held.
bool WriteOutput(const std::filesystem::path& target, std::string_view bytes, mode_t mode,
                 const std::vector<InputFile>& inputs, std::string& why);

// Twelve random hexadecimal digits, for a temporary name.
std::string RandomSuffix();

// The system's reason for errno `error`, as a phrase.
std::string SystemReason(int error);

}  // namespace kv::toolfiles
