/*
 * Writes an output through a temporary file beside its target and opens input files by their name
 * in a folder. A write goes from placeOf through OpenFolder and checkTarget to the temporary file,
 * then to commit, which checks the target again before renaming. A read goes from OpenInFolder,
 * which hands over a descriptor with its identity and size, to ReadOpened. Names are resolved
 * against a folder descriptor held open, and device plus inode tell whether a name still means the
 * file seen earlier. These steps leave the reason for a failure in `why`.
 */
#include "common/safe_files.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/language.h"

namespace kv::toolfiles {

namespace fs = std::filesystem;

namespace {

using tools::Say;

// The reasons' recurring openings, in the teacher's language.
std::string cannotBeWritten() { return Say("не може да се запише: ", "cannot be written: "); }
std::string cannotBeRead() { return Say("не може да се прочете: ", "cannot be read: "); }
std::string replacedNothing() { return Say("; нищо не е заменено", "; nothing was replaced"); }

// KindOf in the teacher's language.
std::string kindInWords(mode_t mode) {
    if (S_ISDIR(mode)) return Say("папка", "a folder");
    if (S_ISCHR(mode)) return Say("устройство (символно устройство)", "a device (a character device)");
    if (S_ISBLK(mode)) return Say("устройство (блоково устройство)", "a device (a block device)");
    if (S_ISFIFO(mode)) return Say("канал (pipe)", "a pipe");
    if (S_ISSOCK(mode)) return Say("сокет", "a socket");
    if (S_ISLNK(mode)) return Say("символна връзка", "a symbolic link");
    if (S_ISREG(mode)) return Say("файл", "a file");
    return Say("нещо различно от файл", "something other than a file");
}

// An inode number is unique only within its file system, so the device is kept with it.
FileId idOf(const struct stat& st) {
    return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

// The target of a link, for a sentence.
std::string linkTarget(int folder, const std::string& name) {
    // readlinkat adds no terminating zero, so the string is built from the returned length. An
    // error gives an empty target, and one longer than 4095 bytes is cut.
    char buffer[4096];
    const ssize_t n = ::readlinkat(folder, name.c_str(), buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : std::string();
}

// A kind that is not a regular file, as the sentence after the file's name.
std::string notAFile(const struct stat& st, int folder, const std::string& name) {
    // A link shows up here only if `st` came from a call that does not follow links, as in
    // checkTarget.
    if (S_ISLNK(st.st_mode)) {
        const std::string target = linkTarget(folder, name);
        return Say("е символна връзка", "is a symbolic link") +
               (target.empty() ? std::string() : Say(" към ", " to ") + target) +
               Say("; посочете самия файл (връзките не се следват)", "; name the file itself (a link is not followed)");
    }
    return Say("е ", "is ") + kindInWords(st.st_mode) + Say(", а не файл", ", not a file");
}

long openBeneath(int folder, const std::string& name, std::uint64_t flags) {
    struct open_how how {};
    // openat2 refuses flags that mean nothing with O_PATH.
    how.flags = flags | O_CLOEXEC | ((flags & O_PATH) != 0 ? 0 : O_NOCTTY);
    // RESOLVE_BENEATH follows links while they stay below `folder` and fails with EXDEV when one
    // leads out; OpenInFolder words its refusal by that code. An absolute link counts as leading
    // out, wherever it points. RESOLVE_NO_MAGICLINKS refuses links such as those in /proc/self/fd.
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long fd = 0;
    do {
        fd = ::syscall(SYS_openat2, folder, name.c_str(), &how, sizeof how);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// openat2 is missing (before Linux 5.6) or forbidden (a sandbox): links are
// then refused outright.
bool noOpenat2(int error) { return error == ENOSYS || error == EPERM || error == E2BIG; }

// In the fallback O_NOFOLLOW covers only the last component of a path, so the name must hold no
// slash, which OpenInFolder ensures. Together with O_PATH it opens the link itself instead of
// failing, and the kind check in OpenInFolder then refuses it.
int openFollowingInside(int folder, const std::string& name, std::uint64_t flags) {
    const long fd = openBeneath(folder, name, flags);
    if (fd >= 0 || !noOpenat2(errno)) return static_cast<int>(fd);
    return ::openat(folder, name.c_str(),
                    static_cast<int>(flags) | O_NOFOLLOW | O_CLOEXEC | ((flags & O_PATH) != 0 ? 0 : O_NOCTTY));
}

std::string randomDigits() {
    unsigned char bytes[6] = {};
    if (::getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof bytes)) {
        // Only its uniqueness matters, and O_EXCL tries again.
        const auto now = static_cast<unsigned long>(::getpid()) ^ static_cast<unsigned long>(clock());
        std::memcpy(bytes, &now, std::min(sizeof bytes, sizeof now));
    }
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string s;
    for (const unsigned char b : bytes) {
        // High half first: the byte 0xa7 gives "a7", so six bytes give twelve digits.
        s += kDigits[b >> 4];
        s += kDigits[b & 15];
    }
    return s;
}

// One write may take only a part: if 60 of 100 bytes are accepted, the next round offers the other
// 40. After a failure the bytes already written stay in the file.
bool writeAll(int fd, std::string_view bytes, std::string& why) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        // Zero bytes taken is reported as a full disk; counting it as progress would offer the
        // same bytes forever.
        if (n <= 0) {
            why = cannotBeWritten() + SystemReason(n < 0 ? errno : ENOSPC);
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The name and the folder of an output path.
struct Place {
    fs::path folder;
    std::string name;
};

// Splits "out/a.bin" into "out" and "a.bin"; a bare "a.bin" gets the folder ".". A path such as
// "out/" has an empty filename and is refused, because the rename needs a name to land on.
std::optional<Place> placeOf(const fs::path& path, std::string& why) {
    const fs::path name = path.filename();
    if (name.empty() || name == "." || name == "..") {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            why = Say("е папка, а не файл", "is a folder, not a file");
        } else {
            why = Say("не е име на файл", "does not name a file");
        }
        return std::nullopt;
    }
    return Place{path.has_parent_path() ? path.parent_path() : fs::path("."), name.string()};
}

// The target as it is now, checked; its identity when it exists.
bool checkTarget(int folder, const std::string& name, const std::vector<InputFile>& inputs,
                 std::optional<FileId>& existing, std::string& why) {
    struct stat st {};
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // A missing target is accepted and leaves `existing` empty, which is how commit knows that
        // the name was free.
        if (errno == ENOENT) {
            existing.reset();
            return true;
        }
        why = cannotBeWritten() + SystemReason(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        why = notAFile(st, folder, name);
        return false;
    }
    const FileId id = idOf(st);
    // Compared by identity and not by path, so another spelling of the path or a hard link to an
    // input is caught too.
    for (const InputFile& input : inputs) {
        if (input.id == id) {
            why = Say("е ", "is ") + input.what +
                  Say(", а изходът никога не заменя файл, от който е направен",
                      ", and an output never replaces a file it is made from");
            return false;
        }
    }
    // Root may write any file; a file nobody may write is read-only for it
    // too.
    if ((st.st_mode & 0222) == 0 || ::faccessat(folder, name.c_str(), W_OK, AT_EACCESS) != 0) {
        // Mode 0444 shares no bit with 0222 and lands here even for root, whose access test could
        // pass. AT_EACCESS asks for the effective user rather than the real one.
        why = Say("е само за четене; не се заменя", "is read-only; it is not replaced");
        return false;
    }
    existing = id;
    return true;
}

}  // namespace

// release leaves `other` at -1, so the number has one owner and is closed once. Without the self
// test, moving an object onto itself would keep a number that was just closed.
Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.release();
    }
    return *this;
}

Descriptor::~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
}

// The system's words are English in the tools (they set no locale); in
// Bulgarian the reasons a teacher meets are said in Bulgarian, any other with
// the system's words and its number.
std::string SystemReason(int error) {
    if (!kv::tools::Bulgarian()) return std::strerror(error);
    switch (error) {
        case EACCES: return "няма разрешение за това";
        case EPERM: return "действието не е разрешено";
        case ENOENT: return "няма такъв файл или папка";
        case ENOSPC: return "на диска няма свободно място";
        case EDQUOT: return "квотата на диска е изчерпана";
        case EROFS: return "файловата система е само за четене";
        case EEXIST: return "вече съществува";
        case ENOTDIR: return "част от пътя не е папка";
        case EISDIR: return "е папка";
        case EIO: return "грешка на диска при четене или запис";
        case ELOOP: return "твърде много символни връзки";
        case ENAMETOOLONG: return "името е твърде дълго";
        case EBUSY: return "заето е";
        case EXDEV: return "е на друга файлова система";
        case ENOTEMPTY: return "папката не е празна";
        case EMFILE:
        case ENFILE: return "отворени са твърде много файлове";
        default: return std::string(std::strerror(error)) + " (системна грешка " + std::to_string(error) + ")";
    }
}

std::string RandomSuffix() { return randomDigits(); }

// Any failure of stat gives nothing, a folder that may not be searched as well as a missing file.
std::optional<FileId> IdentityOf(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    return idOf(st);
}

std::string KindOf(mode_t mode) { return kindInWords(mode); }

std::optional<Descriptor> OpenFolder(const fs::path& folder, std::string& why) {
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) return Descriptor(fd);
    // Kept because the second open overwrites errno, and the first failure is the one reported.
    const int error = errno;
    // A folder that may be searched but not listed is still one.
    const int path = ::open(folder.empty() ? "." : folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    // An O_PATH descriptor cannot list the folder, but openat and fstatat accept it as the
    // starting point for a name.
    if (path >= 0) return Descriptor(path);
    why = error == ENOTDIR ? Say("не е папка", "is not a folder")
                           : Say("не може да се отвори: ", "cannot be opened: ") + SystemReason(error);
    return std::nullopt;
}

// Opens the name twice, first with O_PATH to learn its kind and then for reading, and succeeds
// only if both descriptors mean the same regular file.
std::optional<OpenedFile> OpenInFolder(int folder, const std::string& name, std::string& why) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos) {
        why = Say("не е име на файл в папката", "is not a name of a file in the folder");
        return std::nullopt;
    }
    // First without opening, so that a device or a pipe is never opened.
    Descriptor path(openFollowingInside(folder, name, O_PATH));
    if (!path.valid()) {
        // Saved first, since the fstatat and readlinkat calls below may overwrite errno.
        const int error = errno;
        struct stat st {};
        const bool isLink =
            ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
        if (isLink) {
            const std::string target = linkTarget(folder, name);
            if (error == EXDEV) {
                why = Say("е връзка към ", "is a link to ") + target +
                      Say(", извън папката; сложете там самия файл", ", outside the folder; put the file itself there");
            } else if (error == ENOENT) {
                why = Say("е връзка към ", "is a link to ") + target + Say(", но там няма нищо", ", which does not exist");
            } else {
                why = Say("е връзка към ", "is a link to ") + target +
                      Say(", която не се следва; сложете там самия файл",
                          ", which is not followed; put the file itself there");
            }
        } else {
            why = cannotBeRead() + SystemReason(error);
        }
        return std::nullopt;
    }
    struct stat st {};
    if (::fstat(path.get(), &st) != 0) {
        why = cannotBeRead() + SystemReason(errno);
        return std::nullopt;
    }
    // A link can reach this test too: without openat2 the O_PATH open yields the link itself.
    if (!S_ISREG(st.st_mode)) {
        why = Say("е ", "is ") + kindInWords(st.st_mode) + Say(", а не файл", ", not a file");
        return std::nullopt;
    }
    // O_NONBLOCK matters if a pipe took the name since the first look: the open then returns at
    // once instead of waiting for a writer. The flag is taken off again once the file has proved
    // regular.
    Descriptor file(openFollowingInside(folder, name, O_RDONLY | O_NONBLOCK));
    struct stat again {};
    if (!file.valid() || ::fstat(file.get(), &again) != 0) {
        why = cannotBeRead() + SystemReason(errno);
        return std::nullopt;
    }
    // `path` is still open, so its inode cannot be freed and its number given to another file;
    // equal ids therefore mean the same file.
    if (!S_ISREG(again.st_mode) || idOf(again) != idOf(st)) {
        why = Say("се промени, докато се отваряше", "changed while it was opened");
        return std::nullopt;
    }
    ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
    return OpenedFile{std::move(file), idOf(again), static_cast<std::uintmax_t>(again.st_size)};
}

// Reads from the descriptor's current position to the limit or the end of the file, so a result
// shorter than the limit is no error. With a limit of 100000 and a full first read, the calls ask
// for 65536 and then 34464 bytes. A limit of 0 gives an empty string without reading.
std::optional<std::string> ReadOpened(int fd, std::uintmax_t limit, std::string& why) {
    std::string bytes;
    char buffer[65536];
    while (bytes.size() < limit) {
        const auto want = static_cast<std::size_t>(std::min<std::uintmax_t>(sizeof buffer, limit - bytes.size()));
        const ssize_t n = ::read(fd, buffer, want);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            why = cannotBeRead() + SystemReason(errno);
            return std::nullopt;
        }
        if (n == 0) break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    return bytes;
}

// Adds the four signals to the calling thread's mask and keeps the mask as it was. Restoring that
// mask, instead of unblocking the four, leaves a signal blocked if the caller had blocked it
// before. The object must end on the thread that made it.
HeldSignals::HeldSignals() {
    sigset_t held;
    sigemptyset(&held);
    for (const int number : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&held, number);
    pthread_sigmask(SIG_BLOCK, &held, &saved_);
}

HeldSignals::~HeldSignals() { pthread_sigmask(SIG_SETMASK, &saved_, nullptr); }

// Creates and remembers nothing, so the answer holds for this moment only; Create and commit run
// the same check again.
std::optional<std::string> RefusedOutput(const fs::path& path, const std::vector<InputFile>& inputs) {
    std::string why;
    const auto place = placeOf(path, why);
    if (!place) return why;
    const auto folder = OpenFolder(place->folder, why);
    if (!folder) return Say("не може да се запише: папката му ", "cannot be written: its folder ") + place->folder.string() + " " + why;
    std::optional<FileId> existing;
    if (!checkTarget(folder->get(), place->name, inputs, existing, why)) return why;
    return std::nullopt;
}

// Gives an object only once its temporary file exists. On an earlier return `temporary_` is still
// empty, so the destructor removes nothing.
std::unique_ptr<OutputFile> OutputFile::Create(const fs::path& target, const std::vector<InputFile>& inputs,
                                               std::string& why) {
    const auto place = placeOf(target, why);
    if (!place) return nullptr;
    auto folder = OpenFolder(place->folder, why);
    if (!folder) {
        why = Say("не може да се запише: папката му ", "cannot be written: its folder ") + place->folder.string() + " " + why;
        return nullptr;
    }
    // make_unique cannot reach the private constructor.
    std::unique_ptr<OutputFile> out(new OutputFile());
    out->inputs_ = inputs;
    // Records in `replaced_` which file the name means now, or nothing for a new name; commit
    // compares against it.
    if (!checkTarget(folder->get(), place->name, inputs, out->replaced_, why)) return nullptr;
    out->folder_ = std::move(*folder);
    out->name_ = place->name;
    // A hidden name beside the target, never one that exists: O_EXCL, and
    // O_NOFOLLOW for a link planted under that name.
    const std::string stem = "." + place->name.substr(0, 200) + ".";
    for (int attempt = 0; attempt < 100; ++attempt) {
        // For "report.bin" this gives a name like ".report.bin.3fa91c0be27d.part", and at most 219
        // bytes however long the target's name is. Lying in the target's own folder, the file can
        // be renamed over it without crossing file systems.
        const std::string temporary = stem + RandomSuffix() + ".part";
        const int fd = ::openat(out->folder_.get(), temporary.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd >= 0) {
            out->file_ = Descriptor(fd);
            out->temporary_ = temporary;
            return out;
        }
        // A taken name is the one failure that a new suffix can cure.
        if (errno != EEXIST) {
            why = cannotBeWritten() + SystemReason(errno);
            return nullptr;
        }
    }
    why = Say("не може да се запише: до него няма свободно временно име",
              "cannot be written: no free temporary name beside it");
    return nullptr;
}

OutputFile::~OutputFile() {
    if (!committed_ && !temporary_.empty()) ::unlinkat(folder_.get(), temporary_.c_str(), 0);
}

// May be called several times; each call continues where the last one stopped.
bool OutputFile::write(std::string_view bytes, std::string& why) { return writeAll(file_.get(), bytes, why); }

// Finishes the temporary file, checks the target again, then renames: RENAME_NOREPLACE for a new
// name, RENAME_EXCHANGE for an existing file. Once the descriptor has been given up for closing, a
// second call cannot succeed, so a retry has to start again from Create.
bool OutputFile::commit(mode_t mode, std::string& why) {
    // Both come before the rename: the file gets its final mode while it still has the temporary
    // name, and its data reach the disk before the target's name points to them. Unlike the mode
    // given to openat, this one is not narrowed by the umask.
    if (::fchmod(file_.get(), mode) != 0 || ::fsync(file_.get()) != 0) {
        why = cannotBeWritten() + SystemReason(errno);
        return false;
    }
    // Released before closing, so that after a close that reports an error the destructor does not
    // close the same number again.
    if (::close(file_.release()) != 0) {
        why = cannotBeWritten() + SystemReason(errno);
        return false;
    }
    // What lies under the name now must still be what was checked.
    std::optional<FileId> now;
    if (!checkTarget(folder_.get(), name_, inputs_, now, why)) return false;
    // Two empty optionals are equal, so a name that is still free passes. A file that appeared,
    // vanished or gave way to another inode makes them differ.
    if (now != replaced_) {
        why = Say("се промени, докато се записваше", "changed while it was written") + replacedNothing();
        return false;
    }
    const int folder = folder_.get();
    if (!replaced_) {
        // Never over something that appeared meanwhile.
        if (::renameat2(folder, temporary_.c_str(), folder, name_.c_str(), RENAME_NOREPLACE) == 0) {
            committed_ = true;
        } else if (errno != EINVAL && errno != ENOSYS) {
            why = errno == EEXIST ? Say("се появи, докато се записваше", "appeared while it was written") + replacedNothing()
                                  : cannotBeWritten() + SystemReason(errno);
            return false;
        }
    } else if (::renameat2(folder, temporary_.c_str(), folder, name_.c_str(), RENAME_EXCHANGE) == 0) {
        // The old file now has the temporary name: it must be the one
        // checked, or it goes back.
        struct stat old {};
        // The exchange moves whatever bears the name at that instant, so a file swapped in after
        // the check above is noticed only here, while it still exists under the temporary name.
        if (::fstatat(folder, temporary_.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(old.st_mode) ||
            idOf(old) != *replaced_) {
            ::renameat2(folder, temporary_.c_str(), folder, name_.c_str(), RENAME_EXCHANGE);
            why = Say("се промени, докато се записваше", "changed while it was written") + replacedNothing();
            return false;
        }
        ::unlinkat(folder, temporary_.c_str(), 0);
        committed_ = true;
    } else if (errno != EINVAL && errno != ENOSYS) {
        why = cannotBeWritten() + SystemReason(errno);
        return false;
    }
    // A file system without renameat2's flags: the plain rename, right after
    // the check above.
    if (!committed_) {
        // Reached only when renameat2 answered EINVAL or ENOSYS, for a new name as well as a
        // replaced one. Unlike the calls above, this rename replaces whatever bears the name.
        if (::renameat(folder, temporary_.c_str(), folder, name_.c_str()) != 0) {
            why = cannotBeWritten() + SystemReason(errno);
            return false;
        }
        committed_ = true;
    }
    ::fsync(folder);
    // The folder's fsync is for the rename itself, not the data. Its result does not change the
    // answer, because the output already stands under its name.
    return true;
}

bool WriteOutput(const fs::path& target, std::string_view bytes, mode_t mode,
                 const std::vector<InputFile>& inputs, std::string& why) {
    // Declared before `out` and so destroyed after it: the signals are still held while the
    // temporary file of a failed output is removed.
    const HeldSignals held;
    auto out = OutputFile::Create(target, inputs, why);
    // A null `out` ends the chain, and a failed write keeps commit from running, so a partly
    // written file is not renamed over the target.
    return out && out->write(bytes, why) && out->commit(mode, why);
}

}  // namespace kv::toolfiles
