/*
 * Paints the engine's picture surface into a box and carries the user's clicks, keys, scroll bar
 * moves and timer ticks back to the engine. The binding joins the two directions: input calls an
 * engine method and then runs afterEvent_, while sync() copies the model's state into the bars,
 * the box, the timer and the full-size window. During the copying syncing_ is raised, so that bar
 * changes made by sync() do not come back to the engine as the user's own. Bar moves from the
 * keyboard and from the mouse share one path, the bar's valueChanged signal.
 */
#include "ui/picture_view.h"

#include "ui/accessibility.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace kv::ui {

// std::lround rounds halves away from zero, so 2.5 pixels give 3 and -2.5 give -3. Negative
// lengths do occur: the shift in paintEvent is a difference of two positions.
int PicturePixels(float units) { return static_cast<int>(std::lround(units / kPictureUnitsPerPixel)); }

// Bytes carried by the bundle win over a file or resource of the same name. A picture that cannot
// be decoded comes back as a null pixmap, whose empty rectangle makes paintEvent skip the copies
// taken from it.
QPixmap LoadPicture(const content::Bundle& bundle, const QString& name) {
    const QByteArray bytes = bundle.pictureBytes(name);
    if (bytes.isEmpty()) return QPixmap(name);
    QPixmap picture;
    picture.loadFromData(bytes, "PNG");
    return picture;
}

PictureBox::PictureBox(const PictureSurface& surface, const content::Bundle& bundle, QWidget* parent)
    : QFrame(parent), surface_(surface), bundle_(bundle) {
    // Named before a screen reader first asks for it: the name makes it a picture.
    setObjectName(kPictureBoxName);
    setFrameShape(QFrame::Box);
    setLineWidth(1);
    setAutoFillBackground(true);
}

// Decodes a picture at its first use and keeps the result, a null pixmap included, so a name that
// failed is not tried again. The reference points into the hash, where a later insertion may move
// the entries: do not hold it across another call.
const QPixmap& PictureBox::pixmap(const QString& resource) {
    auto it = pixmaps_.find(resource);
    if (it == pixmaps_.end()) it = pixmaps_.insert(resource, LoadPicture(bundle_, resource));
    return it.value();
}

void PictureBox::paintEvent(QPaintEvent* event) {
    QFrame::paintEvent(event);
    const QRect inner = contentsRect();
    QPainter painter(this);
    painter.setClipRect(inner);
    painter.translate(inner.topLeft());
    if (!surface_.picture.isEmpty()) painter.drawPixmap(0, 0, pixmap(surface_.picture));
    for (const PictureCopy& copy : surface_.copies) {
        const QPixmap& source = pixmap(copy.picture);
        // Source edges rounded one by one, so that tiles side by side meet
        // without a gap; each pixel keeps its distance to the destination.
        const int left = PicturePixels(copy.sourceLeft);
        const int top = PicturePixels(copy.sourceTop);
        // The corners of a QRect are inclusive, hence the -1. With a left edge at 10.4 pixels and
        // a width of 5.3, the edges round to 10 and 16 and the part covers columns 10 to 15; a
        // neighbour starting at 15.7 begins at 16. Rounding the width by itself would give 5 and
        // leave column 15 empty.
        const QRect wanted(QPoint(left, top), QPoint(PicturePixels(copy.sourceLeft + copy.width) - 1,
                                                     PicturePixels(copy.sourceTop + copy.height) - 1));
        const QRect part = wanted & source.rect();
        if (part.isEmpty()) continue;
        // Added to the clipped corner, not to the wanted one, so clipping does not move the pixels
        // that remain. With a shift of 20, a part wanted from column -3 is clipped to start at 0
        // and lands at 20, where that column belongs.
        const QPoint shift(PicturePixels(copy.left - copy.sourceLeft),
                           PicturePixels(copy.top - copy.sourceTop));
        painter.drawPixmap(part.topLeft() + shift, source, part);
    }
}

// Pressing another button while the left one is held sets this to false, so the release that
// follows is no click.
void PictureBox::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton;
    QFrame::mousePressEvent(event);
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
    const bool click =
        pressed_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    pressed_ = false;
    QFrame::mouseReleaseEvent(event);
    if (click && clicked) clicked();
}

void PictureBox::keyPressEvent(QKeyEvent* event) {
    // The number pad's Enter carries KeypadModifier, which must not count as a modifier here.
    // Combinations with Ctrl, Shift or Alt go on to QFrame.
    if ((event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        int across = 0;
        int down = 0;
        switch (event->key()) {
            case Qt::Key_Return:
            case Qt::Key_Enter:
            case Qt::Key_Space:
                // A key held down clicks once; its repeats are swallowed by the return.
                if (!event->isAutoRepeat() && clicked) clicked();
                return;
            case Qt::Key_Left: across = -1; break;
            case Qt::Key_Right: across = 1; break;
            case Qt::Key_Up: down = -1; break;
            case Qt::Key_Down: down = 1; break;
            default: break;
        }
        if ((across != 0 || down != 0) && scrolled) {
            scrolled(across, down);
            return;
        }
    }
    QFrame::keyPressEvent(event);
}

FullSizeWindow::FullSizeWindow(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("Test_GraO"));
    setAccessibleName(QStringLiteral("Test_GraO"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    area_ = new QScrollArea(this);
    area_->setFrameShape(QFrame::NoFrame);
    area_->setAlignment(Qt::AlignCenter);
    display_ = new QLabel;
    display_->setObjectName(QStringLiteral("Grafika(0)"));
    display_->setAccessibleName(QStringLiteral("Grafika(0)"));
    area_->setWidget(display_);
    layout->addWidget(area_);
}

void FullSizeWindow::showFor(const FullSizePictureWindow& model, const content::Bundle& bundle) {
    setWindowTitle(model.caption);
    const QPixmap picture = LoadPicture(bundle, model.picture);
    display_->setPixmap(picture);
    display_->setAccessibleDescription(model.alt.simplified());
    // The display box sits at its design offset, with the same margin on
    // the right and below.
    const int margin = PicturePixels(model.pictureLeft);
    const QSize wanted(PicturePixels(model.pictureWidth) + 2 * margin,
                       PicturePixels(model.pictureHeight) + 2 * margin);
    display_->setFixedSize(wanted);
    display_->setAlignment(Qt::AlignCenter);
    // A picture larger than the screen scrolls inside the window.
    QSize size = wanted;
    QWidget* owner = parentWidget();
    const QScreen* screen =
        owner != nullptr && owner->screen() != nullptr ? owner->screen() : QGuiApplication::primaryScreen();
    // On an available area of 1920 x 1080 the limit is 1728 x 972, so a wanted 2000 x 500 becomes
    // 1728 x 500 and scrolls sideways.
    if (screen != nullptr) size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    setFixedSize(size);
    show();
    // Centred on its owner, frame and caption included.
    if (owner != nullptr) {
        // Measured after show(), because a window has no frame to measure before it.
        QRect frame = frameGeometry();
        frame.moveCenter(owner->frameGeometry().center());
        move(frame.topLeft());
    }
    raise();
    activateWindow();
}

PictureViewBinding::PictureViewBinding(TestNach& engine, PictureBox* box, QScrollBar* horizontal,
                                       QScrollBar* vertical, QWidget* owner, std::function<void()> afterEvent)
    : QObject(owner),
      engine_(engine),
      box_(box),
      horizontal_(horizontal),
      vertical_(vertical),
      owner_(owner),
      afterEvent_(std::move(afterEvent)) {
    box_->clicked = [this] {
        engine_.Picture_T_Click();
        afterEvent_();
    };
    // A step of the bar as its arrow does; the bar tells the engine.
    box_->scrolled = [this](int across, int down) {
        // setValue keeps to the bar's range and signals only a real change, so an arrow key at the
        // end of the bar does not reach the engine.
        if (across != 0) horizontal_->setValue(horizontal_->value() + across * horizontal_->singleStep());
        if (down != 0) vertical_->setValue(vertical_->value() + down * vertical_->singleStep());
    };
    // Dragging the thumb (the bar's Scroll event) does what a change does.
    connect(horizontal_, &QScrollBar::valueChanged, this, [this](int value) {
        if (syncing_) return;
        engine_.HScroll_T_Change(value);
        afterEvent_();
    });
    connect(vertical_, &QScrollBar::valueChanged, this, [this](int value) {
        if (syncing_) return;
        engine_.VScroll_T_Change(value);
        afterEvent_();
    });
    timer2_.setTimerType(Qt::PreciseTimer);
    connect(&timer2_, &QTimer::timeout, this, [this] {
        engine_.Timer2_Timer();
        afterEvent_();
    });
}

void PictureViewBinding::syncBar(const Control& control, QScrollBar* bar) {
    // The range goes before the value, since setValue clamps to the range in force: with an old
    // maximum of 100, a model at 250 of 300 would stop at 100.
    if (bar->minimum() != 0 || bar->maximum() != control.maximum) bar->setRange(0, control.maximum);
    if (bar->singleStep() != control.smallChange) bar->setSingleStep(control.smallChange);
    if (bar->pageStep() != control.largeChange) bar->setPageStep(control.largeChange);
    if (bar->value() != control.value) bar->setValue(control.value);
}

void PictureViewBinding::sync() {
    syncing_ = true;
    const MainWindowModel& m = engine_.model();
    syncBar(m.HScroll_T, horizontal_);
    syncBar(m.VScroll_T, vertical_);
    syncing_ = false;

    if (m.Picture_T_surface.revision != revision_) {
        revision_ = m.Picture_T_surface.revision;
        box_->update();
    }

    // An interval of 0 keeps the timer silent.
    const TimerState& t = m.Timer2;
    // Set only when it differs: sync() runs after every event, and setting the interval of a
    // running timer starts its count anew, which would put off the next tick.
    if (t.interval > 0 && timer2_.interval() != t.interval) timer2_.setInterval(t.interval);
    const bool run = t.enabled && t.interval > 0 && !engine_.ended();
    if (run && !timer2_.isActive()) timer2_.start();
    if (!run && timer2_.isActive()) timer2_.stop();

    // A counter and not a flag: requests made between two syncs open the window once, and a later
    // request shows the same window again with the new picture. The window belongs to owner_,
    // which deletes it.
    if (m.Test_GraO.showRequests != showsDone_) {
        showsDone_ = m.Test_GraO.showRequests;
        if (fullSize_ == nullptr) fullSize_ = new FullSizeWindow(owner_);
        fullSize_->showFor(m.Test_GraO, engine_.bundle());
    }
}

}  // namespace kv::ui
