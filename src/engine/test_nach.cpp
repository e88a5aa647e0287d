#include "engine/test_nach.h"

#include "config/messages.h"

namespace kv {

TestNach::TestNach(const content::BundleData& bundle, Ports ports) : ports_(ports), bundle_(bundle) {
    // The scheme store's design rows; rows 3.. are filled at start-up.
    List_font1 = {QStringLiteral("Times New Roman"), QString(), QStringLiteral("12")};
    for (std::size_t q = 1; q < initialArguments_.size(); ++q)
        initialArguments_[q] = bundle_.row(content::Family::Distrak, static_cast<int>(q), 7);
    // Setting an option button or a check box raises its selection event.
    model_.selectionEvent = [this](SelectionKind kind, int index) {
        if (kind == SelectionKind::Option)
            OptionSelected(index);
        else
            CheckChanged(index);
    };
}

QString TestNach::Greska_Otgowor1(std::uint8_t Ot_kyde) {
    const MessageContext context{ConfigPath, TestIdentifier, CompulsoryCount};
    const auto message = MessageForCode(Ot_kyde, context);
    if (!message) return QStringLiteral("No");
    if (Ot_kyde == 27) model_.mnu_help.enabled = false;
    // One modal window at a time: a clock tick that arrives while a box or the
    // colour dialog is open asks nothing and gets the answer "No".
    if (modalWindowOpen()) return QStringLiteral("No");
    QString text = message->text;
    // The catalogue names the Windows folder; below it the box says which
    // folder this machine looked in, where the configuration belongs.
    if (Ot_kyde == 1) {
        text += QStringLiteral("\r\n(на този компютър: ") + ports_.files.resolve(QStringLiteral("\\TEST")) +
                QLatin1Char(')');
    }
    const BoxAnswer answer = ShowBox(text, kMessageTitle, message->style);
    return answer == BoxAnswer::Yes ? QStringLiteral("Yes") : QStringLiteral("No");
}

BoxAnswer TestNach::ShowBox(const QString& text, const QString& title, MessageStyle style) {
    // What the student did up to the box is on the disk before it opens.
    JournalCheckpoint();
    const bool outer = boxOpen_;  // a file problem at the end may come under another box
    boxOpen_ = true;
    const BoxAnswer answer = ports_.boxes.show(text, title, style);
    boxOpen_ = outer;
    return answer;
}

void TestNach::FatalMessage(std::uint8_t code) {
    Greska_Otgowor1(code);
    endProgram();
}

void TestNach::endProgram() {
    if (ended_) return;
    ended_ = true;
    model_.Timer1.enabled = false;
    model_.Timer2.enabled = false;
    ports_.process.endProgram();
}

void TestNach::Resize(float clientWidth, float clientHeight) {
    model_.clientWidth = clientWidth;
    model_.clientHeight = clientHeight;
    ApplyLayout();
    // The picture follows the view's new size, unless a reveal is painting it.
    if (PictureMode != 0 && !model_.Timer2.enabled) {
        SetUpPictureScroll();
        PaintPictureView();
    }
}

void TestNach::MenuClick(const QString& itemName) {
    // A menu reached past an open modal window (an accessibility action) does nothing.
    if (ended_ || modalWindowOpen()) return;
    MainWindowModel& m = model_;
    const auto q = static_cast<std::size_t>(runState.Question);
    if (itemName == m.mnuKrajtest.name) {
        // The argument typed so far goes into the results too.
        KeepArgument();
        ConfirmExit();
    } else if (itemName == m.mnu_cwiat_fint.name) {
        if (m.mnu_cwiat_fint.enabled) mnu_cwiat_fint_Click();
    } else if (itemName == m.mnu_help_Za_Test.name) {
        ShowStartInstructions();
    } else if (itemName == m.mnu_Revim_na_Test.name) {
        ShowModeDescription();
    } else if (itemName == m.mnu_Test_Dis_Otgowori0.name) {
        ShowHelpRows(HelpSource::Distrak, 0);
    } else if (itemName == m.mnu_help_Ochakw_rez.name) {
        ShowHelpRows(HelpSource::Text_wyp, 0);
    } else if (itemName == m.mnu_help_dopuln_pomosh.name) {
        ShowHelpRows(HelpSource::Text_Opis, 0);
    } else if (itemName == m.mnu_help_dopuln_wypros.name) {
        HelpFlags[q].setAt(2, QLatin1Char('2'));
        ShowHelpRows(HelpSource::Text_wyp, runState.Question);
    } else if (itemName == m.mnu_Test_Dis_OtgoworiN.name) {
        ShowHelpRows(HelpSource::Distrak, runState.Question);
        HelpFlags[q].setAt(3, QLatin1Char('2'));
    } else if (itemName == m.mnu_help_dopuln_pomoshN.name) {
        ShowHelpRows(HelpSource::Text_Opis, runState.Question);
        HelpFlags[q].setAt(4, QLatin1Char('2'));
    }
    JournalCheckpoint();
}

}  // namespace kv
