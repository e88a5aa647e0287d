// Reading the configuration file during start-up: the presence check, the
// settings table, the identifier and version checks, the grade scale and the
// number of compulsory questions.

#include <algorithm>

#include "config/config_file.h"
#include "engine/numbers.h"
#include "engine/test_nach.h"

namespace kv {

namespace {

QString unreadable(const QString& file, const QString& cause) {
    return QStringLiteral("Конфигурационният файл\r\n") + file +
           QStringLiteral("\r\nне може да бъде прочетен: ") + cause;
}

}  // namespace

// Both start-up steps here return at once when ended_ is set, so a fatal message in an earlier
// step is not followed by another.
void TestNach::CheckConfigurationFile(const QString& path) {
    if (ended_) return;
    if (ReportFileStatus(path) == 1) {
        FatalMessage(1);
        return;
    }
    const auto length = ports_.files.length(path);
    if (!length) {
        FatalFileProblem(unreadable(ports_.files.resolve(path),
                                    QStringLiteral("дължината му не може да бъде установена.")));
        return;
    }
    // A file of megabytes is not a configuration, whatever its first records say.
    if (*length % config::kRecordSize != 0 || *length > config::kMaxFileBytes) FatalMessage(1);
}

void TestNach::ReadConfiguration(const QString& path) {
    if (ended_) return;
    const auto length = ports_.files.length(path);
    if (!length) {
        FatalFileProblem(unreadable(ports_.files.resolve(path),
                                    QStringLiteral("дължината му не може да бъде установена.")));
        return;
    }
    // Only the records the program uses are read, all of them in one go.
    const int records =
        static_cast<int>(std::min<std::int64_t>(*length / config::kRecordSize, config::kReadRecords));
    // Holds the number of the message to show. The loop runs to its end before it is looked at, so
    // when both checks fail, 58 replaces 54.
    MismatchCode = 0;
    GradeCount = 0;
    // The next free grade slot, counted from 1. It moves only for a line that is used, so grades
    // in records 71 and 73 with a blank 72 fill slots 1 and 2.
    std::size_t k = 1;

    QByteArray head;
    const IoStatus status = ports_.files.readHead(path, std::int64_t{records} * config::kRecordSize, head);
    if (!status) {
        FatalFileProblem(unreadable(ports_.files.resolve(path), status.error));
        return;
    }
    for (int i = 1; i <= records; ++i) {
        // The offset is held to the size of head because sliced() must not start past the end. If
        // only 100 bytes came back, record 3 has 4 bytes left, DecodeRecord refuses it and the
        // start ends with a message.
        const auto record = config::DecodeRecord(QByteArrayView(head).sliced(
            std::min<qsizetype>(head.size(), qsizetype{i - 1} * config::kRecordSize)));
        if (!record) {
            FatalFileProblem(
                unreadable(ports_.files.resolve(path), QStringLiteral("запис %1 е непълен.").arg(i)));
            return;
        }

        // Records count from 1 and settings from 0: record 17 fills settings[16].
        if (i <= config::kSettingRecords) settings[static_cast<std::size_t>(i - 1)] = ToInt16(record->value);

        if (i == config::kIdentifierRecord) {
            const auto t = config::UnscrambleField(record->text, config::kTextWidth);
            // Case is ignored here, while the version below must match exactly. A field that
            // cannot be unscrambled counts as a mismatch in both.
            if (!t || config::DecodeText(*t).toUpper() != TestIdentifier.toUpper()) MismatchCode = 54;
        }
        if (i == config::kVersionRecord) {
            const auto t = config::UnscrambleField(record->text, config::kTextWidth);
            if (!t || config::DecodeText(*t) != ProgramVersion) MismatchCode = 58;
        }
        if (i >= config::kFirstGradeRecord && i <= config::kLastGradeRecord) {
            const QString line = config::TrimTrailingSpaces(Fn_Decrypt(config::DecodeText(record->text)));
            if (const auto grade = config::ParseGradeLine(line)) {
                GradeThresholds[k] = grade->threshold;
                GradeLabels[k] = grade->label;
                GradeCount = static_cast<std::uint8_t>(k);
                ++k;
            }
        }
    }

    // Needs settings[31], so it comes after the loop.
    SetCompulsoryCount();
    if (MismatchCode != 0) {
        FatalMessage(MismatchCode);
        return;
    }
    if (settings[30] < 1) settings[30] = 1;
    // 547 minutes would be 32820 seconds, above the 32767 a signed 16-bit number holds. Smaller
    // values, zero and negative ones included, pass unchanged.
    for (const std::size_t minutes : {std::size_t{33}, std::size_t{34}})
        settings[minutes] = static_cast<std::int16_t>(
            std::min<int>(settings[minutes], config::kLongestTimeLimitMinutes));
    if (settings[16] < 1) model_.mnu_cwiat_fint.enabled = false;
    // Relies on MediumType, so CheckMedium has to run before this. With settings[36] at 0,
    // EndTestRun writes no results body and the cooldown is skipped.
    if (MediumType != 2) settings[36] = 0;
    // Comes last because the results file name it looks for is built from settings[32] and
    // settings[36], which must be final by now.
    if (settings[36] > 0) CheckRepeatCooldown();
}

// The exclusive-or works on stored bytes, so the text goes back to Windows-1251 first and is
// decoded again afterwards.
QString TestNach::Fn_Decrypt(const QString& Tekst_za_dekodirane) const {
    return config::DecodeText(config::DecryptGradeField(config::EncodeText(Tekst_za_dekodirane)));
}

// With 30 questions, a wanted 3 gives 5, 12 stays 12 and 40 gives 30.
void TestNach::SetCompulsoryCount() {
    const int wanted = settings[31];
    int count = std::max(wanted, 5);
    if (wanted > QuestionCount) count = QuestionCount;
    CompulsoryCount = static_cast<std::uint8_t>(count);
}

}  // namespace kv
