#pragma once
// Drives on a system without drive letters. The "current drive" is the
// filesystem that holds a directory; its root is that filesystem's mount
// point; its type comes from the filesystem type and, for a block device, the
// kernel's removable flag.

#include <QByteArray>
#include <QString>
#include <optional>
#include <vector>

#include "engine/ports.h"

namespace kv::platform {

// One line of /proc/self/mountinfo, with the octal escapes (\040 ...) undone.
struct MountEntry {
    unsigned major = 0;
    unsigned minor = 0;
    QString mountPoint;
    QString fsType;  // "ext4", "fuse.sshfs" ...
    QString source;  // "/dev/sda1", "server:/export" ...
};

[[nodiscard]] std::vector<MountEntry> parseMountInfo(const QByteArray& text);

// The mount that holds the canonical absolute path: the longest mount point
// that is a whole-component prefix of it; of two mounts on one point the later
// one, which hides the earlier.
[[nodiscard]] std::optional<MountEntry> mountHolding(const QString& canonicalPath,
                                                     const std::vector<MountEntry>& mounts);

// The type a filesystem type alone decides: network, optical, RAM, or a
// disk-backed type that has no block device of its own (overlay, zfs) as
// Fixed. nullopt when the answer depends on the block device (ext4, vfat ...)
// or the type is unknown.
[[nodiscard]] std::optional<DriveType> driveTypeOfFsType(const QString& fsType);

// The mount point of the filesystem that holds dir (an existing directory).
// Empty when it cannot be found.
[[nodiscard]] QString driveRootOf(const QString& dir);

// The type of the drive that holds dir; Unknown when it cannot be told.
[[nodiscard]] DriveType driveTypeOf(const QString& dir);

}  // namespace kv::platform
