/*
 * Writes a test folder so that the target name gets the complete new folder or, on failure, keeps
 * what it had. The new folder is filled under a hidden name beside the target: first the test's
 * files, then whatever else the old folder holds, and at the end it is renamed into place and the
 * old one removed. Work goes through open directory descriptors and names relative to them, so a
 * path renamed meanwhile does not lead it elsewhere. The order matters: contents are flushed to
 * disk before the rename, and the old folder is deleted only after it.
 */
#include "write_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <set>

#include "common/language.h"
#include "common/safe_files.h"

namespace kv::authorimport {

namespace fs = std::filesystem;
namespace tf = kv::toolfiles;

namespace {

using kv::tools::Say;

std::string reason(int error) { return tf::SystemReason(error); }

// The reasons' recurring openings, in the teacher's language.
std::string cannotBeWritten() { return Say("не може да се запише: ", "cannot be written: "); }
std::string cannotBeRead() { return Say("не може да се прочете: ", "cannot be read: "); }
std::string cannotBeMade() { return Say("не може да се създаде: ", "cannot be made: "); }
std::string cannotBeReplaced() { return Say("не може да се замени: ", "cannot be replaced: "); }
std::string cannotBeCarried() {
    return Say("не може да се пренесе в новата папка: ", "cannot be carried over into the new folder: ");
}
std::string appeared() { return Say("се появи, докато тестът се записваше", "appeared while the test was written"); }

// The effective user counts, since that is what the kernel checks when a file is given to another
// owner.
bool isRoot() { return ::geteuid() == 0; }

// The entries of an open folder, "." and ".." left out.
std::optional<std::vector<std::string>> entries(int folder) {
    // Opens the folder anew instead of using the caller's descriptor: closedir() closes what
    // fdopendir() was given, and the new one has a reading position of its own.
    const int copy = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (copy < 0) return std::nullopt;
    DIR* dir = ::fdopendir(copy);
    if (dir == nullptr) {
        ::close(copy);
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name != "." && name != "..") names.push_back(name);
    }
    ::closedir(dir);
    return names;
}

// Removes `name` in `parent` with everything in it, never following a link.
bool removeTree(int parent, const std::string& name) {
    // O_NOFOLLOW together with O_DIRECTORY makes the open fail for links and plain files, which
    // are then unlinked themselves. A name already gone counts as removed.
    const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return ::unlinkat(parent, name.c_str(), 0) == 0 || errno == ENOENT;
    const tf::Descriptor folder(fd);
    bool ok = true;
    // The names are collected before anything is deleted, so the listing is not disturbed. A
    // folder that cannot be listed counts as empty here, and the final removal then fails if it
    // was not.
    for (const std::string& entry : entries(folder.get()).value_or(std::vector<std::string>{})) {
        struct stat st {};
        if (::fstatat(folder.get(), entry.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)) {
            // The call stands before `&& ok` so that it still runs after an earlier failure; as
            // much as possible is removed and the failure is still reported.
            ok = removeTree(folder.get(), entry) && ok;
        } else {
            ok = (::unlinkat(folder.get(), entry.c_str(), 0) == 0 || errno == ENOENT) && ok;
        }
    }
    return (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) == 0 || errno == ENOENT) && ok;
}

bool writeAll(int fd, std::string_view bytes, std::string& why) {
    // write() may take only part: of 10000 bytes it may accept 4096, and the next round goes on
    // with the remaining 5904. An interrupted call is repeated.
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write that accepts nothing sets no errno, so it is reported as a full disk; trying
            // again could loop forever.
            why = cannotBeWritten() + reason(n < 0 ? errno : ENOSPC);
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// A new file in the new folder: created here and now (O_EXCL), never
// through a link (O_NOFOLLOW), and on the disk before the folder moves.
bool writeNew(int folder, const std::string& name, std::string_view bytes, mode_t mode, std::string& why) {
    const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) {
        why = cannotBeWritten() + reason(errno);
        return false;
    }
    tf::Descriptor file(fd);
    if (!writeAll(file.get(), bytes, why)) return false;
    // Closed by hand because close() can report a write error that a destructor would swallow.
    // release() gives up ownership first, so the descriptor is not closed twice; if fsync fails,
    // the destructor closes it.
    if (::fsync(file.get()) != 0 || ::close(file.release()) != 0) {
        why = cannotBeWritten() + reason(errno);
        return false;
    }
    return true;
}

// A copy where a hard link cannot be made (another file system, a file of
// another user under protected hard links).
bool copyFile(int from, int to, const std::string& name, const struct stat& st, std::string& why) {
    // The file is read whole into memory and written through writeNew, so the copy is on the disk
    // before this returns.
    std::string readWhy;
    const auto source = tf::OpenInFolder(from, name, readWhy);
    const auto bytes = source ? tf::ReadOpened(source->fd.get(), source->size, readWhy) : std::nullopt;
    if (!bytes) {
        why = readWhy;
        return false;
    }
    return writeNew(to, name, *bytes, st.st_mode & 07777, why);
}

void keepOwner(int folder, const std::string& name, const struct stat& st) {
    // Does nothing for an ordinary user, whose new files are already their own. A failure is
    // ignored: the content is there, only the owner differs. A link is changed itself, not its
    // target.
    if (isRoot()) (void)::fchownat(folder, name.c_str(), st.st_uid, st.st_gid, AT_SYMLINK_NOFOLLOW);
}

// Carries every entry of `from` but those in `skip` into `to`. On failure
// `what` names the entry (below `from`).
bool carryOver(int from, int to, const std::set<std::string>& skip, std::string& what, std::string& why) {
    const auto names = entries(from);
    if (!names) {
        why = cannotBeRead() + reason(errno);
        return false;
    }
    for (const std::string& name : *names) {
        if (skip.count(name) != 0) continue;
        // Set before the first step that can fail, so the caller can name the entry in its
        // message.
        what = name;
        struct stat st {};
        if (::fstatat(from, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
            why = cannotBeRead() + reason(errno);
            return false;
        }
        if (S_ISREG(st.st_mode)) {
            // A hard link copies no data and keeps owner, mode and times, as both folders then
            // name the same file. Removing the old folder later takes away only its name for it.
            if (::linkat(from, name.c_str(), to, name.c_str(), 0) == 0) continue;
            // These errors mean that a link is not possible here, though a copy may be; any other
            // error ends the import.
            if (errno != EXDEV && errno != EPERM && errno != EMLINK && errno != EACCES) {
                why = cannotBeCarried() + reason(errno);
                return false;
            }
            if (!copyFile(from, to, name, st, why)) return false;
            keepOwner(to, name, st);
        } else if (S_ISLNK(st.st_mode)) {
            std::string target(4096, '\0');
            const ssize_t n = ::readlinkat(from, name.c_str(), target.data(), target.size());
            // readlinkat() adds no terminating zero, so the target is cut at the length it
            // returned. The link is made anew with the same text, and a relative target is not
            // adjusted.
            if (n < 0 || ::symlinkat(target.substr(0, static_cast<std::size_t>(n)).c_str(), to, name.c_str()) != 0) {
                why = cannotBeCarried() + reason(errno);
                return false;
            }
            keepOwner(to, name, st);
        } else if (S_ISDIR(st.st_mode)) {
            // Folders cannot be hard-linked, so each is made anew and filled by recursion. Mode
            // 0700 lets it be filled even when the original is read-only; the original's mode is
            // set afterwards.
            const int sub = ::openat(from, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0 || ::mkdirat(to, name.c_str(), 0700) != 0) {
                if (sub >= 0) ::close(sub);
                why = cannotBeCarried() + reason(errno);
                return false;
            }
            const tf::Descriptor fromSub(sub);
            const tf::Descriptor toSub(::openat(to, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            std::string inner;
            // `skip` is empty below the top level: a nested file that shares a name with one of
            // the test's files is still carried over.
            if (!toSub.valid() || !carryOver(fromSub.get(), toSub.get(), {}, inner, why)) {
                if (!toSub.valid()) why = cannotBeCarried() + reason(errno);
                // The path grows on the way out of the recursion: "a.txt" failing inside "notes"
                // is reported as "notes/a.txt".
                what = name + "/" + inner;
                return false;
            }
            ::fchmod(toSub.get(), st.st_mode & 07777);
            keepOwner(to, name, st);
        } else {
            // Pipes, sockets and devices stop the import; leaving them out silently would lose
            // them when the old folder is removed.
            why = Say("е ", "is ") + tf::KindOf(st.st_mode) +
                  Say(", което внасянето не може да пренесе в новата папка; преместете го извън папката",
                      ", which an import cannot carry over into the new folder; move it out of the folder");
            return false;
        }
    }
    return true;
}

std::string withoutTrailingSlash(std::string text) {
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    // A lone "/" is kept; "exams//" becomes "exams".
    return text;
}

}  // namespace

FolderWriteResult WriteTestFolder(const fs::path& out, const std::vector<OutputFile>& files, bool replace) {
    FolderWriteResult r;
    const std::string shown = withoutTrailingSlash(out.string());
    const auto failed = [&r](std::string file, std::string why) {
        r.file = std::move(file);
        r.why = std::move(why);
        return r;
    };
    // Ctrl+C and SIGTERM wait until the folder is whole or gone.
    const tf::HeldSignals held;

    fs::path target = fs::path(shown).lexically_normal();
    // The folder needs a name of its own to be renamed to. "." run inside /srv/exam is resolved to
    // that path, giving the parent /srv and the name "exam".
    if (target.filename() == "." || target.filename() == ".." || target.filename().empty()) {
        std::error_code error;
        target = fs::weakly_canonical(fs::absolute(target), error);
        if (error) return failed(shown, cannotBeRead() + error.message());
    }
    if (!target.has_parent_path() && target.is_absolute()) return failed(shown, Say("е основната папка на системата", "is the root folder"));
    const fs::path parentPath = target.has_parent_path() ? target.parent_path() : fs::path(".");
    const std::string name = target.filename().string();

    std::string why;
    // Stays open to the end: creating, checking, renaming and removing use this one descriptor, so
    // they act in the same directory.
    const auto parent = tf::OpenFolder(parentPath, why);
    if (!parent) return failed(shown, Say("не може да се създаде: папката, в която е, ", "cannot be made: its folder ") +
                                          parentPath.string() + " " + why);

    struct stat old {};
    bool exists = false;
    if (::fstatat(parent->get(), name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0) {
        // Refused because a rename acts on the link itself: the link would be swapped away and the
        // folder it points to would keep the old test.
        if (S_ISLNK(old.st_mode)) {
            char buffer[4096];
            const ssize_t n = ::readlinkat(parent->get(), name.c_str(), buffer, sizeof buffer);
            return failed(shown, Say("е символна връзка", "is a symbolic link") +
                                     (n > 0 ? Say(" към ", " to ") + std::string(buffer, static_cast<std::size_t>(n))
                                            : std::string()) +
                                     Say("; посочете самата папка", "; name the folder itself"));
        }
        if (!S_ISDIR(old.st_mode))
            return failed(shown, Say("е ", "is ") + tf::KindOf(old.st_mode) + Say(", а не папка", ", not a folder"));
        exists = true;
    } else if (errno != ENOENT) {
        return failed(shown, cannotBeRead() + reason(errno));
    }
    tf::Descriptor oldFolder;
    if (exists) {
        oldFolder = tf::Descriptor(
            ::openat(parent->get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!oldFolder.valid()) return failed(shown, cannotBeRead() + reason(errno));
        struct stat source {};
        // Any entry with this name counts, even a broken link. A folder without one is accepted
        // without --force, and its contents are carried over.
        if (!replace && ::fstatat(oldFolder.get(), "test.toml", &source, AT_SYMLINK_NOFOLLOW) == 0) {
            return failed(shown + "/test.toml",
                          Say("в папката вече има тест; изберете друга папка или добавете --force, за да го замените",
                              "the folder already holds a test; choose another folder, or add --force to replace it"));
        }
    }
    const std::string leftAsItWas = exists ? "; " + shown + Say(" е оставена, каквато беше", " is left as it was")
                                           : Say("; нищо не е записано", "; nothing was written");

    // The new folder, hidden beside the target.
    std::string fresh;
    // A name already taken leads to another try, up to 100; any other error ends at once, as a new
    // name would not help.
    for (int attempt = 0; attempt < 100 && fresh.empty(); ++attempt) {
        // In the target's own directory, so the rename stays within one file system. Cutting the
        // name at 200 bytes leaves room for the additions within the usual 255.
        const std::string candidate = "." + name.substr(0, 200) + ".import-" + tf::RandomSuffix();
        if (::mkdirat(parent->get(), candidate.c_str(), 0700) == 0) {
            fresh = candidate;
        } else if (errno != EEXIST) {
            return failed(shown, cannotBeWritten() + reason(errno) + leftAsItWas);
        }
    }
    if (fresh.empty())
        return failed(shown, cannotBeWritten() + Say("няма свободно име до нея", "no free name beside it") + leftAsItWas);
    // For failures before the swap only. After it `fresh` names the old folder, and a call would
    // delete that and claim that nothing had changed.
    const auto discard = [&](std::string file, std::string text) {
        removeTree(parent->get(), fresh);
        return failed(std::move(file), std::move(text) + leftAsItWas);
    };
    const tf::Descriptor folder(
        ::openat(parent->get(), fresh.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!folder.valid()) return discard(shown, cannotBeWritten() + reason(errno));

    // The test, whole: the pictures, then test.toml.
    std::set<std::string> written;
    for (const OutputFile& file : files) {
        // Mode 0666 is narrowed by the umask. A name that occurs twice in `files` fails on the
        // second, since writeNew insists on creating the file.
        if (!writeNew(folder.get(), file.name, file.bytes, 0666, why)) return discard(shown + "/" + file.name, why);
        written.insert(file.name);
        if (exists) keepOwner(folder.get(), file.name, old);
    }
    // What else the old folder holds stays the teacher's.
    if (exists) {
        // The names just written are skipped, so the new versions win. Pictures of the replaced
        // test under other names are carried over like any other file.
        std::string what;
        if (!carryOver(oldFolder.get(), folder.get(), written, what, why)) return discard(shown + "/" + what, why);
    }
    // The umask can be read only by setting it, so it is 0 for a moment for the whole process; no
    // other thread should be creating files then.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // Opened up from 0700 only now that the contents are complete. A new folder under umask 022
    // gets 0755, a replaced one keeps its mode. The fsync puts the folder's entries on the disk.
    if (::fchmod(folder.get(), exists ? old.st_mode & 07777 : 0777 & ~mask) != 0 || ::fsync(folder.get()) != 0) {
        return discard(shown, cannotBeWritten() + reason(errno));
    }
    if (exists && isRoot()) (void)::fchown(folder.get(), old.st_uid, old.st_gid);

    // One step: the new folder takes the old one's place.
    const int at = parent->get();
    if (exists) {
        // The exchange is a single step, so the target name exists throughout; afterwards `fresh`
        // is the name of the old folder.
        if (::renameat2(at, fresh.c_str(), at, name.c_str(), RENAME_EXCHANGE) != 0) {
            if (errno != EINVAL && errno != ENOSYS) return discard(shown, cannotBeReplaced() + reason(errno));
            // A file system without the exchange: the old folder aside,
            // the new one in, the old one back if that fails.
            const std::string aside = "." + name.substr(0, 200) + ".old-" + tf::RandomSuffix();
            // Between this rename and the next the target name does not exist, which is why this
            // way is taken only where the exchange is not supported.
            if (::renameat(at, name.c_str(), at, aside.c_str()) != 0) {
                return discard(shown, cannotBeReplaced() + reason(errno));
            }
            if (::renameat(at, fresh.c_str(), at, name.c_str()) != 0) {
                // Kept because the rename that puts the old folder back may overwrite errno.
                const int error = errno;
                ::renameat(at, aside.c_str(), at, name.c_str());
                return discard(shown, cannotBeReplaced() + reason(error));
            }
            // Both ways now agree: `fresh` names the old folder, which is what the removal below
            // expects.
            fresh = aside;
        }
        // The old folder now has the hidden name; the replaced test goes.
        if (!removeTree(at, fresh)) {
            // Only a note and not a failure, since the new test is already in place.
            r.notes.push_back(Say("замененият тест не можа да бъде премахнат изцяло; каквото е останало от него, е в ",
                                  "the replaced test could not be removed entirely; what is left of it is in ") +
                              (parentPath / fresh).string());
        }
        // Compares device and inode with those taken before the swap, to tell whether the command
        // was started inside the old folder. A working directory that cannot be examined gets the
        // note too.
        struct stat here {};
        if (::stat(".", &here) != 0 || (here.st_dev == old.st_dev && here.st_ino == old.st_ino)) {
            r.notes.push_back(shown + Say(" е нова папка: терминал, който е бил в нея, вижда новия тест след cd \"$PWD\"",
                                          " is a new folder: a terminal that was in it sees the new test after cd \"$PWD\""));
        }
    } else if (::renameat2(at, fresh.c_str(), at, name.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) return discard(shown, appeared());
        if (errno != EINVAL && errno != ENOSYS) return discard(shown, cannotBeMade() + reason(errno));
        // Without RENAME_NOREPLACE the name is checked first, because a plain rename would
        // silently replace an empty folder that had appeared there.
        struct stat now {};
        if (::fstatat(at, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0) {
            return discard(shown, appeared());
        }
        if (::renameat(at, fresh.c_str(), at, name.c_str()) != 0) {
            return discard(shown, cannotBeMade() + reason(errno));
        }
    }
    ::fsync(at);
    // Set only here, once the rename has succeeded; the fsync of the parent just above is what
    // puts the new name on the disk.
    r.ok = true;
    return r;
}

}  // namespace kv::authorimport
