/*
 * Finds which mounted filesystem holds a directory, and from that its root and the kind of drive
 * it lies on. Both public queries first resolve the directory to a canonical path, then read the
 * kernel's mount table, parse it and pick the mount with the longest matching mount point. The
 * kind is decided from the filesystem type where that suffices, otherwise from the block device in
 * sysfs. When the table gives no answer, the root is found by comparing device numbers up the tree
 * and the kind by statfs. The mount table is read anew on each query, so a stick plugged in
 * between two calls is seen.
 */
#include "platform/drives.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <cerrno>

namespace kv::platform {

namespace {

// Reads a file of /proc or /sys, whose size stat reports as 0 or 4096.
std::optional<QByteArray> readSmallFile(const QByteArray& path) {
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    QByteArray data;
    char buf[4096];
    // The size cannot be known beforehand, so reading goes on until read returns 0.
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            ::close(fd);
            // What was read so far is dropped: a cut-off mount table could name the wrong mount.
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        data.append(buf, n);
    }
    ::close(fd);
    return data;
}

// mountinfo writes blank, tab, newline and backslash in a path as \ooo.
QString unescapeMountField(const QByteArray& field) {
    QByteArray out;
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        // A first digit of at most 3 keeps the value within one byte (\377 is 255). A backslash
        // without three such digits after it is kept as it stands.
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] >= '0' && field[i + 1] <= '3' &&
            field[i + 2] >= '0' && field[i + 2] <= '7' && field[i + 3] >= '0' && field[i + 3] <= '7') {
            // For \040 this gives 0 * 64 + 4 * 8 + 0 = 32, a blank.
            out.append(static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                         (field[i + 3] - '0')));
            // Together with the loop's own step this passes all four characters of the escape.
            i += 3;
        } else {
            out.append(field[i]);
        }
    }
    // Decoded only now, when the bytes are complete: a multi-byte character must not be converted
    // piecemeal.
    return QFile::decodeName(out);
}

// Compares whole components: /mnt/usb holds /mnt/usb/a but not /mnt/usb2. The root needs its own
// case, as its slash is already the separator. The index in the last test is within range, because
// a path that starts with the mount point and differs from it is longer.
bool isPathPrefix(const QString& mountPoint, const QString& path) {
    if (mountPoint == QLatin1String("/")) {
        return path.startsWith(QLatin1Char('/'));
    }
    return path == mountPoint ||
           (path.startsWith(mountPoint) && path.at(mountPoint.size()) == QLatin1Char('/'));
}

std::optional<std::vector<MountEntry>> currentMounts() {
    const auto text = readSmallFile(QByteArrayLiteral("/proc/self/mountinfo"));
    if (!text) {
        return std::nullopt;
    }
    auto mounts = parseMountInfo(*text);
    // A table without one usable line counts as unreadable, so that the callers take their
    // fallback.
    if (mounts.empty()) {
        return std::nullopt;
    }
    return mounts;
}

// Without mountinfo: the highest ancestor of path on the same device.
QString walkUpToMountPoint(const QString& canonicalPath) {
    struct stat st {};
    if (::stat(QFile::encodeName(canonicalPath).constData(), &st) != 0) {
        return {};
    }
    QString current = canonicalPath;
    while (current != QLatin1String("/")) {
        QString parent = QFileInfo(current).absolutePath();
        struct stat pst {};
        // A parent on another device means that current is the mount point; a parent that cannot
        // be examined ends the walk too.
        if (::stat(QFile::encodeName(parent).constData(), &pst) != 0 || pst.st_dev != st.st_dev) {
            break;
        }
        current = std::move(parent);
    }
    return current;
}

// The kernel's removable flag of a block device; a partition has none of its
// own and takes that of its disk, the parent directory in sysfs.
std::optional<bool> removableFlag(unsigned major, unsigned minor) {
    const QByteArray base = "/sys/dev/block/" + QByteArray::number(major) + ':' + QByteArray::number(minor);
    // The entry in /sys/dev/block is a symbolic link, and the kernel follows it before it applies
    // "..". For partition 8:1 the second path therefore reaches the directory of its disk, not
    // /sys/dev/block.
    for (const char* rel : {"/removable", "/../removable"}) {
        if (const auto flag = readSmallFile(base + rel)) {
            const QByteArray v = flag->trimmed();
            if (v == "1") {
                return true;
            }
            if (v == "0") {
                return false;
            }
        }
    }
    return std::nullopt;
}

bool isOpticalDevice(unsigned major, unsigned minor) {
    const QByteArray link = "/sys/dev/block/" + QByteArray::number(major) + ':' + QByteArray::number(minor);
    // The link's target ends in the kernel's name of the device, such as sr0. A missing entry
    // gives an empty name and so false.
    const QString name = QFileInfo(QFile::decodeName(link)).canonicalFilePath().section(QLatin1Char('/'), -1);
    return name.startsWith(QLatin1String("sr"));
}

DriveType typeOfBlockDevice(unsigned major, unsigned minor) {
    // Asked before the removable flag, which would report an optical drive as merely Removable.
    if (isOpticalDevice(major, minor)) {
        return DriveType::Optical;
    }
    if (const auto removable = removableFlag(major, minor)) {
        return *removable ? DriveType::Removable : DriveType::Fixed;
    }
    return DriveType::Unknown;
}

DriveType typeOfMount(const MountEntry& m) {
    if (const auto byType = driveTypeOfFsType(m.fsType)) {
        return *byType;
    }
    if (m.source.startsWith(QLatin1String("/dev/sr"))) {
        return DriveType::Optical;
    }
    // Major 0 marks a filesystem without a block device of its own, so there is nothing to look up
    // in sysfs.
    if (m.major != 0) {
        if (const DriveType t = typeOfBlockDevice(m.major, m.minor); t != DriveType::Unknown) {
            return t;
        }
    }
    // btrfs and fuseblk (ntfs-3g) report an anonymous device number; the
    // device node named as the source leads to the disk.
    if (m.source.startsWith(QLatin1String("/dev/"))) {
        struct stat st {};
        if (::stat(QFile::encodeName(m.source).constData(), &st) == 0 && S_ISBLK(st.st_mode)) {
            // st_rdev is the device the node stands for; st_dev would be the filesystem that holds
            // the node.
            return typeOfBlockDevice(::major(st.st_rdev), ::minor(st.st_rdev));
        }
    }
    return DriveType::Unknown;
}

// Without mountinfo: what statfs alone can tell.
DriveType typeByStatfs(const QString& path) {
    struct statfs sfs {};
    if (::statfs(QFile::encodeName(path).constData(), &sfs) != 0) {
        return DriveType::Unknown;
    }
    // Unsigned, so that magic numbers with the top bit set, such as 0xFF534D42, also match where
    // the field is a signed 32-bit number.
    switch (static_cast<unsigned long>(sfs.f_type)) {
        case 0x01021994UL:  // tmpfs
        case 0x858458F6UL:  // ramfs
            return DriveType::RamDisk;
        case 0x6969UL:      // nfs
        case 0xFF534D42UL:  // cifs
        case 0xFE534D42UL:  // smb2/3
        case 0x517BUL:      // smbfs
        case 0x01021997UL:  // 9p
            return DriveType::Network;
        case 0x9660UL:      // iso9660
        case 0x15013346UL:  // udf
            return DriveType::Optical;
        case 0x794C7630UL:  // overlay
        case 0xEF53UL:      // ext2/3/4
        case 0x58465342UL:  // xfs
        case 0x9123683EUL:  // btrfs
            return DriveType::Fixed;
        default:
            return DriveType::Unknown;
    }
}

}  // namespace

std::vector<MountEntry> parseMountInfo(const QByteArray& text) {
    std::vector<MountEntry> mounts;
    for (const QByteArray& line : text.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        // id parent maj:min root mountpoint options [optional...] - fstype source superoptions
        qsizetype dash = -1;
        // Zero or more optional fields stand before the dash, so its place varies. In "36 35 8:1 /
        // /mnt rw shared:1 - ext4 /dev/sda1 rw" it is field 7, the type field 8 and the source
        // field 9.
        for (qsizetype i = 6; i < f.size(); ++i) {
            if (f[i] == "-") {
                dash = i;
                break;
            }
        }
        // Also drops the empty piece after the last newline.
        if (dash < 0 || dash + 2 >= f.size()) {
            continue;
        }
        const QList<QByteArray> dev = f[2].split(':');
        bool okMajor = false;
        bool okMinor = false;
        MountEntry m;
        if (dev.size() == 2) {
            m.major = dev[0].toUInt(&okMajor);
            m.minor = dev[1].toUInt(&okMinor);
        }
        // A device field not made of two numbers leaves a flag false, and the line is skipped.
        if (!okMajor || !okMinor) {
            continue;
        }
        m.mountPoint = unescapeMountField(f[4]);
        m.fsType = unescapeMountField(f[dash + 1]);
        m.source = unescapeMountField(f[dash + 2]);
        mounts.push_back(std::move(m));
    }
    return mounts;
}

std::optional<MountEntry> mountHolding(const QString& canonicalPath, const std::vector<MountEntry>& mounts) {
    const MountEntry* best = nullptr;
    for (const MountEntry& m : mounts) {
        // With mounts on /, /media and /media again, /media/x matches all three; >= lets the third
        // replace the second, where > would keep the hidden one.
        if (isPathPrefix(m.mountPoint, canonicalPath) &&
            (best == nullptr || m.mountPoint.size() >= best->mountPoint.size())) {
            best = &m;
        }
    }
    if (best == nullptr) {
        return std::nullopt;
    }
    // Returned as a copy, since best points into the caller's vector.
    return *best;
}

std::optional<DriveType> driveTypeOfFsType(const QString& fsType) {
    static const QStringList network = {
        QStringLiteral("nfs"),         QStringLiteral("nfs4"),
        QStringLiteral("cifs"),        QStringLiteral("smb3"),
        QStringLiteral("smbfs"),       QStringLiteral("ncpfs"),
        QStringLiteral("afs"),         QStringLiteral("9p"),
        QStringLiteral("ceph"),        QStringLiteral("glusterfs"),
        QStringLiteral("lustre"),      QStringLiteral("sshfs"),
        QStringLiteral("fuse.sshfs"),  QStringLiteral("fuse.glusterfs"),
        QStringLiteral("fuse.davfs2"), QStringLiteral("davfs"),
        QStringLiteral("fuse.rclone"), QStringLiteral("fuse.s3fs"),
    };
    static const QStringList optical = {QStringLiteral("iso9660"), QStringLiteral("udf")};
    static const QStringList ram = {QStringLiteral("tmpfs"), QStringLiteral("ramfs"),
                                    QStringLiteral("devtmpfs")};
    // Disk-backed, but not through a block device of their own.
    static const QStringList fixedWithoutDevice = {QStringLiteral("overlay"), QStringLiteral("aufs"),
                                                   QStringLiteral("zfs")};
    if (network.contains(fsType)) {
        return DriveType::Network;
    }
    if (optical.contains(fsType)) {
        return DriveType::Optical;
    }
    if (ram.contains(fsType)) {
        return DriveType::RamDisk;
    }
    if (fixedWithoutDevice.contains(fsType)) {
        return DriveType::Fixed;
    }
    // Sends typeOfMount on to the source name and the block device.
    return std::nullopt;
}

QString driveRootOf(const QString& dir) {
    const QString canonical = QFileInfo(dir).canonicalFilePath();
    if (canonical.isEmpty()) {
        return {};
    }
    if (const auto mounts = currentMounts()) {
        if (const auto m = mountHolding(canonical, *mounts)) {
            return m->mountPoint;
        }
    }
    // Reached without a mount table, and also when no entry in it holds the path.
    return walkUpToMountPoint(canonical);
}

DriveType driveTypeOf(const QString& dir) {
    const QString canonical = QFileInfo(dir).canonicalFilePath();
    if (canonical.isEmpty()) {
        return DriveType::Unknown;
    }
    if (const auto mounts = currentMounts()) {
        if (const auto m = mountHolding(canonical, *mounts)) {
            // An Unknown from here is final; statfs is asked only when no mount was found.
            return typeOfMount(*m);
        }
    }
    return typeByStatfs(canonical);
}

}  // namespace kv::platform
