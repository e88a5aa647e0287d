#include "test_source.h"

#include <QFileInfo>
#include <QStandardPaths>

#include "content/payload.h"
#include "reader.h"
#include "to_bundle.h"

namespace kv::bundlegen {

std::optional<content::BundleData> loadTest(const QString& given, QString& why) {
    // A bare name that is no file here is a program on the PATH, as the
    // shell finds it: --test kvarelon-algebra-7.
    QString programOrFolder = given;
    if (!given.isEmpty() && !given.contains(QLatin1Char('/')) && !QFileInfo::exists(given)) {
        const QString onPath = QStandardPaths::findExecutable(given);
        if (onPath.isEmpty()) {
            why = QStringLiteral("%1 does not exist, neither here nor as a program on the PATH").arg(given);
            return std::nullopt;
        }
        programOrFolder = onPath;
    }
    const QFileInfo info(programOrFolder);
    if (info.isDir()) {
        auto read = readTestFolder(programOrFolder.toStdString(), ":/kvarelon/test");
        if (!read.problems.empty()) {
            const auto& first = read.problems.front();
            why = QStringLiteral("%1 is not a usable test folder: %2%3: %4")
                      .arg(programOrFolder, QString::fromStdString(first.file),
                           first.line > 0 ? QStringLiteral(":%1").arg(first.line) : QString(),
                           QString::fromStdString(first.reason));
            return std::nullopt;
        }
        for (auto& slot : read.model.grafikaW) slot.reset();
        for (auto& slot : read.model.grafikaO) slot.reset();
        std::vector<Problem> problems;
        return toBundleData(read.model, problems);
    }
    if (!info.exists()) {
        why = QStringLiteral("%1 does not exist").arg(programOrFolder);
        return std::nullopt;
    }
    auto payload = content::FindProgramPayload(programOrFolder, QString());
    if (payload.status != content::PayloadStatus::Ok) {
        why = QStringLiteral("%1 holds no test it can open: %2").arg(programOrFolder, payload.detail);
        return std::nullopt;
    }
    return std::move(payload.data);
}

QString testIdentifier(const content::BundleData& data) {
    const auto& meta = data.listAwtori[0];
    return meta.size() > 3 ? meta[3].trimmed().toUpper() : QString();
}

int testQuestionCount(const content::BundleData& data) {
    const auto& meta = data.listAwtori[0];
    return meta.size() > 4 ? meta[4].trimmed().toInt() : 0;
}

}  // namespace kv::bundlegen
