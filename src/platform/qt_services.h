#pragma once
// The windowing doors of the engine on Qt Widgets: message boxes, the
// clipboard, the screen fonts and the end of the program.

#include "engine/ports.h"

class QWidget;

namespace kv::platform {

// A closed box or dialog gives the keyboard back to the window it was opened
// over. A window manager does that by itself; without one (a kiosk session) the
// X server leaves the input focus on the root window and the keyboard goes nowhere.
void GiveKeyboardBack(QWidget* window);

class QtMessageBoxes : public MessageBoxService {
public:
    void setParent(QWidget* parent) { parent_ = parent; }
    BoxAnswer show(const QString& text, const QString& title, MessageStyle style) override;

private:
    QWidget* parent_ = nullptr;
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
