#pragma once
// Test_Nach, the main window, as the engine sees it: it owns every piece of
// state of the program run and its procedures are the members below. The
// procedures change the window model and reach the world only through the
// ports; the Qt binding shows the model and turns widget events into calls.

#include "content/bundle.h"
#include "engine/fixed_string.h"
#include "engine/ports.h"
#include "engine/window_model.h"
#include "record/journal.h"
#include "record/run_record.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

namespace kv {

struct Ports {
    FileService& files;
    MessageBoxService& boxes;
    Calendar& calendar;
    RandomSource& random;
    Clipboard& clipboard;
    ScreenFonts& fonts;
    ProcessControl& process;
};

// Where the bars stand, captured with the layout at start-up.
struct BarGeometry {
    float AnswerSteps = 0;
    float WrongTop = 0;
    float RightTop = 0;
    float RemainingTop = 0;
    float WrongHeight = 0;
    float RightHeight = 0;
    float RemainingHeight = 0;
    float AnswerStep = 0;
    float BarsUpdated = 0;
    float TimeLeftTop = 0;
    float TimeUsedTop = 0;
    float TimeLeftHeight = 0;
    float TimeUsedHeight = 0;
    float TimeSteps = 0;
    float TimeStep = 0;
    float SaveLeft = 0;
    float SaveDoneLeft = 0;
    float SaveWidth = 0;
    float SaveDoneWidth = 0;
    float SaveSteps = 0;
    float SaveStep = 0;
};

// The colour and font dialog Cwiat, as data: its working copy of the scheme
// and what its controls show.
struct CwiatState {
    std::array<std::int32_t, 19> WorkingScheme{};
    std::int32_t MixedColour = 0;
    int target = 0;                       // the selected Option1(k)
    std::array<int, 3> Slider1{};         // red, green, blue, 0..255
    std::array<QString, 3> Label_ST;      // the sliders' values
    QString Label_Cv3;                    // the colour in decimal and hexadecimal
    QStringList List_font0;               // font names, in alphabetical order
    int fontSelected = -1;
    // Up to twice the design's 12 points, for a student who needs larger text.
    QStringList List_font1 = {QStringLiteral("8"),  QStringLiteral("9"),  QStringLiteral("10"),
                              QStringLiteral("11"), QStringLiteral("12"), QStringLiteral("13"),
                              QStringLiteral("14"), QStringLiteral("16"), QStringLiteral("18"),
                              QStringLiteral("20"), QStringLiteral("22"), QStringLiteral("24")};
    int sizeSelected = -1;
    std::int32_t dialogBack = 0;          // the dialog's own background
    std::int32_t picColor = 0;            // the swatch
    std::array<std::int32_t, 4> optionBack{};
    QString previewFont = QStringLiteral("Times New Roman");  // Text_Cv(0), "Шрифт"
    double previewSize = 12;
    std::int32_t previewBack = 0;
    std::int32_t previewFore = 0;
    bool open = false;
};

// Shows the colour and font dialog modally; returns when it has closed.
class ColourDialogView {
public:
    virtual ~ColourDialogView() = default;
    virtual void showModal() = 0;
};

// The lists of ShowHelpRows.
enum class HelpSource { Text_wyp, Distrak, Text_Opis };

// 71 rows of four ratios: client width / left, client height / top,
// client width / width, client height / height.
using LayoutTable = std::array<std::array<float, 4>, 71>;

inline constexpr int kSettingCount = 70;

// A SHA-256 of the compiled test, without the argument slots a run changes.
QByteArray ComputeContentFingerprint(const content::Bundle& bundle);

class TestNach {
public:
    TestNach(const content::BundleData& bundle, Ports ports);

    // The load event: the start-up sequence, once, before the window shows.
    void Load();
    // True once the program has been told to end; nothing runs after it.
    [[nodiscard]] bool ended() const { return ended_; }

    MainWindowModel& model() { return model_; }
    content::Bundle& bundle() { return bundle_; }

    // Message catalogue.
    QString Greska_Otgowor1(std::uint8_t Ot_kyde);
    void FatalMessage(std::uint8_t code);
    [[nodiscard]] bool messageBoxOpen() const { return boxOpen_; }
    // A modal window (a message box or the colour dialog) is open: nothing
    // else in the main window acts, and no second window opens.
    [[nodiscard]] bool modalWindowOpen() const { return boxOpen_ || Cwiat.open; }

    // A file problem the catalogue has no message for (a configuration file
    // that cannot be read, a lock that cannot be written): a critical box
    // that names the file and the cause, then the end of the program.
    void FatalFileProblem(const QString& text);
    void ShowFileProblem(const QString& text);
    // A plain note of the program's own, outside the catalogue.
    void ShowNotice(const QString& text);

    // Configuration file.
    void CheckConfigurationFile(const QString& path);
    void ReadConfiguration(const QString& path);
    QString Fn_Decrypt(const QString& Tekst_za_dekodirane) const;
    void SetCompulsoryCount();

    // Run guards and the end of the program.
    void CheckMedium();
    void CheckRestartLock();
    void CreateRestartLock();
    void CheckRepeatCooldown();
    void ConfirmExit();
    void EndTestRun();
    // The program ends by itself: the lock's buffered bytes reach the disk.
    void CloseRestartLock();
    // A signal or a lost display stops the program: the answers journal is
    // on the disk, the lock stays as a broken-off run leaves it, nothing else
    // is written.
    void Interrupt();

    // The student's record and its journal.
    [[nodiscard]] RunRecord CurrentRecord() const;
    void AdoptRecord(const RunRecord& record);
    [[nodiscard]] RunFrame CurrentFrame() const;
    void AdoptFrame(const RunFrame& frame);
    // Tells this test and version from any other; taken when a journal is
    // begun or read, not at every start.
    [[nodiscard]] const QByteArray& ContentFingerprint() const;
    // Appends what changed since the last entry; called after every change
    // the student or the clock makes, and before every box.
    void JournalCheckpoint();
    // The same; forced, a journal that failed is tried again at once.
    void JournalCheckpointNow(bool force);
    // Set by Load when the teacher allowed the broken-off run to go on.
    [[nodiscard]] bool resumePending() const { return resumePending_; }
    // Takes the broken-off run up again where the journal left it.
    void ResumeTestRun();
    QString JournalPath;
    QString ResumePath;

    // Results file.
    std::uint8_t ReportFileStatus(const QString& filespec) const;
    void BuildResultsFileName();
    void WriteResultsHeader();
    // False when the body could not be written whole.
    bool WriteResultsBody();
    // The record holds something of the student's: a question beyond the
    // first, an answer or a written argument.
    [[nodiscard]] bool RecordHoldsWork() const;
    [[nodiscard]] QString ResultsHeaderLine(const QDateTime& started) const;
    QStringList ResultsBodyLines();
    void StepSaveBar();

    // Window events.
    void Resize(float clientWidth, float clientHeight);  // window units
    void MenuClick(const QString& itemName);

    // Proportional layout.
    void CaptureLayout();
    void ApplyLayout();

    // Colour and font scheme.
    void ListScreenFonts();
    void CaptureScheme();
    void ApplyScheme();

    // The colour and font dialog.
    void setColourDialogView(ColourDialogView* view) { colourDialogView_ = view; }
    void mnu_cwiat_fint_Click();
    void Cwiat_Load();
    void Cwiat_Update();
    void FillFontList();
    void Option1_Click(int k);
    void Slider1_Scroll();
    void List_font0_Click(int row);
    void List_font1_Click(int row);
    void mnu_zapis_Click();
    void HighContrast_Click();
    void mnu_Otkaz_Click();
    CwiatState Cwiat;

    // Help texts and the mode description.
    void ShowStartInstructions();
    void ShowHelpRows(HelpSource source, int selector);
    void ShowModeDescription();

    // The six command buttons, one dispatcher.
    void cmdTest_Click(int index);

    // Run start and identification.
    void StartTestRun();
    std::uint8_t CheckIdentityFields() const;
    void Poema_Nastrojki();
    // The controls a run opens at its start, and again when it is resumed.
    void OpenAnswerControls();
    void EnableRunButtons();

    // Question order and answer permutation.
    void GenerateQuestionOrder();
    void GenerateAnswerPermutation();
    QString TakeFromPool(const QString& d);
    [[nodiscard]] int QuestionAt(int position) const;  // the order map

    // Question presentation.
    void ShowQuestion();
    void MapPositionToQuestion();
    void SetArgumentMode(int q);
    void FillQuestionTexts();
    void MarkAnswers(int mode);
    void RestoreSelection();
    void PrepareQuestionHelp();

    // Answering and navigation.
    void OptionSelected(int index);
    void CheckChanged(int index);
    void CountAnswerChange();
    void LockAnswers();
    void UnlockAnswers();
    void ClearScoreBoxes();
    void DecideAnswerLock();
    void GoNext();
    void GoBack();
    // The student's argument for the question on screen, kept in row 7 of its
    // answer list. The argument field also shows help texts and explanations;
    // those are never taken for the argument.
    void KeepArgument();
    [[nodiscard]] QString StudentArgument() const;
    // The student typed in the argument field (the binding has put the text
    // into the model): the text is held to kArgumentLimit characters and the
    // change is journaled at once. True when the text was cut, so that the
    // binding shows the field again.
    bool ArgumentTyped();

    // Hints and explanations.
    void RemoveWrongAnswer();
    void ShowExplanation();

    // The picture viewer and its reveal effects.
    void ShowQuestionPicture();
    void SetUpPictureScroll();
    void PaintPictureView();
    void Picture_T_Click();
    void HScroll_T_Change(int value);  // also its Scroll event
    void VScroll_T_Change(int value);
    void StartRevealEffect();
    void Timer2_Timer();
    void RevealCell(int k);

    // Scoring and grade.
    void EvaluateRun(std::uint8_t silent);
    void ShowGrade();
    void ResetGradeScale();

    // Keyboard and mouse: the copy guard and the help pop-up. Key codes and
    // mouse buttons as the platform numbers them (17 Ctrl; 1 left, 2 right, 4 middle).
    void Form_KeyDown(int keyCode);
    void Form_MouseDown(int button);
    void Text_otg_MouseDown(int index, int button, int selectionLength);
    // Whether the teacher's configuration guards the test text against copying.
    [[nodiscard]] bool CopyGuarded() const;

    // The test clock, the penalty hold and the bars. The tick counts the
    // whole seconds that really passed since the run started (several at once
    // after a stall) and does nothing when none has passed, so the binding may
    // call it more often than once a second.
    void setMonotonicClock(MonotonicClock* clock) { monotonic_ = clock; }
    void StartClock();
    void Timer1_Timer();
    void ShowClock(int seconds = 1);
    // The time left, in words, for a screen reader on the student's demand
    // (a key), and said by SayTimeLeft.
    [[nodiscard]] QString TimeLeftText() const;
    void SayTimeLeft();
    // The questions still without an answer, by position, in words; said by
    // SayUnanswered (a key).
    [[nodiscard]] QString UnansweredText() const;
    void SayUnanswered();
    // The positions of the run whose questions are still without an answer.
    [[nodiscard]] QList<int> UnansweredPositions() const;
    // Whether the student may go straight to a position now: the run is on,
    // nothing modal is open, the configuration lets the student go back
    // (setting 2), and the position has been reached already.
    [[nodiscard]] bool CanGoToPosition(int position) const;
    // Goes straight to a reached position, as the back button goes one back
    // (nothing is drawn on the bars, the highest position stays); false when
    // CanGoToPosition refuses.
    bool GoToPosition(int position);
    // The answer bars as numbers, for a screen reader: the steps drawn right
    // and wrong and the questions still to come, out of N.
    struct AnswerBarValues {
        int right = 0;
        int wrong = 0;
        int remaining = 0;
        int total = 0;
    };
    [[nodiscard]] AnswerBarValues AnswerBars() const;
    void ResetTimeBar();
    void StepTimeBar();
    void ShowPenaltyHold();
    void UpdateAnswerBars();

    // Start-up values.
    static constexpr std::array<std::uint8_t, 10> ControlBounds = {0, 7, 5, 6, 3, 4, 1, 6, 6, 2};
    static inline const QString ProgramVersion = QStringLiteral("1.36");
    QString TestIdentifier;
    std::uint8_t QuestionCount = 0;  // N
    std::uint8_t AnswerCount = 0;    // M
    QString ConfigPath;
    QString LockPath;
    std::int16_t TimeLimit = 1;
    std::uint8_t RevealEffectCount = 0;
    std::uint8_t MediumType = 0;

    // Settings 0..69, read once from the configuration file.
    std::array<std::int16_t, kSettingCount> settings{};
    std::uint8_t CompulsoryCount = 5;
    std::uint8_t MismatchCode = 0;

    // The grade scale: entries 1..GradeCount from the configuration file,
    // entry 0 set at the start of a run. Room for indices 0..15.
    std::array<std::uint8_t, 16> GradeThresholds{};
    std::array<QString, 16> GradeLabels;
    std::uint8_t GradeCount = 0;

    QString ResultsFilePath;

    // Layout.
    LayoutTable LayoutRatios{};
    std::uint8_t FirstBarRow = 0;
    BarGeometry barGeometry;

    // The scheme store List_font(1), one value per row as text.
    QStringList List_font1;

    // Run state. The student's record has one home, runRecord; the names the
    // procedures use are its fields. The identity, the stored arguments and
    // the argument being typed live in the window and the bundle, and
    // CurrentRecord() takes them from there.
    RunRecord runRecord;
    RunState& runState = runRecord.runState;
    std::array<FixedString<6>, 71>& GivenAnswers = runRecord.GivenAnswers;
    std::array<FixedString<6>, 71>& DisplayKeys = runRecord.DisplayKeys;
    std::array<FixedString<5>, 71>& HelpFlags = runRecord.HelpFlags;
    std::array<std::uint8_t, 71>& HintUsed = runRecord.HintUsed;
    std::array<std::uint8_t, 71>& ChangeCounts = runRecord.ChangeCounts;
    std::array<std::int16_t, 70>& QuestionSeconds = runRecord.QuestionSeconds;  // element q - 1
    std::uint8_t& OrderStep = runRecord.OrderStep;
    std::uint8_t& OrderOffset = runRecord.OrderOffset;
    QString& AnswerPermutation = runRecord.AnswerPermutation;
    QDateTime& RunStarted = runRecord.started;
    QString PermutationPool;
    std::uint8_t ArgumentMode = 0;
    std::uint8_t SingleChoice = 0;
    std::int32_t& RunClock = runRecord.RunClock;      // seconds of the run, never reset
    std::int32_t& LimitClock = runRecord.LimitClock;  // seconds counted against the time limit
    std::uint8_t PictureMode = 0;
    std::uint8_t RevealEffect = 0;
    std::int32_t RevealTick = 0;
    // Window units of the picture per step of each scroll bar: 1, or more for
    // a picture that exceeds the view by more than a scroll bar can count.
    std::int32_t HScrollScale = 1;
    std::int32_t VScrollScale = 1;

private:
    void endProgram();
    // Shows one modal box and marks it open while it is shown.
    BoxAnswer ShowBox(const QString& text, const QString& title, MessageStyle style);
    // A run that cannot keep its results does not go on.
    void AbandonRun(const QString& problem);
    void RefuseJournalLink();
    void OpenJournal();
    void JournalMark(journal::Mark mark);
    bool RewriteJournal(const RunRecord& now, bool force);
    void JournalFailed(const QString& error);
    void SetAsideOldJournal();
    [[nodiscard]] bool ResumeAllowed();
    [[nodiscard]] bool ResumePermitted(journal::Replay& replay) const;
    [[nodiscard]] bool ResumeWaiting() const;
    void ReserveResultsRoom();
    // The picture of the current mode: the question's picture (mode 1) or its
    // explanation picture (mode 2).
    [[nodiscard]] std::optional<content::Picture> CurrentPicture() const;
    // A reveal that stops before its last tile: the clock runs again.
    void EndReveal();
    void ShowExplanationPicture();
    // Going back to an earlier question: the argument written so far is kept,
    // and the field opens for the question gone to.
    void LeaveArgumentForEarlierQuestion();
    // The question at the position now shown again: its picture, its lock, its
    // help and the question's own clock.
    void ArriveAtEarlierQuestion();

    Ports ports_;
    content::Bundle bundle_;
    // The argument slots as the test brings them, before the student writes.
    std::array<QString, 71> initialArguments_;
    MainWindowModel model_;
    std::unique_ptr<HeldOutput> lock_;
    // The length of the lock the start found (none: no lock was there).
    std::optional<std::int64_t> lockSeen_;
    ColourDialogView* colourDialogView_ = nullptr;
    // Seconds due on the monotonic clock since StartClock, not yet counted.
    int SecondsDue();
    // Counts the seconds due without the checks of a tick: the end of the run.
    void CatchUpClock();
    // Puts a text of the program (a help text, an explanation) into the
    // argument field, keeping the student's argument first.
    void ShowInArgumentField(const QString& text);
    void ShowHelpFocus();
    void WarnBeforeTimeLimit(std::int32_t limitBefore);
    bool fieldShowsOther_ = false;  // the argument field holds a text of the program
    QString fieldOtherText_;        // ... this one, as the program left it
    MonotonicClock* monotonic_ = nullptr;  // none: every tick is one second
    std::int64_t clockStartMs_ = 0;
    std::int64_t secondsCounted_ = 0;
    bool clockStarted_ = false;
    int answerBarSteps_ = 0;  // steps UpdateAnswerBars has drawn
    bool ending_ = false;  // EndTestRun has begun
    bool ended_ = false;
    bool boxOpen_ = false;

    std::unique_ptr<DurableAppend> journal_;
    RunRecord journaled_;          // what the journal holds so far
    RunFrame journalFrame_;        // the frame it begins with
    int journalResumes_ = 0;       // the times the run was taken up again
    std::int64_t journalBytes_ = 0;
    bool journalActive_ = false;   // this run keeps a journal
    bool journalFrozen_ = false;   // the end has begun: the journal keeps the last state
    bool journalBroken_ = false;   // the record is not on the disk as it stands
    std::int32_t journalBrokenSince_ = 0;
    std::int32_t journalRetryClock_ = -1;
    bool journalWarned_ = false;   // the student was told once
    QString journalError_;
    bool exitConfirmed_ = false;   // the exit menu ends this run
    bool resumePending_ = false;
    journal::Replay resumeFrom_;
    mutable QByteArray contentFingerprint_;
    // Questions whose explanation picture has been revealed in this run: a
    // second "Обясни" shows it at once, so that the clock is stopped once only.
    std::array<bool, 71> revealed_{};
    int revealStartInterval_ = 0;
};

}  // namespace kv
