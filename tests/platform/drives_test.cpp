/*
 * Checks how a directory is traced to the mount that holds it and how the filesystem there becomes
 * a drive type. The first tests pass handwritten mountinfo text and type names to the parsing
 * functions, so they do not depend on the machine. The later ones ask about real directories: they
 * need a memory filesystem mounted at /dev/shm, and KV_TEST_DISK_DIR must lie on a fixed disk.
 */
#include "platform/drives.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using kv::DriveType;
using namespace kv::platform;

// The number of optional tags varies, here one, none and two, so the type and source can only be
// found after the lone hyphen. Blanks in a mount point are written in octal: \040 is 4 * 8 = 32, a
// space. A line that does not parse is skipped and the others still count.
TEST(MountInfo, ParsesFieldsOptionalTagsAndEscapes) {
    const QByteArray text =
        "28 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
        "31 24 0:28 / /dev/shm rw,relatime - tmpfs tmpfs rw\n"
        "40 28 8:17 / /media/usb\\040stick rw master:3 propagate_from:2 - vfat /dev/sdb1 rw\n"
        "garbage line\n";
    const auto mounts = parseMountInfo(text);
    ASSERT_EQ(mounts.size(), 3U);
    EXPECT_EQ(mounts[0].mountPoint, QStringLiteral("/"));
    EXPECT_EQ(mounts[0].fsType, QStringLiteral("ext4"));
    EXPECT_EQ(mounts[0].major, 254U);
    EXPECT_EQ(mounts[1].minor, 28U);
    EXPECT_EQ(mounts[2].mountPoint, QStringLiteral("/media/usb stick"));
    EXPECT_EQ(mounts[2].fsType, QStringLiteral("vfat"));
    EXPECT_EQ(mounts[2].source, QStringLiteral("/dev/sdb1"));
}

// For /mnt/a/b/TEST the mounts /, /mnt/a and both at /mnt/a/b match. The longest name wins, and of
// two equally long the later line, because it covers the earlier mount.
TEST(MountInfo, HoldingMountIsTheLongestWholeNamePrefixAndTheLastOnOnePoint) {
    const auto mounts = parseMountInfo(
        "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "2 1 8:2 / /mnt/a rw - ext4 /dev/sda2 rw\n"
        "3 1 0:40 / /mnt/a/b rw - tmpfs tmpfs rw\n"
        "4 1 0:41 / /mnt/a/b rw - nfs4 srv:/x rw\n");
    const struct {
        const char* path;
        const char* source;
    } cases[] = {
        {"/", "/dev/sda1"},          {"/mnt/ab", "/dev/sda1"},  // /mnt/a is not a prefix of /mnt/ab
        {"/mnt/a", "/dev/sda2"},     {"/mnt/a/c/d", "/dev/sda2"},
        {"/mnt/a/b/TEST", "srv:/x"},  // mounted over the tmpfs
    };
    for (const auto& c : cases) {
        const auto m = mountHolding(QString::fromUtf8(c.path), mounts);
        ASSERT_TRUE(m.has_value()) << c.path;
        EXPECT_EQ(m->source, QString::fromUtf8(c.source)) << c.path;
    }
    EXPECT_FALSE(mountHolding(QStringLiteral("/x"), {}).has_value());
}

// No value means that the type alone does not settle it: ext4 or vfat can sit on a fixed disk as
// well as on a removable one.
TEST(DriveTypes, FilesystemTypesThatDecideAlone) {
    const struct {
        const char* fsType;
        std::optional<DriveType> type;
    } cases[] = {
        {"nfs", DriveType::Network},
        {"nfs4", DriveType::Network},
        {"cifs", DriveType::Network},
        {"smb3", DriveType::Network},
        {"fuse.sshfs", DriveType::Network},
        {"9p", DriveType::Network},
        {"iso9660", DriveType::Optical},
        {"udf", DriveType::Optical},
        {"tmpfs", DriveType::RamDisk},
        {"ramfs", DriveType::RamDisk},
        {"overlay", DriveType::Fixed},
        {"ext4", std::nullopt},
        {"vfat", std::nullopt},
        {"btrfs", std::nullopt},
        {"proc", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(driveTypeOfFsType(QString::fromUtf8(c.fsType)), c.type) << c.fsType;
    }
}

TEST(DriveTypes, DirectoriesOfThisMachine) {
    QTemporaryDir gone;
    ASSERT_TRUE(gone.isValid());
    // The name is copied before the directory is removed, which gives a path that does not exist.
    const QString missing = gone.path();
    gone.remove();

    const struct {
        QString dir;
        DriveType type;
    } cases[] = {
        {QStringLiteral(KV_TEST_DISK_DIR), DriveType::Fixed},
        {QStringLiteral("/dev/shm"), DriveType::RamDisk},
        {missing, DriveType::Unknown},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(driveTypeOf(c.dir), c.type) << c.dir.toStdString();
    }
}

dev_t deviceOf(const QString& path) {
    struct stat st {};
    // A function that returns a value cannot use ASSERT, so a failed stat is reported here and the
    // zeroed st_dev is returned.
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_dev;
}

TEST(DriveRoot, IsTheMountPointOfTheFilesystemThatHoldsTheDirectory) {
    EXPECT_EQ(driveRootOf(QStringLiteral("/dev/shm")), QStringLiteral("/dev/shm"));

    QTemporaryDir shm(QStringLiteral("/dev/shm/kvarelon-XXXXXX"));
    ASSERT_TRUE(shm.isValid());
    ASSERT_TRUE(QDir(shm.path()).mkpath(QStringLiteral("TEST/deep")));
    EXPECT_EQ(driveRootOf(shm.filePath(QStringLiteral("TEST/deep"))), QStringLiteral("/dev/shm"));

    // Links are resolved first, since the prefix check below compares names and the mount table
    // holds real paths.
    const QString disk = QFileInfo(QStringLiteral(KV_TEST_DISK_DIR)).canonicalFilePath();
    const QString root = driveRootOf(disk);
    ASSERT_FALSE(root.isEmpty());
    // The root directory is a case of its own because adding a slash to it would give "//", which
    // no path here starts with.
    EXPECT_TRUE(root == QStringLiteral("/") || disk.startsWith(root + QLatin1Char('/')))
        << root.toStdString();
    // Being a prefix is not enough, as any parent directory would pass; the same device number
    // shows that both lie on one filesystem.
    EXPECT_EQ(deviceOf(root), deviceOf(disk));

    EXPECT_TRUE(driveRootOf(QStringLiteral("/no/such/dir")).isEmpty());
}

}  // namespace
