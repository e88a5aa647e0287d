#include "platform/qt_services.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace kv::platform {

namespace {

// How long the window stays after the end when a screen reader listens.
constexpr int kFarewellMs = 2500;

}  // namespace

void GiveKeyboardBack(QWidget* window) {
    if (window != nullptr && window->isVisible()) window->activateWindow();
}

BoxAnswer QtMessageBoxes::show(const QString& text, const QString& title, MessageStyle style) {
    if (beforeShow_) beforeShow_();
    QMessageBox box(parent_);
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
