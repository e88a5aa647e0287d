#include "platform/qt_services.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>
#include <QWindow>

#include <algorithm>

namespace kv::platform {

namespace {

// How long the window stays after the end when a screen reader listens.
constexpr int kFarewellMs = 2500;

// A message box that stays within the screen. The toolkit sizes a box for its
// whole text; at a large size on a small or dense screen (24 points at 192 dpi
// on 1024 x 768) that is taller than the screen, and the buttons, which answer
// the question, are off it. Such a box shows its text in a pane that scrolls
// (a Tab stop, so that the arrow keys scroll it) and keeps its buttons in sight.
class ScreenFittingBox : public QMessageBox {
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override {
        QMessageBox::showEvent(event);  // the toolkit sizes the box for its text here
        fitToScreen();
    }
    bool event(QEvent* event) override {
        const bool done = QMessageBox::event(event);
        // The toolkit sizes the box anew on every layout request; a fitted box
        // keeps its fitted size and its wrapped text.
        if (event->type() == QEvent::LayoutRequest && scroll_ != nullptr) keepFitted();
        // A window manager places a box by rules of its own and learns its frame only
        // once it is mapped: the frame is brought back inside the screen afterwards.
        if ((event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show) &&
            !placeQueued_) {
            placeQueued_ = true;
            QTimer::singleShot(0, this, [this] {
                placeQueued_ = false;
                keepInside();
            });
        }
        return done;
    }

private:
    // The screen's room for the box's frame: its available area less the
    // decoration a window manager draws around a window (as around the main one).
    QSize room() const {
        const QScreen* at = screen();
        if (at == nullptr) return {};
        QMargins decoration;
        for (const QWidget* w : {static_cast<const QWidget*>(this), static_cast<const QWidget*>(parentWidget())}) {
            const QWindow* handle = w != nullptr ? w->window()->windowHandle() : nullptr;
            if (handle == nullptr) continue;
            const QMargins m = handle->frameMargins();
            decoration = QMargins(std::max(decoration.left(), m.left()), std::max(decoration.top(), m.top()),
                                  std::max(decoration.right(), m.right()), std::max(decoration.bottom(), m.bottom()));
        }
        return at->availableGeometry().size().shrunkBy(decoration);
    }

    void fitToScreen() {
        const QSize space = room();
        if (space.isEmpty() || (height() <= space.height() && width() <= space.width())) return;
        auto* label = findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
        auto* grid = qobject_cast<QGridLayout*>(layout());
        const int index = grid != nullptr && label != nullptr ? grid->indexOf(label) : -1;
        if (index < 0) return;
        grid->activate();
        int row = 0;
        int column = 0;
        int rows = 0;
        int columns = 0;
        grid->getItemPosition(index, &row, &column, &rows, &columns);
        const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
        const int textWidth = std::max(1, std::min(label->width(), space.width() - (width() - label->width()) - bar));
        const int rest = height() - label->height();  // the buttons, the margins, the spacing
        grid->removeWidget(label);
        scroll_ = new QScrollArea(this);
        scroll_->setObjectName(QStringLiteral("textPane"));
        scroll_->setFrameShape(QFrame::NoFrame);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        scroll_->setWidgetResizable(true);
        scroll_->setFocusPolicy(Qt::StrongFocus);
        scroll_->setAccessibleName(QStringLiteral("Текст"));
        label->setWordWrap(true);
        scroll_->setWidget(label);
        const int paneHeight = std::max(QFontMetrics(label->font()).lineSpacing(), space.height() - rest);
        scroll_->setFixedSize(textWidth + bar, paneHeight);
        grid->addWidget(scroll_, row, column, rows, columns);
        fitted_ = QSize(std::min(space.width(), width() - label->width() + textWidth + bar), rest + paneHeight);
        keepFitted();
        adjustPosition(parentWidget());
    }

    void keepInside() {
        const QScreen* at = screen();
        if (at == nullptr || !isVisible()) return;
        const QRect area = at->availableGeometry();
        QRect frame = frameGeometry();
        // A text pane gives up what the box's own frame takes beyond the room it was fitted to.
        if (scroll_ != nullptr && frame.height() > area.height()) {
            const int over = frame.height() - area.height();
            scroll_->setFixedHeight(std::max(QFontMetrics(scroll_->font()).lineSpacing(), scroll_->height() - over));
            fitted_.rheight() -= over;
            keepFitted();
            frame = frameGeometry();
        }
        QPoint to = frame.topLeft();
        if (frame.right() > area.right()) to.setX(area.right() - frame.width() + 1);
        if (to.x() < area.left()) to.setX(area.left());
        if (frame.bottom() > area.bottom()) to.setY(area.bottom() - frame.height() + 1);
        if (to.y() < area.top()) to.setY(area.top());
        if (to != frame.topLeft()) move(to);
    }

    void keepFitted() {
        if (auto* label = qobject_cast<QLabel*>(scroll_->widget()); label != nullptr && !label->wordWrap())
            label->setWordWrap(true);
        if (minimumSize() != fitted_ || maximumSize() != fitted_) setFixedSize(fitted_);
    }

    QScrollArea* scroll_ = nullptr;
    QSize fitted_;
    bool placeQueued_ = false;
};

}  // namespace

void GiveKeyboardBack(QWidget* window) {
    if (window != nullptr && window->isVisible()) window->activateWindow();
}

BoxAnswer QtMessageBoxes::show(const QString& text, const QString& title, MessageStyle style) {
    if (beforeShow_) beforeShow_();
    ScreenFittingBox box(parent_);
    box.setWindowTitle(title.isEmpty() ? applicationTitle_ : title);
    box.setText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    box.setObjectName(QStringLiteral("Кварелон"));
    if (const double scale = fontScale_ ? fontScale_() : 1.0; scale != 1.0) {
        QFont font = box.font();
        if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * scale);
        box.setFont(font);
    }
    // A screen reader reads the box's text from its label when the box opens;
    // no description repeats it.
    switch (style) {
        case MessageStyle::CriticalOk:
        case MessageStyle::CriticalOkDefault2:
            box.setIcon(QMessageBox::Critical);
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case MessageStyle::YesNoDefaultNo:
            box.setIcon(QMessageBox::NoIcon);
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::No);
            break;
        case MessageStyle::PlainOk:
        case MessageStyle::Ok:
            box.setIcon(QMessageBox::NoIcon);
            box.setStandardButtons(QMessageBox::Ok);
            break;
    }
    box.setEscapeButton(style == MessageStyle::YesNoDefaultNo ? QMessageBox::No : QMessageBox::Ok);
    const int result = box.exec();
    GiveKeyboardBack(parent_);
    if (afterClose_) afterClose_();
    return result == QMessageBox::Yes ? BoxAnswer::Yes : BoxAnswer::No;
}

void QtClipboard::clear() {
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear(QClipboard::Clipboard);
    if (clipboard->supportsSelection()) clipboard->clear(QClipboard::Selection);
}

QStringList QtScreenFonts::families() const { return QFontDatabase::families(); }

void QtProcessControl::endProgram() {
    ended_ = true;
    // A screen reader is still saying why the window closes: the window stays a
    // moment longer, and nothing in it acts any more (the engine has ended).
    if (QAccessible::isActive()) {
        QTimer::singleShot(kFarewellMs, qApp, [] { QCoreApplication::exit(0); });
        return;
    }
    QCoreApplication::exit(0);
}

}  // namespace kv::platform
