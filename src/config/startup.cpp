// The load event of the main window: the start-up sequence, run once before
// the window is first shown.

#include "config/config_file.h"
#include "engine/numbers.h"
#include "engine/test_nach.h"

#include <algorithm>
#include <cmath>

namespace kv {

void TestNach::Load() {
    using content::Family;
    const auto meta = [this](int row) { return bundle_.row(Family::List_awtori, 0, row); };

    CheckMedium();

    TestIdentifier = meta(3).toUpper();

    int n = ToByte(ReadNumber(meta(4)));
    if (n > 70) n = 70;
    if (n < 5) n = 5;
    QuestionCount = static_cast<std::uint8_t>(n);

    int m = ToByte(ReadNumber(meta(5)));
    if (m > 6) m = 6;
    if (m < 2) m = 2;
    AnswerCount = static_cast<std::uint8_t>(m);

    model_.awtor_T.caption = meta(2);
    // The subject, then the version: "Дискретна математика. Версия 1.36". A
    // subject that does not end in a blank gets one (after a full stop when
    // it ends in a word), so that the two never run together.
    QString subject = meta(0);
    if (!subject.isEmpty() && !subject.back().isSpace()) {
        subject += subject.back().isLetterOrNumber() ? QStringLiteral(". ") : QStringLiteral(" ");
    }
    model_.window.text = subject + QStringLiteral("Версия ") + ProgramVersion;

    ConfigPath = QStringLiteral("\\TEST\\") + TestIdentifier + QStringLiteral(".CFG");
    LockPath = QStringLiteral("\\TEST\\") + TestIdentifier + QStringLiteral(".0AS");
    JournalPath = QStringLiteral("\\TEST\\") + TestIdentifier + QStringLiteral(".JNL");
    ResumePath = QStringLiteral("\\TEST\\") + TestIdentifier + QStringLiteral(".RSM");

    model_.Frame[1].geometry.height = static_cast<float>(AnswerCount) * std::abs(model_.Text_otg[2].geometry.top);

    CheckConfigurationFile(ConfigPath);
    if (ended_) return;
    ListScreenFonts();
    ReadConfiguration(ConfigPath);
    if (ended_) return;
    ShowStartInstructions();

    // The reader has kept settings 33 and 34 within what 16 bits of seconds hold.
    int limit = 1;
    if (settings[33] > 0) limit = 60 * settings[33];
    if (settings[34] > 0) limit = 60 * settings[34];
    TimeLimit = static_cast<std::int16_t>(std::clamp(limit, 1, 60 * config::kLongestTimeLimitMinutes));

    CheckRestartLock();
    if (ended_) return;
    CreateRestartLock();
    if (ended_) return;
    RefuseJournalLink();
    if (ended_) return;

    for (int i = ControlBounds[3]; i >= AnswerCount + 1; --i) {
        const auto k = static_cast<std::size_t>(i);
        model_.Text_otg[k].visible = false;
        model_.Otgowor_E[k].visible = false;
        model_.Otgowor_M[k].visible = false;
    }

    CaptureScheme();

    model_.mnu_help_dopuln_wypros.enabled = true;
    model_.mnu_Test_Dis_OtgoworiN.enabled = true;
    model_.mnu_help_dopuln_pomoshN.enabled = true;

    CaptureLayout();
    model_.keyPreview = true;

    // Set before any reveal can divide by it.
    RevealEffectCount = ToByte(ReadNumber(bundle_.row(Family::Rev_Graf, 0, 0)));
    runState.Question = 0;
    // No question yet: the picture box is hidden.
    ShowQuestionPicture();
}

}  // namespace kv
