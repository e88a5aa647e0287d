#pragma once
// The reference test's program as a student meets it, started inside the test's
// process on a drive of its own.

#include "app/application.h"
#include "content/compiled_bundle.h"
#include "support/config_files.h"

#include <QDir>
#include <QTemporaryDir>
#include <memory>

namespace kv::testing {

// A drive root on the build's own disk: one on tmpfs would be a RAM disk.
class ScratchDrive : public QTemporaryDir {
public:
    ScratchDrive() : QTemporaryDir(QDir::currentPath() + QStringLiteral("/drive-XXXXXX")) {}
};

// Writes the teacher's configuration for the reference test (its identifier is
// set here) onto the drive and starts the program there; null when either fails.
inline std::unique_ptr<app::Application> StartReferenceProgram(const QTemporaryDir& drive, ConfigSpec wanted = {}) {
    wanted.identifier = QStringLiteral("BULEVI");
    if (!drive.isValid() || !WriteConfigFile(drive.path(), wanted)) return nullptr;
    auto program = std::make_unique<app::Application>(app::Options{drive.path()}, content::compiledBundle());
    if (!program->start()) return nullptr;
    return program;
}

}  // namespace kv::testing
