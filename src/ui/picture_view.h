#pragma once
// The picture viewer's widgets: the picture box Picture_T, which paints what
// the engine's picture surface holds, the full-size window Test_GraO, and the
// binding of the scroll bars and of the reveal timer Timer2. The engine
// decides which picture and which rectangles; these only draw them.

#include <QFrame>
#include <QHash>
#include <QPixmap>
#include <QTimer>
#include <functional>

#include "engine/test_nach.h"

class QLabel;
class QScrollArea;
class QScrollBar;

namespace kv::ui {

// What a screen reader says of a picture whose author did not say what it shows.
inline const QString kPictureWithoutWords =
    QStringLiteral("Картина без описание: авторът на теста не е описал какво показва");

// Pixels of a length in window units, rounded.
int PicturePixels(float units);

// The picture of that name: from the PNG bytes the test carries, or from the
// file or resource the name points to.
QPixmap LoadPicture(const content::Bundle& bundle, const QString& name);

// Picture_T: its background colour, its background picture at the top left
// of its inner area, then the copies of the surface in order. It takes the
// keyboard too: Enter or Space does what a click does, the arrow keys scroll.
class PictureBox : public QFrame {
public:
    PictureBox(const PictureSurface& surface, const content::Bundle& bundle, QWidget* parent);
    // The student clicked the box with the left button, or pressed Enter or Space on it.
    std::function<void()> clicked;
    // An arrow key: -1 or 1 steps across and down.
    std::function<void(int across, int down)> scrolled;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    const QPixmap& pixmap(const QString& resource);
    const PictureSurface& surface_;
    const content::Bundle& bundle_;
    QHash<QString, QPixmap> pixmaps_;
    bool pressed_ = false;
};

// Test_GraO: the picture at full size, in a tool window beside the main
// window that does not block it.
class FullSizeWindow : public QWidget {
public:
    explicit FullSizeWindow(QWidget* owner);
    // Shows the window with what the model holds, centred on its owner.
    void showFor(const FullSizePictureWindow& model, const content::Bundle& bundle);
    QLabel* display() const { return display_; }

private:
    QScrollArea* area_ = nullptr;
    QLabel* display_ = nullptr;  // Grafika(0)
};

class PictureViewBinding : public QObject {
public:
    // `afterEvent` copies the model into the widgets after an engine call.
    PictureViewBinding(TestNach& engine, PictureBox* box, QScrollBar* horizontal, QScrollBar* vertical,
                       QWidget* owner, std::function<void()> afterEvent);

    // After every event: the scroll bars' ranges, the surface, Timer2 and a
    // requested full-size window.
    void sync();
    FullSizeWindow* fullSizeWindow() const { return fullSize_; }

private:
    void syncBar(const Control& control, QScrollBar* bar);

    TestNach& engine_;
    PictureBox* box_;
    QScrollBar* horizontal_;
    QScrollBar* vertical_;
    QWidget* owner_;
    std::function<void()> afterEvent_;
    FullSizeWindow* fullSize_ = nullptr;
    QTimer timer2_;
    int revision_ = -1;
    int showsDone_ = 0;
    bool syncing_ = false;
};

}  // namespace kv::ui
