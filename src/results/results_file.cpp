// The results file: a header line when the run starts, the summary, one line
// per question and the written arguments when it ends.

#include "engine/numbers.h"
#include "engine/test_nach.h"
#include "results/results_format.h"
#include "run/answers.h"

namespace kv {
namespace {

QString WeightText(double weight) {
    const QString digits = QString::number(weight, 'g', 15);
    return weight < 0 ? digits : QLatin1Char(' ') + digits;
}

}  // namespace

void TestNach::AbandonRun(const QString& problem) {
    ShowFileProblem(problem);
    // No run starts whose results could not be kept: the lock goes too, so
    // that the student can start again once the teacher has mended it.
    // A lock that cannot be deleted (a read-only folder) is closed as an
    // ended run leaves it, so that the next start clears it instead of
    // refusing every start as a run in progress.
    if (lock_) {
        if (ports_.files.remove(LockPath))
            lock_.reset();
        else
            CloseRestartLock();
    }
    endProgram();
}

void TestNach::WriteResultsHeader() {
    if (settings[36] <= 0) return;
    BuildResultsFileName();
    const QString where = ports_.files.resolve(ResultsFilePath);
    if (ReportFileStatus(ResultsFilePath) == 0) {
        IoStatus status = IoStatus::success();
        if (ports_.files.hasAttributes(ResultsFilePath)) status = ports_.files.clearAttributes(ResultsFilePath);
        if (status) status = ports_.files.remove(ResultsFilePath);
        if (!status) {
            AbandonRun(QStringLiteral("Файлът с резултатите от предишния тест не може да бъде заменен:\r\n") +
                       status.error);
            return;
        }
    }
    Control& name = model_.Text_Dru[0];
    name.text = ReplaceCommas(name.text);
    for (Control& combo : model_.klas) {
        if (combo.items.isEmpty()) combo.items.append(QString());
        combo.items[0] = ReplaceCommas(combo.items[0]);
        combo.text = combo.items[0];
    }

    if (!RunStarted.isValid()) RunStarted = ports_.calendar.now();
    const IoStatus written = ports_.files.appendLines(ResultsFilePath, {ResultsHeaderLine(RunStarted)});
    if (!written) {
        AbandonRun(QStringLiteral("Тестът не може да започне, защото резултатите не могат да бъдат записани в ") +
                   where + QStringLiteral(":\r\n") + written.error);
    }
}

QString TestNach::ResultsHeaderLine(const QDateTime& started) const {
    const QChar sep = Separator(FormForSetting(settings[36]));
    QStringList fields = titles::Identity();
    fields << QString() << titles::Date() << started.toString(titles::DateFormat()) << titles::Time()
           << started.toString(titles::TimeFormat()) << titles::Permutation() << AnswerPermutation
           << titles::Additional();
    return fields.join(sep);
}

bool TestNach::RecordHoldsWork() const {
    // Before the first question no answer could be given: the answer strings
    // are not even filled yet, and a run that never started must leave the
    // previous student's results file as it is.
    if (runState.MaxPosition < 1) return false;
    if (runState.MaxPosition >= 2) return true;
    for (int q = 1; q <= QuestionCount; ++q) {
        const auto k = static_cast<std::size_t>(q);
        if (!(GivenAnswers[k] == "000000")) return true;
        const QString argument = bundle_.row(content::Family::Distrak, q, 7);
        if (argument != initialArguments_[k] && !argument.trimmed().isEmpty()) return true;
    }
    return false;
}

bool TestNach::WriteResultsBody() {
    // Nothing to record before the run has gone beyond its first question,
    // unless the student has already answered or written there: an answer
    // given is never thrown away.
    if (settings[36] <= 0) return true;
    if (!RecordHoldsWork()) {
        (void)ports_.files.reserve(ResultsFilePath, 0);  // the room set aside at the start goes
        return true;
    }
    BuildResultsFileName();
    // The whole file at once, its header as the run wrote it at the start,
    // through a new file renamed into place: a stop in the middle leaves the
    // header alone, never a half body, and a run taken up again after such a
    // stop ends with one whole file.
    QStringList lines{ResultsHeaderLine(RunStarted)};
    lines += ResultsBodyLines();
    const IoStatus written = ports_.files.replaceLines(ResultsFilePath, lines);
    if (!written) {
        QString text = QStringLiteral("Резултатите от теста не бяха записани.\r\n") + written.error;
        if (journal_ || ports_.files.exists(JournalPath)) {
            text += QStringLiteral("\r\nОтговорите не са загубени: пазят се в дневника ") +
                    ports_.files.resolve(JournalPath) +
                    QStringLiteral(".\r\nУчителят може да ги запише във файла с резултатите с командата "
                                   "kvarelon-results recover, след като отстрани причината.");
        }
        ShowFileProblem(text);
        return false;
    }
    return true;
}

// The summary, one line per question and the written arguments, from the
// run's record as it stands: a normal end and a recovered run are written by
// this same code.
QStringList TestNach::ResultsBodyLines() {
    const ResultsForm form = FormForSetting(settings[36]);
    const QChar sep = Separator(form);

    EvaluateRun(1);
    model_.Text_Dru[2].text = NumberText(runState.Percent) + QLatin1Char('%');
    ShowGrade();

    QStringList lines;
    lines << (QStringList{titles::Percent(), model_.Text_Dru[2].text, titles::Grade(), model_.Text_Dru[3].text} +
              titles::QuestionColumns())
                 .join(sep);

    const QString klasText = SafeIdentityField(model_.klas[1].items.value(0), form);
    const QString numberText = SafeIdentityField(model_.klas[0].items.value(0), form);
    const QString nameText = SafeIdentityField(model_.Text_Dru[0].text, form);
    for (int q = 1; q <= QuestionCount; ++q) {
        const auto k = static_cast<std::size_t>(q);
        runState.Question = static_cast<std::int16_t>(q);
        StepSaveBar();
        const QString given =
            PermuteMask(AnswerPermutation, GivenAnswers[k].str(), QStringLiteral("0")).left(AnswerCount).leftJustified(6);
        const QString key = bundle_.row(content::Family::Otgowori, 0, q).left(AnswerCount).leftJustified(6);
        int validity = given == key ? 1 : -1;
        if (ReadNumber(given) == 0) validity = 0;
        const double weight = ReadNumber(bundle_.row(content::Family::Otgowori, 1, q));
        lines << QStringList{TestIdentifier,
                             klasText,
                             numberText,
                             nameText,
                             NumberText(q),
                             given,
                             NumberText(validity) + QLatin1Char('_') + key,
                             WeightText(weight),
                             NumberText(QuestionSeconds[k - 1]),
                             NumberText(ChangeCounts[k]),
                             QLatin1Char('_') + HelpFlags[k].str()}
                     .join(sep);
        SetArgumentMode(q);
        if (ArgumentMode != 0) lines << SafeArgumentField(bundle_.row(content::Family::Distrak, q, 7), form);
    }
    return lines;
}

}  // namespace kv
