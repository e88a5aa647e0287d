#pragma once
// The Qt binding of Test_Nach: real widgets that show the engine's window
// model, and widget events turned into engine calls. No test logic here.

#include "engine/test_nach.h"

#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include <map>
#include <vector>

class QAbstractButton;
class QAction;
class QKeyEvent;
class QLabel;

namespace kv::ui {
class ColourDialog;
class PictureViewBinding;
}

namespace kv::ui {

// Window units per pixel: the design is measured in twips, 15 to a pixel.
inline constexpr float kUnitsPerPixel = 15.0F;

class MainWindowView : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindowView(TestNach& engine, QWidget* parent = nullptr);
    ~MainWindowView() override;

    // Copies the model into the widgets.
    void sync();
    // Shows the window over the whole available area of its screen, maximized,
    // and keeps it there: with or without a window manager.
    void showOnWholeScreen();
    // The help menu, also opened as a pop-up.
    QMenu* helpMenu() const { return helpMenu_; }

    QWidget* widgetFor(const QString& controlName) const;
    // After a box or dialog has closed: the keyboard goes to the control that had
    // it before (the menu bar that opened the box is no place to be left on), or
    // to the first control that takes it.
    void returnKeyboardToControl();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    void buildControls();
    void buildMenus();
    void buildTabOrder();
    void syncAccessibleNames();
    void afterEvent();
    bool refuseInput();
    void syncControl(const Control& control, QWidget* widget);
    void syncMenu(const MenuItem& item, QAction* action);
    void syncUnansweredMenu();
    void syncAnswerBars();
    void syncTimer();
    void drawBurst();
    void burstFrame();
    void cutSelection();
    void fitToScreen();
    bool isGuardedField(QObject* object) const;
    bool keyOfTheWindow(QObject* watched, const QKeyEvent& key);
    bool lockedAnswer(QObject* object) const;
    bool keepLockedAnswer(QObject* watched, QEvent* event);
    static QList<QAbstractButton*> answersBeside(QWidget* here);
    bool wrapAnswers(QObject* watched, const QKeyEvent& key);
    void syncAnswerTabStop();
    void flowAnswers();
    void placeFocusRing();
    void sayAnnouncements();
    bool moveRequestedFocus();

    TestNach& engine_;
    QWidget* client_ = nullptr;
    QMenu* helpMenu_ = nullptr;
    std::vector<std::pair<Control*, QWidget*>> widgets_;
    std::vector<std::pair<MenuItem*, QAction*>> actions_;
    QString weightQuestion_;  // the question whose weight was last considered for telling
    QString weightTold_;      // the weight's tool tip last told
    QString weightSaid_;      // the question box's description now: its weight when it changed
    double answerPoints_ = 0;  // the answers' size where flowAnswers brought it down, else 0
    std::map<QWidget*, QRect> placed_;  // where flowAnswers put a control instead of the design's place
    QMenu* authorsMenu_ = nullptr;
    QMenu* unansweredMenu_ = nullptr;  // says the questions without an answer, goes to one
    std::vector<std::pair<int, bool>> unansweredListed_;  // its positions and whether each can be gone to
    int popupsShown_ = 0;
    int burstsDrawn_ = 0;
    int selectionCutsDone_ = 0;
    qsizetype announcementsSaid_ = 0;
    int focusRequestsDone_ = 0;
    QString missedFocusSaid_;  // what a control that could not take the keyboard would have told
    QWidget* focusRing_ = nullptr;
    QMetaObject::Connection focusFollower_;  // the focus indicator drawn around the control with the keyboard
    QLabel* announcer_ = nullptr;  // says the engine's announcements to a screen reader
    QPointer<QWidget> menuReturnFocus_;
    QPointer<QWidget> lastControl_;  // the control of the client area that last had the keyboard  // where Escape from the menu bar opened by F10 goes
    const QEvent* lastPress_ = nullptr;
    quint64 lastPressTime_ = 0;
    QTimer timer1_;
    bool tickQueued_ = false;  // a tick waits in the event queue
    bool resyncQueued_ = false;  // refused input waits to be undone
    ColourDialog* colourDialog_ = nullptr;
    QWidget* burstLayer_ = nullptr;
    QTimer burstTimer_;
    int burstFrame_ = 0;
    bool syncing_ = false;  // sync() is setting the widgets from the model
    PictureViewBinding* pictureView_ = nullptr;  // the picture box, its bars, Timer2, Test_GraO
    bool wholeScreen_ = false;  // showOnWholeScreen() holds the window's place
    bool fitPending_ = false;
    bool lastInputByKey_ = false;
    QWidget* guardTarget_ = nullptr;  // the field a guard step was asked for  // the last key or mouse press was a key
};

}  // namespace kv::ui
