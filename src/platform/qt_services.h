#pragma once
// The windowing doors of the engine on Qt Widgets: message boxes, the
// clipboard, the screen fonts and the end of the program.

#include "engine/ports.h"

#include <functional>

class QWidget;

namespace kv::platform {

// A closed box or dialog gives the keyboard back to the window it was opened
// over. A window manager does that by itself; without one (a kiosk session) the
// X server leaves the input focus on the root window and the keyboard goes nowhere.
void GiveKeyboardBack(QWidget* window);

class QtMessageBoxes : public MessageBoxService {
public:
    void setParent(QWidget* parent) { parent_ = parent; }
    // The title of a box that is given none: the application's title.
    void setApplicationTitle(const QString& title) { applicationTitle_ = title; }
    // Runs before each box opens: the window shows what the engine has done
    // so far, and its clock runs under the box.
    void setBeforeShow(std::function<void()> beforeShow) { beforeShow_ = std::move(beforeShow); }
    // The size the student chose for the window's text, as a factor of the
    // design's: a box is read at the same size.
    void setFontScale(std::function<double()> fontScale) { fontScale_ = std::move(fontScale); }
    // Runs after each box has closed and the keyboard went back to the window:
    // the window puts it on one of its controls.
    void setAfterClose(std::function<void()> afterClose) { afterClose_ = std::move(afterClose); }
    BoxAnswer show(const QString& text, const QString& title, MessageStyle style) override;

private:
    QWidget* parent_ = nullptr;
    QString applicationTitle_;
    std::function<void()> beforeShow_;
    std::function<double()> fontScale_;
    std::function<void()> afterClose_;
};

class QtClipboard : public Clipboard {
public:
    void clear() override;
};

class QtScreenFonts : public ScreenFonts {
public:
    [[nodiscard]] QStringList families() const override;
};

// Leaves the event loop; before the loop runs, the caller sees ended().
class QtProcessControl : public ProcessControl {
public:
    void endProgram() override;
    [[nodiscard]] bool ended() const { return ended_; }

private:
    bool ended_ = false;
};

}  // namespace kv::platform
