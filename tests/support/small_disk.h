#pragma once
// A small RAM disk of its own, mounted on a folder for one test, to be filled
// up or turned read-only; only where this process may mount (root).

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/mount.h>
#include <unistd.h>

namespace kv::testing {

class SmallDisk {
public:
    explicit SmallDisk(const QString& dir, const char* size = "64k") : dir_(QFile::encodeName(dir)) {
        const QByteArray options = QByteArray("size=") + size + ",mode=0755";
        mounted_ = ::geteuid() == 0 &&
                   ::mount("tmpfs", dir_.constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(dir_.constData(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    [[nodiscard]] bool mounted() const { return mounted_; }

    // Takes every free block.
    bool fill() const {
        QFile filler(QString::fromLocal8Bit(dir_) + QStringLiteral("/filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
        const QByteArray block(512, '\0');
        while (filler.write(block) == block.size()) {
        }
        return true;
    }

    // What is on it stays; nothing more can be written.
    bool makeReadOnly() const {
        return ::mount(nullptr, dir_.constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    QByteArray dir_;
    bool mounted_ = false;
};

}  // namespace kv::testing
