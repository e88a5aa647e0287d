#include "ui/main_window.h"

#include "ui/colour_dialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextCursor>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStyle>

#include <cmath>

namespace kv::ui {
namespace {

QColor ToColor(ColourValue v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }

// Line breaks are CR LF in the model and LF in a widget.
QString ToWidgetText(const QString& text) { return QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }
QString ToModelText(const QString& text) { return QString(text).replace(QLatin1Char('\n'), QStringLiteral("\r\n")); }

int ToPixels(float units) { return static_cast<int>(std::lround(units / kUnitsPerPixel)); }

class ShapeWidget : public QWidget {
public:
    ShapeWidget(const Control& control, QWidget* parent) : QWidget(parent), control_(control) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(ToColor(control_.backColour));
        if (control_.shape == ShapeKind::Rectangle)
            p.drawRect(rect());
        else
            p.drawEllipse(rect());
    }

private:
    const Control& control_;
};

void SetColours(QWidget* w, const Control& c, QPalette::ColorRole back, QPalette::ColorRole fore) {
    QPalette pal = w->palette();
    if (c.backColour != kDefaultColour) pal.setColor(back, ToColor(c.backColour));
    if (c.foreColour != kDefaultColour) pal.setColor(fore, ToColor(c.foreColour));
    if (pal != w->palette()) w->setPalette(pal);
}

}  // namespace

MainWindowView::MainWindowView(TestNach& engine, QWidget* parent) : QMainWindow(parent), engine_(engine) {
    // Maximized with a fixed frame: no minimize, maximize or close box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setObjectName(engine_.model().window.name);
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("client"));
    client_->setAutoFillBackground(true);
    setCentralWidget(client_);
    buildMenus();
    buildControls();
    colourDialog_ = new ColourDialog(engine_, this);
    engine_.setColourDialogView(colourDialog_);
    // The window sees key presses and mouse clicks before its controls, and
    // the resizing of its client area.
    qApp->installEventFilter(this);
    // The test clock: one tick a second while the engine keeps it enabled,
    // also while a message box is open.
    timer1_.setTimerType(Qt::PreciseTimer);
    connect(&timer1_, &QTimer::timeout, this, [this] {
        engine_.Timer1_Timer();
        afterEvent();
    });
    sync();
}

MainWindowView::~MainWindowView() { engine_.setColourDialogView(nullptr); }

void MainWindowView::syncTimer() {
    const TimerState& t = engine_.model().Timer1;
    if (timer1_.interval() != t.interval) timer1_.setInterval(t.interval);
    const bool run = t.enabled && t.interval > 0 && !engine_.ended();
    if (run && !timer1_.isActive()) timer1_.start();
    if (!run && timer1_.isActive()) timer1_.stop();
}

namespace {

// The standard 16-colour palette of the burst.
QColor PaletteColour(int index) {
    static const QRgb kPalette[16] = {0x000000, 0x000080, 0x008000, 0x008080, 0x800000, 0x800080,
                                      0x808000, 0xC0C0C0, 0x808080, 0x0000FF, 0x00FF00, 0x00FFFF,
                                      0xFF0000, 0xFF00FF, 0xFFFF00, 0xFFFFFF};
    return QColor(kPalette[index < 0 ? 0 : (index > 15 ? 15 : index)]);
}

class BurstLayer : public QWidget {
public:
    BurstLayer(const MainWindowModel& model, QWidget* parent) : QWidget(parent), model_(model) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int width = model_.drawWidth;
        for (const MainWindowModel::Point& point : model_.burst)
            p.fillRect(QRectF(point.x / kUnitsPerPixel - width / 2.0, point.y / kUnitsPerPixel - width / 2.0, width,
                              width),
                       PaletteColour(point.colour));
    }

private:
    const MainWindowModel& model_;
};

}  // namespace

// The points show while they are drawn, then the surface is cleared.
void MainWindowView::drawBurst() {
    if (burstLayer_ == nullptr) burstLayer_ = new BurstLayer(engine_.model(), client_);
    burstLayer_->setGeometry(client_->rect());
    burstLayer_->raise();
    burstLayer_->show();
    burstLayer_->repaint();
    burstLayer_->hide();
}

void MainWindowView::buildMenus() {
    MainWindowModel& m = engine_.model();
    auto add = [this](MenuItem& item, auto&& addTo) {
        QAction* action = addTo(item.caption);
        action->setObjectName(item.name);
        connect(action, &QAction::triggered, this, [this, name = item.name] {
            engine_.MenuClick(name);
            afterEvent();
        });
        actions_.emplace_back(&item, action);
        return action;
    };
    QMenuBar* bar = menuBar();
    add(m.mnuKrajtest, [bar](const QString& t) { return bar->addAction(t); });
    add(m.mnu_cwiat_fint, [bar](const QString& t) { return bar->addAction(t); });
    helpMenu_ = bar->addMenu(m.mnu_help.caption);
    helpMenu_->setObjectName(m.mnu_help.name);
    for (MenuItem* item : m.helpItems()) add(*item, [this](const QString& t) { return helpMenu_->addAction(t); });
    authorsMenu_ = bar->addMenu(m.mnu_awtori.caption);
    authorsMenu_->setObjectName(m.mnu_awtori.name);
    add(m.awtor_T, [this](const QString& t) { return authorsMenu_->addAction(t); });
}

void MainWindowView::buildControls() {
    MainWindowModel& m = engine_.model();
    auto parentOf = [&](const Control& c) -> QWidget* {
        for (int i = 1; i <= 6; ++i) {
            if (&c == &m.Otgowor_E[static_cast<std::size_t>(i)]) return widgetFor(m.Frame[1].name);
            if (&c == &m.Otgowor_M[static_cast<std::size_t>(i)]) return widgetFor(m.Frame[2].name);
        }
        if (&c == &m.HScroll_T || &c == &m.VScroll_T) return widgetFor(m.Picture_T.name);
        return client_;
    };
    // Containers first, so that their children find them.
    std::vector<Control*> order = {&m.Frame[1], &m.Frame[2], &m.Picture_T};
    for (Control* c : m.allControls())
        if (c->kind != ControlKind::Frame && c->kind != ControlKind::PictureBox) order.push_back(c);

    for (Control* c : order) {
        QWidget* parent = parentOf(*c);
        QWidget* w = nullptr;
        const int index = static_cast<int>(widgets_.size());
        (void)index;
        switch (c->kind) {
            case ControlKind::TextBox:
                if (c->multiLine) {
                    auto* edit = new QPlainTextEdit(parent);
                    edit->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
                    connect(edit, &QPlainTextEdit::textChanged, this, [edit, c] {
                        if (!c->locked) c->text = ToModelText(edit->toPlainText());
                    });
                    w = edit;
                } else {
                    auto* edit = new QLineEdit(parent);
                    // Any change, also one made through the accessibility interface (a screen
                    // reader, an on-screen keyboard), reaches the engine, as in the multi-line box.
                    connect(edit, &QLineEdit::textChanged, this, [c](const QString& t) {
                        if (!c->locked) c->text = t;
                    });
                    w = edit;
                }
                break;
            case ControlKind::CommandButton: {
                auto* button = new QPushButton(parent);
                const int i = c->name.mid(8, 1).toInt();
                connect(button, &QPushButton::clicked, this, [this, i] {
                    engine_.cmdTest_Click(i);
                    afterEvent();
                });
                if (c->picture == QLatin1String("back"))
                    button->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
                else if (c->picture == QLatin1String("next"))
                    button->setIcon(style()->standardIcon(QStyle::SP_ArrowForward));
                w = button;
                break;
            }
            case ControlKind::OptionButton: {
                auto* radio = new QRadioButton(parent);
                radio->setAutoExclusive(false);  // the model keeps one selected per frame
                const int i = c->name.mid(10, 1).toInt();
                // toggled, not clicked: the toggle action of the accessibility interface and the
                // keyboard select too. Changes made by sync() itself are not events of the student.
                connect(radio, &QRadioButton::toggled, this, [this, i](bool checked) {
                    if (syncing_) return;
                    if (checked) engine_.model().setOption(i, true);
                    afterEvent();  // a selected button clicked again is selected again
                });
                w = radio;
                break;
            }
            case ControlKind::CheckBox: {
                auto* box = new QCheckBox(parent);
                const int i = c->name.mid(10, 1).toInt();
                connect(box, &QCheckBox::toggled, this, [this, i](bool checked) {
                    if (syncing_) return;
                    engine_.model().setCheck(i, checked);
                    afterEvent();
                });
                w = box;
                break;
            }
            case ControlKind::Label: {
                auto* label = new QLabel(parent);
                label->setAttribute(Qt::WA_TranslucentBackground);
                w = label;
                break;
            }
            case ControlKind::ComboBox: {
                auto* combo = new QComboBox(parent);
                combo->setEditable(true);
                combo->setInsertPolicy(QComboBox::NoInsert);
                if (c->maxLength > 0) combo->lineEdit()->setMaxLength(c->maxLength);
                combo->addItems(c->items);
                combo->setCurrentIndex(-1);
                connect(combo, &QComboBox::editTextChanged, this, [c](const QString& t) { c->text = t; });
                w = combo;
                break;
            }
            case ControlKind::Shape:
                w = new ShapeWidget(*c, parent);
                break;
            case ControlKind::Frame:
            case ControlKind::PictureBox: {
                auto* frame = new QFrame(parent);
                frame->setFrameShape(c->kind == ControlKind::PictureBox ? QFrame::Box : QFrame::NoFrame);
                frame->setAutoFillBackground(true);
                w = frame;
                break;
            }
            case ControlKind::HScrollBar:
                w = new QScrollBar(Qt::Horizontal, parent);
                break;
            case ControlKind::VScrollBar:
                w = new QScrollBar(Qt::Vertical, parent);
                break;
            case ControlKind::Window:
                break;
        }
        if (w == nullptr) continue;
        w->setObjectName(c->name);
        w->setAccessibleName(c->name);
        widgets_.emplace_back(c, w);
    }
    // The picture box lies above the tall option-button frame.
    if (QWidget* picture = widgetFor(m.Picture_T.name)) picture->raise();
}

QWidget* MainWindowView::widgetFor(const QString& controlName) const {
    for (const auto& [control, widget] : widgets_)
        if (control->name == controlName) return widget;
    return nullptr;
}

namespace {

int PlatformButton(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton: return 1;
        case Qt::RightButton: return 2;
        case Qt::MiddleButton: return 4;
        default: return 0;
    }
}

}  // namespace

bool MainWindowView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && isActiveWindow() &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Control && !static_cast<QKeyEvent*>(event)->isAutoRepeat()) {
        // The press passes the window system's window and then the focused
        // control: answer it once, where it is delivered to a control.
        QWidget* focus = QApplication::focusWidget();
        if (watched == (focus != nullptr ? static_cast<QObject*>(focus) : static_cast<QObject*>(this))) {
            engine_.Form_KeyDown(17);
            afterEvent();
        }
        return false;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // A press travels up from the control under the mouse to its parents:
        // only the first, the control it was meant for, answers it.
        if (!watched->isWidgetType()) return false;
        if (event == lastPress_ && mouse->timestamp() == lastPressTime_) return false;
        lastPress_ = event;
        lastPressTime_ = mouse->timestamp();
        const int button = PlatformButton(mouse->button());
        if (watched == client_) {
            engine_.Form_MouseDown(button);
            afterEvent();
            return false;
        }
        for (int i = 0; i <= 7; ++i) {
            auto* edit = qobject_cast<QPlainTextEdit*>(
                widgetFor(engine_.model().Text_otg[static_cast<std::size_t>(i)].name));
            if (edit != nullptr && watched == edit->viewport()) {
                engine_.Text_otg_MouseDown(i, button, static_cast<int>(edit->textCursor().selectedText().size()));
                afterEvent();
                return false;
            }
        }
    }
    if (watched == client_ && event->type() == QEvent::Resize) {
        const QSize size = static_cast<QResizeEvent*>(event)->size();
        engine_.Resize(static_cast<float>(size.width()) * kUnitsPerPixel,
                       static_cast<float>(size.height()) * kUnitsPerPixel);
        sync();
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindowView::afterEvent() {
    if (engine_.ended()) return;
    sync();
    if (engine_.model().burstCount != burstsDrawn_) {
        burstsDrawn_ = engine_.model().burstCount;
        drawBurst();
    }
    if (engine_.model().selectionCuts != selectionCutsDone_) {
        selectionCutsDone_ = engine_.model().selectionCuts;
        cutSelection();
    }
    const int requests = engine_.model().helpPopupRequests;
    if (requests != popupsShown_) {
        popupsShown_ = requests;
        helpMenu_->popup(QCursor::pos());
    }
}

// The selection of the control with the focus keeps its start and covers one
// character.
void MainWindowView::cutSelection() {
    QWidget* focus = QApplication::focusWidget();
    if (auto* edit = qobject_cast<QPlainTextEdit*>(focus)) {
        QTextCursor cursor = edit->textCursor();
        const int start = cursor.selectionStart();
        cursor.setPosition(start);
        cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        edit->setTextCursor(cursor);
        return;
    }
    QLineEdit* line = qobject_cast<QLineEdit*>(focus);
    if (auto* combo = qobject_cast<QComboBox*>(focus)) line = combo->lineEdit();
    if (line != nullptr) {
        const int start = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
        line->setSelection(start, 1);
    }
}

void MainWindowView::closeEvent(QCloseEvent* event) {
    // The window has no close box: closing it is the exit menu, with its question.
    event->ignore();
    if (engine_.ended()) {
        event->accept();
        return;
    }
    engine_.MenuClick(engine_.model().mnuKrajtest.name);
    if (engine_.ended())
        event->accept();
    else
        afterEvent();
}

void MainWindowView::syncMenu(const MenuItem& item, QAction* action) {
    if (action->text() != item.caption) action->setText(item.caption);
    action->setVisible(item.visible);
    action->setEnabled(item.enabled);
}

void MainWindowView::syncControl(const Control& c, QWidget* w) {
    const QRect geometry(ToPixels(c.geometry.left), ToPixels(c.geometry.top), ToPixels(c.geometry.width),
                         ToPixels(c.geometry.height));
    if (c.kind == ControlKind::ComboBox)
        w->setGeometry(geometry.x(), geometry.y(), geometry.width(), w->sizeHint().height());
    else if (w->geometry() != geometry)
        w->setGeometry(geometry);
    w->setVisible(c.visible);
    w->setEnabled(c.enabled);
    if (w->toolTip() != c.toolTip) w->setToolTip(c.toolTip);

    QFont font = w->font();
    if (!c.fontName.isEmpty()) font.setFamily(c.fontName);
    if (c.fontSize > 0) font.setPointSize(c.fontSize);
    font.setBold(c.bold);
    font.setItalic(c.italic);
    font.setUnderline(c.underline);
    if (font != w->font()) w->setFont(font);

    switch (c.kind) {
        case ControlKind::TextBox:
            SetColours(w, c, QPalette::Base, QPalette::Text);
            if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) {
                edit->setReadOnly(c.locked);
                const QString shown = ToWidgetText(c.text);
                if (edit->toPlainText() != shown) edit->setPlainText(shown);
            } else if (auto* line = qobject_cast<QLineEdit*>(w)) {
                line->setReadOnly(c.locked);
                if (c.maxLength > 0) line->setMaxLength(c.maxLength);
                if (line->text() != c.text) line->setText(c.text);
            }
            break;
        case ControlKind::CommandButton:
        case ControlKind::OptionButton:
        case ControlKind::CheckBox: {
            auto* button = static_cast<QAbstractButton*>(w);
            SetColours(w, c, QPalette::Button, QPalette::ButtonText);
            if (c.kind == ControlKind::CommandButton) w->setAutoFillBackground(c.backColour != kDefaultColour);
            if (button->text() != c.text) button->setText(c.text);
            if (c.kind != ControlKind::CommandButton && button->isChecked() != c.checked)
                button->setChecked(c.checked);
            break;
        }
        case ControlKind::Label: {
            SetColours(w, c, QPalette::Window, QPalette::WindowText);
            auto* label = static_cast<QLabel*>(w);
            label->setText(c.text);
            label->setFrameShape(c.border ? QFrame::Box : QFrame::NoFrame);
            break;
        }
        case ControlKind::ComboBox: {
            auto* combo = static_cast<QComboBox*>(w);
            if (combo->count() != c.items.size()) {
                combo->clear();
                combo->addItems(c.items);
            }
            for (int i = 0; i < c.items.size(); ++i)
                if (combo->itemText(i) != c.items.at(i)) combo->setItemText(i, c.items.at(i));
            if (combo->currentText() != c.text) combo->setEditText(c.text);
            break;
        }
        case ControlKind::Frame:
        case ControlKind::PictureBox:
            SetColours(w, c, QPalette::Window, QPalette::WindowText);
            break;
        case ControlKind::Shape:
            w->update();
            break;
        default:
            break;
    }
}

void MainWindowView::sync() {
    const bool outer = !syncing_;
    syncing_ = true;
    const MainWindowModel& m = engine_.model();
    if (windowTitle() != m.window.text) setWindowTitle(m.window.text);
    QPalette pal = client_->palette();
    pal.setColor(QPalette::Window, ToColor(m.window.backColour));
    client_->setPalette(pal);
    for (const auto& [control, widget] : widgets_) syncControl(*control, widget);
    for (const auto& [item, action] : actions_) syncMenu(*item, action);
    helpMenu_->setEnabled(m.mnu_help.enabled);
    helpMenu_->menuAction()->setVisible(m.mnu_help.visible);
    syncTimer();
    if (outer) syncing_ = false;
}

}  // namespace kv::ui
