#include "ui/main_window.h"

#include "ui/accessibility.h"
#include "ui/colour_dialog.h"
#include "ui/picture_view.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QFocusEvent>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QToolTip>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kv::ui {
namespace {

QColor ToColor(ColourValue v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }

// Line breaks are CR LF in the model and LF in a widget.
QString ToWidgetText(const QString& text) { return QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")); }
QString ToModelText(const QString& text) { return QString(text).replace(QLatin1Char('\n'), QStringLiteral("\r\n")); }

// How often the clock is asked whether a second has passed.
constexpr int kClockPollsPerSecond = 4;

int ToPixels(float units) { return static_cast<int>(std::lround(units / kUnitsPerPixel)); }

// An answer button that cannot be changed now (see keepLockedAnswer).
constexpr const char* kLockedProperty = "kvarelonLocked";

// The smallest size a caption is brought down to so that it fits its box.
constexpr double kSmallestPoints = 6.0;

// Whether the control's text, in the given font, is shown whole in a widget of
// the given size. Boxes that scroll (the multi-line fields) always fit; a box
// the student types into needs only the height of a line.
bool TextFits(const QWidget* w, const Control& c, const QFont& font, QSize box) {
    const QFontMetricsF fm(font);
    const int frame = w->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, w);
    QSizeF room;
    QSizeF need;
    switch (c.kind) {
        case ControlKind::CommandButton: {
            if (c.text.isEmpty()) return true;
            const auto* button = static_cast<const QPushButton*>(w);
            QStyleOptionButton opt;
            opt.initFrom(w);
            opt.rect = QRect(QPoint(0, 0), box);
            opt.text = c.text;
            opt.icon = button->icon();
            opt.iconSize = button->iconSize();
            room = w->style()->subElementRect(QStyle::SE_PushButtonContents, &opt, w).size();
            need = fm.size(Qt::TextShowMnemonic, c.text);
            if (!opt.icon.isNull()) need.rwidth() += opt.iconSize.width() + 4;
            break;
        }
        case ControlKind::Label:
            if (c.text.isEmpty()) return true;
            room = QSizeF(box) - QSizeF(c.border ? 2 : 0, c.border ? 2 : 0);
            need = fm.size(0, c.text);
            break;
        case ControlKind::TextBox:
            if (qobject_cast<const QLineEdit*>(w) == nullptr) return true;
            // A frame on each side and the line's own margins (2 across, 1 down).
            room = QSizeF(box.width() - 2 * frame - 4, box.height() - 2 * frame - 2);
            need = QSizeF(c.locked ? fm.horizontalAdvance(c.text) : 0.0, fm.height());
            break;
        case ControlKind::ComboBox: {
            // The box takes its natural height: a line of text and the style's edges around it.
            const int edges = w->sizeHint().height() - QFontMetrics(w->font()).height();
            room = QSizeF(box);
            need = QSizeF(0.0, fm.height() + edges);
            break;
        }
        default:
            return true;
    }
    return need.width() <= room.width() && need.height() <= room.height();
}

// A combo box's height on screen: its natural height, unless even at the
// smallest caption that would reach the row below; then the room of its row,
// which still holds a line of its text.
int ComboHeight(const QWidget* w, QSize designBox) {
    const int natural = w->sizeHint().height();
    if (natural <= designBox.height()) return natural;
    return std::max(designBox.height(), QFontMetrics(w->font()).height() + 2);
}

// An answer is its five-character label followed by its text (see AnswerLabel).
constexpr int kAnswerLabelLength = 5;

// Lays out one block of an answer with a hanging indent: the first line of the
// first block starts at the label, every further line under the answer's own
// text, `indent` to the right. Returns the block's height.
qreal LayOutHanging(QTextLayout& layout, qreal left, qreal width, qreal indent, bool firstBlock) {
    qreal height = 0;
    layout.beginLayout();
    for (int i = 0;; ++i) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        const qreal x = firstBlock && i == 0 ? 0 : std::min(indent, width / 2);
        line.setLeadingIncluded(true);
        line.setLineWidth(width - x);
        line.setPosition(QPointF(left + x, height));
        height += line.height();
        if (line.leading() < 0) height += std::ceil(line.leading());
    }
    layout.endLayout();
    return height;
}

// The width of an answer's label in a font: where its text starts.
qreal LabelAdvance(const QString& text, const QFont& font) {
    return QFontMetricsF(font).horizontalAdvance(text.left(kAnswerLabelLength));
}

// The layout of an answer box: the plain text box's own, with the lines after the
// first laid out again under the answer's text rather than under its label.
class HangingAnswerLayout : public QPlainTextDocumentLayout {
public:
    explicit HangingAnswerLayout(QTextDocument* document) : QPlainTextDocumentLayout(document) {}
    // The label the answer's text starts with; a text without it is laid out plainly.
    void setLabel(const QString& label) { label_ = label; }

    QRectF blockBoundingRect(const QTextBlock& block) const override {
        QRectF bounds = QPlainTextDocumentLayout::blockBoundingRect(block);  // lays the block out when it is not
        if (!block.isValid() || !block.isVisible()) return bounds;
        QTextLayout* layout = block.layout();
        const QTextBlock first = document()->firstBlock();
        if (label_.isEmpty() || !first.text().startsWith(label_)) return bounds;
        const qreal indent = LabelAdvance(first.text(), block.charFormat().font());
        const bool isFirst = block == first;
        // Laid out by the base class (again): every line after the first starts at the margin.
        const int lines = layout->lineCount();
        const qreal margin = document()->documentMargin();
        const bool plain = lines > (isFirst ? 1 : 0) && layout->lineAt(isFirst ? 1 : 0).x() < margin + indent / 2;
        if (!plain || indent <= 0) return bounds;
        const qreal width = layout->lineAt(0).width() + (isFirst ? 0 : layout->lineAt(0).x() - margin);
        LayOutHanging(*layout, margin, width, indent, isFirst);
        if (layout->lineCount() != lines) {
            const_cast<QTextBlock&>(block).setLineCount(layout->lineCount());
            // The box counts its lines to scroll: told once the layout at hand is done.
            QMetaObject::invokeMethod(
                const_cast<HangingAnswerLayout*>(this),
                [self = const_cast<HangingAnswerLayout*>(this)] { Q_EMIT self->documentSizeChanged(self->documentSize()); },
                Qt::QueuedConnection);
        }
        bounds = QRectF(QPointF(0, 0), layout->boundingRect().bottomRight());
        bounds.adjust(0, 0, margin, 0);
        if (!block.next().isValid()) bounds.adjust(0, 0, 0, margin);
        return bounds;
    }

private:
    QString label_;
};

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

// What a student reads at a control, for a screen reader. Buttons with a caption
// and labels are read by their own text, the answer buttons by their answer
// (see syncAccessibleNames); the rest by what stands beside them or what they show.
QString FixedAccessibleName(const QString& control) {
    static const std::pair<QString, QString> kNames[] = {
        {QStringLiteral("cmdTest(3)"), QStringLiteral("Назад")},
        {QStringLiteral("cmdTest(4)"), QStringLiteral("Напред")},
        {QStringLiteral("cmdTest(5)"), QStringLiteral("Подсказка")},
        {QStringLiteral("Text_otg(0)"), QStringLiteral("Въпрос")},
        {QStringLiteral("Text_otg(1)"), QStringLiteral("Отговор 1")},
        {QStringLiteral("Text_otg(2)"), QStringLiteral("Отговор 2")},
        {QStringLiteral("Text_otg(3)"), QStringLiteral("Отговор 3")},
        {QStringLiteral("Text_otg(4)"), QStringLiteral("Отговор 4")},
        {QStringLiteral("Text_otg(5)"), QStringLiteral("Отговор 5")},
        {QStringLiteral("Text_otg(6)"), QStringLiteral("Отговор 6")},
        {QStringLiteral("Text_otg(7)"), QStringLiteral("Аргумент")},
        {QStringLiteral("Text_Dru(0)"), QStringLiteral("Име, презиме, фамилия")},
        // Its text says the place by itself ("№3/5/20"); the name says what the three numbers are.
        {QStringLiteral("Text_Dru(1)"), QStringLiteral("Номер на въпроса, текущ, стигнат, общо")},
        {QStringLiteral("Text_Dru(2)"), QStringLiteral("Процент")},
        {QStringLiteral("Text_Dru(3)"), QStringLiteral("Оценка")},
        {QStringLiteral("Text_Dru(4)"), QStringLiteral("Указание")},
        {QStringLiteral("klas(0)"), QStringLiteral("№ в клас")},
        {QStringLiteral("klas(1)"), QStringLiteral("Клас")},
        {QStringLiteral("Frame(1)"), QStringLiteral("Отговори")},
        {QStringLiteral("Frame(2)"), QStringLiteral("Отговори")},
        {QStringLiteral("Picture_T"), QStringLiteral("Картина")},
        {QStringLiteral("HScroll_T"), QStringLiteral("Картина хоризонтално")},
        {QStringLiteral("VScroll_T"), QStringLiteral("Картина вертикално")},
        // The answer bars, told as progress bars with their values (syncAnswerBars).
        {QStringLiteral("Shape_Lenta(2)"), QStringLiteral("Неверни отговори")},
        {QStringLiteral("Shape_Lenta(3)"), QStringLiteral("Верни отговори")},
        {QStringLiteral("Shape_Lenta(4)"), QStringLiteral("Оставащи въпроси")},
    };
    for (const auto& [name, accessible] : kNames)
        if (name == control) return accessible;
    return {};
}

// Where the caret of a read-only box stands when its text comes: at the start
// of its first line with words. The help texts open with a line of one blank,
// which a screen reader would read first, as a blank, when the box takes the
// keyboard; the line stays on screen and Up reaches it.
QTextCursor FirstWordsCursor(QTextDocument* document) {
    QTextCursor cursor(document);
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        if (!block.text().trimmed().isEmpty()) {
            cursor.setPosition(block.position());
            break;
        }
    }
    return cursor;
}

// The controls whose tool tip tells more than their caption or name: how to
// start, what the hint costs, how to write the name, what the bar's colours mean.
bool TipAddsToCaption(const QString& control) {
    static const QString kTelling[] = {QStringLiteral("cmdTest(0)"), QStringLiteral("cmdTest(5)"),
                                       QStringLiteral("Text_Dru(0)"), QStringLiteral("Label1(2)")};
    return std::find(std::begin(kTelling), std::end(kTelling), control) != std::end(kTelling);
}

void SetColours(QWidget* w, const Control& c, QPalette::ColorRole back, QPalette::ColorRole fore) {
    QPalette pal = w->palette();
    if (c.backColour != kDefaultColour) pal.setColor(back, ToColor(c.backColour));
    if (c.foreColour != kDefaultColour) pal.setColor(fore, ToColor(c.foreColour));
    if (pal != w->palette()) w->setPalette(pal);
}

// The focus indicator: two rings of 2 pixels each around the control with the
// keyboard, black outside and white inside. Every colour has at least 4.5:1
// against black or against white, so one ring stands out from whatever lies
// beside it, in any scheme the student mixes; the style's own marks of the
// focus (a tint, a dotted line, a 1-pixel ring) are much fainter.
class FocusRing : public QWidget {
public:
    static constexpr int kRing = 2;
    explicit FocusRing(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("focusRing"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        hide();
    }
    // Around `target`, a control inside the ring's parent; hidden for none.
    void follow(QWidget* target) {
        if (target == nullptr || !target->isVisible()) {
            hide();
            return;
        }
        const QRect at(target->mapTo(parentWidget(), QPoint(0, 0)), target->size());
        const QRect ring = at.adjusted(-2 * kRing, -2 * kRing, 2 * kRing, 2 * kRing);
        if (geometry() != ring) setGeometry(ring);
        setMask(QRegion(rect()).subtracted(QRegion(rect().adjusted(2 * kRing, 2 * kRing, -2 * kRing, -2 * kRing))));
        raise();
        show();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        p.fillRect(rect().adjusted(kRing, kRing, -kRing, -kRing), Qt::white);
    }
};

}  // namespace

MainWindowView::MainWindowView(TestNach& engine, QWidget* parent) : QMainWindow(parent), engine_(engine) {
    // Maximized with a fixed frame: no minimize, maximize or close box.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setObjectName(engine_.model().window.name);
    InstallAccessibleInterfaces();
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("client"));
    client_->setAutoFillBackground(true);
    setCentralWidget(client_);
    buildMenus();
    buildControls();
    // A screen reader says a notification when it appears: each announcement
    // shows it anew. It takes no room and no input.
    announcer_ = new QLabel(client_);
    announcer_->setObjectName(kAnnouncerName);
    announcer_->setGeometry(0, 0, 1, 1);
    announcer_->setAttribute(Qt::WA_TransparentForMouseEvents);
    announcer_->setFocusPolicy(Qt::NoFocus);
    announcer_->hide();
    focusRing_ = new FocusRing(client_);
    focusFollower_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now != nullptr && now != focusRing_ && client_->isAncestorOf(now)) lastControl_ = now;
        placeFocusRing();
    });
    pictureView_ = new PictureViewBinding(
        engine_, static_cast<PictureBox*>(widgetFor(engine_.model().Picture_T.name)),
        static_cast<QScrollBar*>(widgetFor(engine_.model().HScroll_T.name)),
        static_cast<QScrollBar*>(widgetFor(engine_.model().VScroll_T.name)), this, [this] { afterEvent(); });
    colourDialog_ = new ColourDialog(engine_, this);
    engine_.setColourDialogView(colourDialog_);
    // The window sees key presses and mouse clicks before its controls, and
    // the resizing of its client area.
    qApp->installEventFilter(this);
    // While copying is guarded no text of the program stays in the X primary
    // selection, which a middle click pastes anywhere: the fields set it whenever
    // their selection changes, and it is taken back at once.
    connect(QApplication::clipboard(), &QClipboard::selectionChanged, this, [this] {
        QClipboard* clipboard = QApplication::clipboard();
        if (engine_.CopyGuarded() && clipboard->ownsSelection()) clipboard->clear(QClipboard::Selection);
    });
    // The test clock. The engine counts the seconds that really passed, so the
    // timer only has to ask often enough: a few times a second, so that each
    // second is counted soon after it ends. The tick runs from a queued call,
    // not inside the timer's own slot: Qt does not fire a timer again while its
    // slot runs, so a box opened by a tick (message 8 and what follows it)
    // would otherwise stop the clock for as long as it is open.
    timer1_.setTimerType(Qt::PreciseTimer);
    connect(&timer1_, &QTimer::timeout, this, [this] {
        if (tickQueued_) return;
        tickQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                tickQueued_ = false;
                const std::int32_t before = engine_.RunClock;
                engine_.Timer1_Timer();
                if (engine_.RunClock != before || engine_.ended()) afterEvent();
            },
            Qt::QueuedConnection);
    });
    sync();
}

MainWindowView::~MainWindowView() {
    // The controls lose the keyboard as they go: the ring no longer follows.
    disconnect(focusFollower_);
    focusRing_ = nullptr;
    engine_.setColourDialogView(nullptr);
}

void MainWindowView::syncTimer() {
    const TimerState& t = engine_.model().Timer1;
    const int poll = std::max(1, t.interval / kClockPollsPerSecond);
    if (timer1_.interval() != poll) timer1_.setInterval(poll);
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

// The burst: the first `shown` points of the model's burst. It lets every
// mouse click through to the controls below.
class BurstLayer : public QWidget {
public:
    BurstLayer(const MainWindowModel& model, QWidget* parent) : QWidget(parent), model_(model) {
        setObjectName(QStringLiteral("burst"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    std::size_t shown = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const int width = model_.drawWidth;
        const std::size_t count = std::min(shown, model_.burst.size());
        for (std::size_t i = 0; i < count; ++i) {
            const MainWindowModel::Point& point = model_.burst[i];
            p.fillRect(QRectF(point.x / kUnitsPerPixel - width / 2.0, point.y / kUnitsPerPixel - width / 2.0, width,
                              width),
                       PaletteColour(point.colour));
        }
    }

private:
    const MainWindowModel& model_;
};

// Drawn at once and cleared at once, the points are never seen on a fast
// machine. They are drawn over a few frames instead, a fraction of a second
// in all, from a timer: the clock and the input go on meanwhile.
constexpr int kBurstFrames = 8;
constexpr int kBurstFrameMs = 40;

}  // namespace

void MainWindowView::drawBurst() {
    if (burstLayer_ == nullptr) {
        burstLayer_ = new BurstLayer(engine_.model(), client_);
        connect(&burstTimer_, &QTimer::timeout, this, &MainWindowView::burstFrame);
    }
    auto* layer = static_cast<BurstLayer*>(burstLayer_);
    layer->shown = 0;
    layer->setGeometry(client_->rect());
    layer->raise();
    layer->show();
    burstFrame_ = 0;
    burstTimer_.start(kBurstFrameMs);
    burstFrame();
}

// One more share of the points; after the last share has been seen for one
// frame, the surface is cleared.
void MainWindowView::burstFrame() {
    auto* layer = static_cast<BurstLayer*>(burstLayer_);
    ++burstFrame_;
    if (burstFrame_ > kBurstFrames) {
        burstTimer_.stop();
        layer->shown = 0;
        layer->hide();
        return;
    }
    const std::size_t total = engine_.model().burst.size();
    layer->shown = total * static_cast<std::size_t>(burstFrame_) / kBurstFrames;
    layer->update();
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
    // The questions still without an answer: said (as F3 says them), and where the
    // configuration lets the student go back, one already reached is gone to.
    unansweredMenu_ = bar->addMenu(QStringLiteral("Без отговор"));
    unansweredMenu_->setObjectName(QStringLiteral("mnu_bez_otgowor"));
    QAction* say = unansweredMenu_->addAction(QStringLiteral("Кои въпроси са без отговор (F3)"));
    say->setObjectName(QStringLiteral("mnu_kazhi_bez_otgowor"));
    connect(say, &QAction::triggered, this, [this] {
        engine_.SayUnanswered();
        afterEvent();
    });
    unansweredMenu_->addSeparator();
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
                    connect(edit, &QPlainTextEdit::textChanged, this, [this, edit, c] {
                        if (refuseInput()) return;
                        if (c->locked) return;
                        c->text = ToModelText(edit->toPlainText());
                        // The argument is journaled keystroke by keystroke.
                        if (c == &engine_.model().Text_otg[7] && engine_.ArgumentTyped()) afterEvent();
                    });
                    w = edit;
                } else {
                    auto* edit = new QLineEdit(parent);
                    // Any change, also one made through the accessibility interface (a screen
                    // reader, an on-screen keyboard), reaches the engine, as in the multi-line box.
                    connect(edit, &QLineEdit::textChanged, this, [this, c](const QString& t) {
                        if (refuseInput()) return;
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
                // One selected per frame, as the model keeps it; an exclusive button is
                // also what assistive technology calls a radio button.
                radio->setAutoExclusive(true);
                const int i = c->name.mid(10, 1).toInt();
                // toggled, not clicked: the toggle action of the accessibility interface and the
                // keyboard select too. Changes made by sync() itself are not events of the student.
                // The button that loses its selection to another one is no event of its own.
                connect(radio, &QRadioButton::toggled, this, [this, i, radio](bool checked) {
                    if (syncing_ || refuseInput() || !checked) return;
                    if (lockedAnswer(radio)) {
                        QMetaObject::invokeMethod(this, [this] { sync(); }, Qt::QueuedConnection);
                        return;
                    }
                    engine_.model().setOption(i, true);
                    afterEvent();
                });
                w = radio;
                break;
            }
            case ControlKind::CheckBox: {
                auto* box = new QCheckBox(parent);
                const int i = c->name.mid(10, 1).toInt();
                connect(box, &QCheckBox::toggled, this, [this, i, box](bool checked) {
                    if (syncing_ || refuseInput()) return;
                    if (lockedAnswer(box)) {
                        QMetaObject::invokeMethod(this, [this] { sync(); }, Qt::QueuedConnection);
                        return;
                    }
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
                connect(combo, &QComboBox::editTextChanged, this, [this, c](const QString& t) {
                    if (refuseInput()) return;
                    c->text = t;
                });
                w = combo;
                break;
            }
            case ControlKind::Shape:
                w = new ShapeWidget(*c, parent);
                for (std::size_t i = 2; i <= 4; ++i) {
                    if (c != &m.Shape_Lenta[i]) continue;
                    w->setProperty(kBarValueProperty, 0);
                    w->setProperty(kBarMaximumProperty, static_cast<int>(engine_.QuestionCount));
                }
                break;
            case ControlKind::Frame: {
                auto* frame = new QFrame(parent);
                frame->setFrameShape(QFrame::NoFrame);
                frame->setAutoFillBackground(true);
                w = frame;
                break;
            }
            case ControlKind::PictureBox:
                w = new PictureBox(m.Picture_T_surface, engine_.bundle(), parent);
                break;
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
        w->setAccessibleName(FixedAccessibleName(c->name));
        widgets_.emplace_back(c, w);
    }
    // The picture box lies above the tall option-button frame.
    if (QWidget* picture = widgetFor(m.Picture_T.name)) picture->raise();
    buildTabOrder();
}

// The keyboard walks a run in its own order: identity, start, question,
// answers, buttons, argument, then the position, percent and grade. The answer
// texts are read through their buttons and are reached by the mouse only; Tab
// leaves a text field instead of typing a tab.
void MainWindowView::buildTabOrder() {
    const MainWindowModel& m = engine_.model();
    // The picture follows the question it belongs to: reached with Tab it is read by its words.
    std::vector<const Control*> chain = {&m.Text_Dru[0], &m.klas[0], &m.klas[1], &m.cmdTest[0], &m.Text_otg[0],
                                         &m.Picture_T};
    for (std::size_t i = 1; i <= 6; ++i) chain.push_back(&m.Otgowor_E[i]);
    for (std::size_t i = 1; i <= 6; ++i) chain.push_back(&m.Otgowor_M[i]);
    for (std::size_t i : {5U, 1U, 2U, 3U, 4U}) chain.push_back(&m.cmdTest[i]);
    chain.push_back(&m.Text_otg[7]);
    for (std::size_t i = 1; i <= 3; ++i) chain.push_back(&m.Text_Dru[i]);
    chain.push_back(&m.Label1[0]);  // the clock: reached, it says the time left
    QWidget* previous = nullptr;
    for (const Control* c : chain) {
        QWidget* w = widgetFor(c->name);
        if (w == nullptr) continue;
        if (w->focusPolicy() == Qt::NoFocus || w->focusPolicy() == Qt::ClickFocus) w->setFocusPolicy(Qt::StrongFocus);
        if (previous != nullptr) QWidget::setTabOrder(previous, w);
        previous = w;
    }
    for (std::size_t i = 0; i <= 7; ++i) {
        auto* edit = qobject_cast<QPlainTextEdit*>(widgetFor(m.Text_otg[i].name));
        if (edit == nullptr) continue;
        edit->setTabChangesFocus(true);
        if (i >= 1 && i <= 6) edit->setFocusPolicy(Qt::ClickFocus);
    }
    for (const Control* c : {&m.HScroll_T, &m.VScroll_T})
        if (QWidget* w = widgetFor(c->name)) w->setFocusPolicy(Qt::NoFocus);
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
    if (event->type() == QEvent::KeyPress && isActiveWindow()) lastInputByKey_ = true;
    if (keepLockedAnswer(watched, event)) return true;
    if (watched == menuBar() && event->type() == QEvent::KeyPress && menuReturnFocus_ != nullptr &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && QApplication::activePopupWidget() == nullptr) {
        menuBar()->setActiveAction(nullptr);
        menuReturnFocus_->setFocus(Qt::MenuBarFocusReason);
        menuReturnFocus_ = nullptr;
        return true;
    }
    if (event->type() == QEvent::FocusIn) {
        // A read-only box reached by Tab does not select its whole text: a screen
        // reader would say "selected", and the copy guard would take the selection
        // back at once, heard as "unselected". Its text is read all the same.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        auto* line = qobject_cast<QLineEdit*>(watched);
        if (line != nullptr && line->isReadOnly() &&
            (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason)) {
            QFocusEvent plain(QEvent::FocusIn, Qt::OtherFocusReason);
            QCoreApplication::sendEvent(line, &plain);
            return true;
        }
    }
    if (event->type() == QEvent::ToolTip && watched->isWidgetType()) {
        // A control's tool tip, shown where the mouse rests (a multi-line box's
        // viewport stands for its box).
        auto* w = static_cast<QWidget*>(watched);
        if (qobject_cast<QPlainTextEdit*>(w->parentWidget()) != nullptr) w = w->parentWidget();
        for (const auto& [control, widget] : widgets_) {
            if (widget != w) continue;
            const auto* help = static_cast<QHelpEvent*>(event);
            if (control->toolTip.trimmed().isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), control->toolTip, w);
            return true;
        }
    }
    if (event->type() == QEvent::KeyPress && isActiveWindow() && keyOfTheWindow(watched, *static_cast<QKeyEvent*>(event)))
        return true;
    if (event->type() == QEvent::KeyPress && wrapAnswers(watched, *static_cast<QKeyEvent*>(event))) return true;
    if (engine_.CopyGuarded() && isGuardedField(watched)) {
        // Copying asked for in any other way than after a fresh Ctrl press (Ctrl held
        // through a selection, Ctrl+Insert, the fields' context menu, opened by the
        // mouse or the Menu key) meets the same guard as the Ctrl key first.
        const bool copyKey = event->type() == QEvent::KeyPress &&
                             (static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy) ||
                              static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cut));
        if (copyKey || event->type() == QEvent::ContextMenu) {
            guardTarget_ = qobject_cast<QWidget*>(watched);
            engine_.Form_KeyDown(17);
            afterEvent();
            guardTarget_ = nullptr;
        }
    }
    if (event->type() == QEvent::MouseButtonPress) lastInputByKey_ = false;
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
            // The background only: a press a label, a frame or the picture box did not
            // take travels on to the window, but it was not meant for the background.
            // The bars and the burst layer let the mouse through to what lies below.
            if (client_->childAt(mouse->position().toPoint()) != nullptr) return false;
            engine_.Form_MouseDown(button);
            afterEvent();
            return false;
        }
        for (int i = 0; i <= 7; ++i) {
            auto* edit = qobject_cast<QPlainTextEdit*>(
                widgetFor(engine_.model().Text_otg[static_cast<std::size_t>(i)].name));
            if (edit != nullptr && watched == edit->viewport()) {
                guardTarget_ = edit;
                engine_.Text_otg_MouseDown(i, button, static_cast<int>(edit->textCursor().selectedText().size()));
                afterEvent();
                guardTarget_ = nullptr;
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

// The keys of a desktop program that the toolkit leaves to the program: Enter
// presses the command button with the focus, as Space does, F10 takes the
// keyboard to the menu bar, as a lone Alt does, F2 says the time left and F3
// the questions still without an answer. Answered once, where the key is
// delivered to the control with the focus (or to the window without one).
bool MainWindowView::keyOfTheWindow(QObject* watched, const QKeyEvent& key) {
    QWidget* focus = QApplication::focusWidget();
    if (watched != (focus != nullptr ? static_cast<QObject*>(focus) : static_cast<QObject*>(this))) return false;
    if (focus != nullptr && focus->window() != this) return false;
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if ((key.key() == Qt::Key_Return || key.key() == Qt::Key_Enter) && modifiers == Qt::NoModifier) {
        auto* button = qobject_cast<QPushButton*>(focus);
        if (button == nullptr || !button->isEnabled() || !button->isVisible()) return false;
        if (!key.isAutoRepeat()) button->click();
        return true;
    }
    if (key.key() == Qt::Key_F2 && modifiers == Qt::NoModifier) {
        if (!key.isAutoRepeat()) {
            engine_.SayTimeLeft();
            afterEvent();
        }
        return true;
    }
    if (key.key() == Qt::Key_F3 && modifiers == Qt::NoModifier) {
        // Which questions are still without an answer.
        if (!key.isAutoRepeat()) {
            engine_.SayUnanswered();
            afterEvent();
        }
        return true;
    }
    if (key.key() == Qt::Key_F10 && modifiers == Qt::NoModifier) {
        if (!key.isAutoRepeat()) {
            // The menu bar takes the keyboard at its first item, as after a lone Alt;
            // Escape gives it back to the control that had it (see eventFilter).
            menuReturnFocus_ = focus;
            QMenuBar* bar = menuBar();
            bar->setFocus(Qt::MenuBarFocusReason);
            bar->setActiveAction(bar->actions().value(0));
        }
        return true;
    }
    return false;
}

// An answer that cannot be changed (a locked question, the answer the hint
// removed) keeps the keyboard's focus, so that its state can be heard; the
// mouse, Space and the arrow keys' selection do not change it.
bool MainWindowView::lockedAnswer(QObject* object) const {
    auto* button = qobject_cast<QAbstractButton*>(object);
    return button != nullptr && button->property(kLockedProperty).toBool();
}

bool MainWindowView::keepLockedAnswer(QObject* watched, QEvent* event) {
    if (!lockedAnswer(watched)) return false;
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            return true;
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Space || key == Qt::Key_Select) return true;
            if (key != Qt::Key_Up && key != Qt::Key_Down && key != Qt::Key_Left && key != Qt::Key_Right) return false;
            if (event->type() == QEvent::KeyRelease) return true;
            // The focus moves to the next answer of the frame without selecting it.
            auto* here = static_cast<QWidget*>(watched);
            const QList<QAbstractButton*> answers = answersBeside(here);
            const auto at = answers.indexOf(static_cast<QAbstractButton*>(here));
            const qsizetype step = (key == Qt::Key_Up || key == Qt::Key_Left) ? -1 : 1;
            if (at >= 0 && !answers.isEmpty())
                answers.at((at + step + answers.size()) % answers.size())->setFocus(Qt::TabFocusReason);
            return true;
        }
        default:
            return false;
    }
}

// While a modal window is open nothing else in the main window acts. Qt keeps
// the mouse and the keyboard away from it, but an accessibility action (a
// screen reader, an on-screen keyboard) reaches a control all the same: such a
// change is not taken, and the control shows the model again.
bool MainWindowView::refuseInput() {
    if (syncing_ || !(engine_.modalWindowOpen() || engine_.ended())) return false;
    if (!resyncQueued_) {
        resyncQueued_ = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                resyncQueued_ = false;
                if (!engine_.ended()) sync();
            },
            Qt::QueuedConnection);
    }
    return true;
}

// Gives the keyboard to the control the engine last asked for; false while that
// control cannot take it (hidden, unavailable).
bool MainWindowView::moveRequestedFocus() {
    if (focusRequestsDone_ == engine_.model().focusRequests) return true;
    QWidget* w = widgetFor(engine_.model().focusRequest);
    if (w == nullptr || !w->isVisible() || !w->isEnabled()) return false;
    focusRequestsDone_ = engine_.model().focusRequests;
    if (!w->hasFocus()) w->setFocus(Qt::OtherFocusReason);
    return true;
}

void MainWindowView::afterEvent() {
    if (engine_.ended()) {
        sayAnnouncements();  // the end's reason, before the window closes
        return;
    }
    // A control that takes the keyboard (the question that came, the explanation)
    // takes it before the window shows what changed, and what is said comes last.
    // A screen reader reads the control when its focus event reaches it, by then
    // with its new name and text; had the text changed first, the caret event of
    // that change would have found the control already focused, and the reader
    // would have moved to it in silence. A notification shown before the focus
    // moved would be cut off by the reading of the control.
    moveRequestedFocus();
    sync();
    if (!moveRequestedFocus()) {  // not even now that the window shows what changed
        focusRequestsDone_ = engine_.model().focusRequests;
        missedFocusSaid_ = engine_.model().focusSaidIfMissed;
    }
    sayAnnouncements();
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
        // Opened from the keyboard, the menu drops from the control with the focus.
        QWidget* focus = QApplication::focusWidget();
        const QPoint at = lastInputByKey_ && focus != nullptr ? focus->mapToGlobal(QPoint(0, focus->height()))
                                                              : QCursor::pos();
        helpMenu_->popup(at);
        // Opened from the keyboard, the menu's first item takes it: a screen reader
        // then says the menu and where the keyboard is, as for a menu of the menu bar.
        if (lastInputByKey_) {
            for (QAction* item : helpMenu_->actions()) {
                if (!item->isVisible() || !item->isEnabled() || item->isSeparator()) continue;
                helpMenu_->setActiveAction(item);
                break;
            }
        }
    }
}

// The announcements not said yet, in one notification.
void MainWindowView::sayAnnouncements() {
    const QStringList& all = engine_.model().announcements;
    QStringList said;
    if (!missedFocusSaid_.isEmpty()) said.append(std::exchange(missedFocusSaid_, QString()));
    said.append(all.mid(announcementsSaid_));
    announcementsSaid_ = all.size();
    if (said.isEmpty()) return;
    const QString text = said.join(QLatin1Char(' '));
    announcer_->hide();
    announcer_->setText(text);
    announcer_->show();
}

// The text fields, the name box and the combo boxes' text: the controls with a
// text selection. A multi-line field receives mouse and menu events on its viewport.
bool MainWindowView::isGuardedField(QObject* object) const {
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr) return false;
    if (qobject_cast<QPlainTextEdit*>(widget->parentWidget()) != nullptr) widget = widget->parentWidget();
    if (qobject_cast<QComboBox*>(widget->parentWidget()) != nullptr) widget = widget->parentWidget();
    for (const auto& [control, w] : widgets_)
        if (w == widget)
            return control->kind == ControlKind::TextBox || control->kind == ControlKind::ComboBox;
    return false;
}

// The copy guard's cut of the selection of the control with the focus: one
// character of a read-only field, none of a field the student types into.
void MainWindowView::cutSelection() {
    QWidget* focus = QApplication::focusWidget();
    // With the focus on a control without a text selection (a button, an answer),
    // the field the guard was asked for is cut: a selection left behind in another
    // field could otherwise still be dragged out whole.
    const bool focusHasText = qobject_cast<QPlainTextEdit*>(focus) != nullptr ||
                              qobject_cast<QLineEdit*>(focus) != nullptr || qobject_cast<QComboBox*>(focus) != nullptr;
    if (!focusHasText && guardTarget_ != nullptr) focus = guardTarget_;
    if (focus != nullptr && qobject_cast<QPlainTextEdit*>(focus) == nullptr)
        if (auto* edit = qobject_cast<QPlainTextEdit*>(focus->parentWidget())) focus = edit;  // its viewport
    if (auto* edit = qobject_cast<QPlainTextEdit*>(focus)) {
        QTextCursor cursor = edit->textCursor();
        const TextSelection now{cursor.anchor(), cursor.position()};
        const TextSelection kept = GuardedSelection(now, edit->isReadOnly());
        if (kept == now) return;
        cursor.setPosition(kept.anchor);
        cursor.setPosition(kept.caret, QTextCursor::KeepAnchor);
        edit->setTextCursor(cursor);
        return;
    }
    QLineEdit* line = qobject_cast<QLineEdit*>(focus);
    if (auto* combo = qobject_cast<QComboBox*>(focus)) line = combo->lineEdit();
    if (line == nullptr) return;
    const int caret = line->cursorPosition();
    TextSelection now{caret, caret};
    if (line->hasSelectedText()) now.anchor = caret == line->selectionStart() ? line->selectionEnd() : line->selectionStart();
    const TextSelection kept = GuardedSelection(now, line->isReadOnly());
    if (kept == now) return;
    line->deselect();
    if (kept.anchor == kept.caret)
        line->setCursorPosition(kept.caret);
    else
        line->setSelection(kept.anchor, kept.caret - kept.anchor);
}

void MainWindowView::showOnWholeScreen() {
    wholeScreen_ = true;
    if (QScreen* screen = this->screen()) {
        connect(screen, &QScreen::availableGeometryChanged, this, &MainWindowView::fitToScreen, Qt::UniqueConnection);
        connect(screen, &QScreen::geometryChanged, this, &MainWindowView::fitToScreen, Qt::UniqueConnection);
    }
    fitToScreen();
    setWindowState(Qt::WindowMaximized);
    show();
    // Without a window manager nobody else gives the window the keyboard.
    activateWindow();
}

// The frame fills the available area of the screen and the client area takes
// what the frame leaves; the size is fixed, so that no window manager offers to
// resize it or to restore it to a smaller size. Without a window manager the
// frame has no margins and the window covers the screen. Runs again whenever
// the window manager changes the frame, moves the window or the screen changes.
void MainWindowView::fitToScreen() {
    fitPending_ = false;
    QScreen* screen = this->screen();
    if (screen == nullptr) return;
    const QRect area = screen->availableGeometry();
    QMargins margins;
    if (QWindow* handle = windowHandle(); handle != nullptr && handle->isVisible()) margins = handle->frameMargins();
    const QSize client = area.size().shrunkBy(margins);
    if (minimumSize() != client || maximumSize() != client) setFixedSize(client);
    if (size() != client) resize(client);
    if (frameGeometry().topLeft() != area.topLeft()) move(area.topLeft());
}

bool MainWindowView::event(QEvent* event) {
    if (wholeScreen_) {
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::WindowStateChange:
                if (isMinimized()) {
                    QTimer::singleShot(0, this, [this] { showOnWholeScreen(); });
                } else if (!fitPending_) {
                    fitPending_ = true;
                    QTimer::singleShot(0, this, &MainWindowView::fitToScreen);
                }
                break;
            default:
                break;
        }
    }
    return QMainWindow::event(event);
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
    QRect geometry(ToPixels(c.geometry.left), ToPixels(c.geometry.top), ToPixels(c.geometry.width),
                   ToPixels(c.geometry.height));
    QSize designBox = geometry.size();
    if (c.kind == ControlKind::ComboBox) {
        // A combo box keeps its design height in units and takes its natural height on
        // screen; its text may grow as far as the proportional height of its row, where
        // it would reach the row below.
        const MainWindowModel& m = engine_.model();
        if (m.window.geometry.height > 0)
            designBox.setHeight(ToPixels(c.geometry.height * m.clientHeight / m.window.geometry.height));
    }
    if ((c.kind == ControlKind::OptionButton || c.kind == ControlKind::CheckBox) && c.text.isEmpty()) {
        // An answer button is only its circle or square: on a dense screen (144, 192 dpi) the
        // style draws it larger than the design's box, so the box grows about its centre
        // rather than cut the mark the student must see.
        const bool radio = c.kind == ControlKind::OptionButton;
        const QSize mark(
            style()->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorWidth : QStyle::PM_IndicatorWidth,
                                 nullptr, w),
            style()->pixelMetric(radio ? QStyle::PM_ExclusiveIndicatorHeight : QStyle::PM_IndicatorHeight,
                                 nullptr, w));
        const QPoint centre = geometry.center();
        geometry.setSize(geometry.size().expandedTo(mark));
        geometry.moveCenter(centre);
    }
    // Where the answers had to be placed anew (flowAnswers), they stay there.
    if (const auto placed = placed_.find(w); placed != placed_.end()) geometry = placed->second;
    if (c.kind == ControlKind::ComboBox)
        w->setGeometry(geometry.x(), geometry.y(), geometry.width(), ComboHeight(w, designBox));
    else if (w->geometry() != geometry)
        w->setGeometry(geometry);
    w->setVisible(c.visible);
    const bool answer = c.kind == ControlKind::OptionButton || c.kind == ControlKind::CheckBox;
    w->setEnabled(c.enabled || answer);
    if (&c == &engine_.model().Picture_T) {
        // The picture is read by what it shows, in the author's words, or says
        // that it has none.
        const QString alt = engine_.model().Picture_T_surface.alt.simplified();
        const QString said = alt.isEmpty() ? kPictureWithoutWords : alt;
        if (w->accessibleName() != said) w->setAccessibleName(said);
    } else if (!c.accessibleName.isEmpty() || !FixedAccessibleName(c.name).isEmpty()) {
        const QString name = c.accessibleName.isEmpty() ? FixedAccessibleName(c.name) : c.accessibleName;
        if (w->accessibleName() != name) w->setAccessibleName(name);
    }
    // The clock is read in words, what is left of the time, not by its signs
    // ("T: 1761 s"): reached with Tab it says that, once.
    if (&c == &engine_.model().Label1[0]) {
        const QString said = engine_.TimeLeftText();
        if (w->accessibleName() != said) w->setAccessibleName(said);
    }
    // The tool tip is shown to the mouse (see eventFilter), not kept by the widget:
    // the toolkit would tell it to a screen reader as the control's description
    // each time the control is reached. It is told only where it adds to what
    // the control says by itself; the question's weight once, when it changes.
    QString description;
    if (TipAddsToCaption(c.name)) description = c.toolTip.trimmed();
    if (&c == &engine_.model().Text_otg[0]) {
        if (c.text != weightQuestion_) {
            weightQuestion_ = c.text;
            weightSaid_ = c.toolTip != weightTold_ ? c.toolTip.trimmed() : QString();
            weightTold_ = c.toolTip;
        }
        description = weightSaid_;
    }
    if (!answer && w->accessibleDescription() != description) w->setAccessibleDescription(description);

    QFont font = w->font();
    if (!c.fontName.isEmpty()) font.setFamily(c.fontName);
    const double designPoints = QApplication::font(w).pointSizeF();
    if (c.fontSize > 0)
        font.setPointSizeF(c.fontSize);
    else if (designPoints > 0)
        font.setPointSizeF(designPoints * static_cast<double>(engine_.model().fontScale));
    font.setBold(c.bold);
    font.setItalic(c.italic);
    font.setUnderline(c.underline);
    // The proportional layout fixes every box's size; a caption larger than its box
    // is brought down until it shows whole, never cut at an edge.
    // The answers brought down to fit the room together (flowAnswers).
    if (answerPoints_ > 0 && c.kind == ControlKind::TextBox && c.fontSize > 0 && &c != &engine_.model().Text_otg[0] &&
        &c != &engine_.model().Text_otg[7] && c.name.startsWith(QLatin1String("Text_otg(")))
        font.setPointSizeF(std::min(font.pointSizeF(), answerPoints_));
    while (!TextFits(w, c, font, designBox) && font.pointSizeF() > kSmallestPoints)
        font.setPointSizeF(std::max(kSmallestPoints, font.pointSizeF() - 0.5));
    if (font != w->font()) w->setFont(font);
    // A combo box's natural height follows the font just set.
    if (c.kind == ControlKind::ComboBox && w->height() != ComboHeight(w, designBox))
        w->resize(w->width(), ComboHeight(w, designBox));
    // An arrow button's picture is never larger than the button leaves room for
    // (a small window on a dense screen).
    if (auto* button = qobject_cast<QPushButton*>(w); button != nullptr && !button->icon().isNull()) {
        const int side = style()->pixelMetric(QStyle::PM_ButtonIconSize, nullptr, w);
        QStyleOptionButton opt;
        opt.initFrom(button);
        opt.rect = QRect(QPoint(0, 0), geometry.size());
        const QSize room = style()->subElementRect(QStyle::SE_PushButtonContents, &opt, w).size();
        const int fits = std::max(8, std::min({side, room.width(), room.height()}));
        if (button->iconSize() != QSize(fits, fits)) button->setIconSize(QSize(fits, fits));
    }

    switch (c.kind) {
        case ControlKind::TextBox:
            SetColours(w, c, QPalette::Base, QPalette::Text);
            if (auto* edit = qobject_cast<QPlainTextEdit*>(w)) {
                if (edit->isReadOnly() != c.locked) edit->setReadOnly(c.locked);
                // A read-only box keeps a caret that the arrow keys, Home, End and the
                // page keys move by character, word and line, as in a box one types
                // into: a screen reader reads the line the caret reaches, so a text
                // longer than one line is heard whole, line by line. Nothing is edited.
                const Qt::TextInteractionFlags flags =
                    c.locked ? Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard : Qt::TextEditorInteraction;
                if (edit->textInteractionFlags() != flags) edit->setTextInteractionFlags(flags);
                const QString shown = ToWidgetText(c.text);
                // The second line of a long answer starts under its text, not under its
                // label: an answer box takes a document laid out so once it is on screen
                // (given earlier, it would be laid out at the box's first small size).
                const bool answerBox = &c != &engine_.model().Text_otg[0] && &c != &engine_.model().Text_otg[7] &&
                                       c.name.startsWith(QLatin1String("Text_otg("));
                if (answerBox && edit->isVisible() &&
                    dynamic_cast<HangingAnswerLayout*>(edit->document()->documentLayout()) == nullptr) {
                    auto* document = new QTextDocument(edit);
                    document->setDocumentLayout(new HangingAnswerLayout(document));
                    document->setDefaultFont(edit->font());
                    edit->setDocument(document);
                }
                if (auto* hanging = dynamic_cast<HangingAnswerLayout*>(edit->document()->documentLayout()))
                    hanging->setLabel(shown.left(kAnswerLabelLength));
                if (edit->toPlainText() != shown) {
                    edit->setPlainText(shown);
                    if (c.locked) edit->setTextCursor(FirstWordsCursor(edit->document()));
                }
            } else if (auto* line = qobject_cast<QLineEdit*>(w)) {
                line->setReadOnly(c.locked);
                // Setting the length sets the text again, which a screen reader hears
                // as the text replaced: only when it changes.
                if (c.maxLength > 0 && line->maxLength() != c.maxLength) line->setMaxLength(c.maxLength);
                if (line->text() != c.text) line->setText(c.text);
            }
            break;
        case ControlKind::CommandButton:
        case ControlKind::OptionButton:
        case ControlKind::CheckBox: {
            auto* button = static_cast<QAbstractButton*>(w);
            SetColours(w, c, QPalette::Button, QPalette::ButtonText);
            if (c.kind == ControlKind::CommandButton) w->setAutoFillBackground(c.backColour != kDefaultColour);
            if (answer) {
                // Looks unavailable, is heard as locked, keeps the focus.
                const bool locked = !c.enabled;
                button->setProperty(kLockedProperty, locked);
                QPalette pal = button->palette();
                const QColor text = locked ? pal.color(QPalette::Disabled, QPalette::ButtonText)
                                   : c.foreColour != kDefaultColour
                                       ? ToColor(c.foreColour)
                                       : QApplication::palette(button).color(QPalette::Active, QPalette::ButtonText);
                for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive})
                    for (QPalette::ColorRole r : {QPalette::ButtonText, QPalette::WindowText}) pal.setColor(g, r, text);
                if (pal != button->palette()) button->setPalette(pal);
            }
            if (button->text() != c.text) button->setText(c.text);
            if (c.kind != ControlKind::CommandButton && button->isChecked() != c.checked) {
                // An exclusive button refuses to be cleared while it is the selected one.
                const bool exclusive = button->autoExclusive();
                if (exclusive && !c.checked) button->setAutoExclusive(false);
                button->setChecked(c.checked);
                if (exclusive) button->setAutoExclusive(true);
            }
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

// An answer button is read with its answer: the label and the text beside it;
// its description says its place among the answers ("2 от 4").
void MainWindowView::syncAccessibleNames() {
    const MainWindowModel& m = engine_.model();
    int count = 0;
    for (std::size_t i = 1; i <= 6; ++i) count += m.Otgowor_E[i].visible ? 1 : 0;
    for (std::size_t i = 1; i <= 6; ++i) {
        const QString text = m.Text_otg[i].text.simplified();
        QString name = text.isEmpty() ? QStringLiteral("Отговор %1").arg(i) : text;
        if (!m.Text_otg[i].spokenMark.isEmpty()) name += QStringLiteral(", ") + m.Text_otg[i].spokenMark;
        // A hidden button is named anew when it shows: a screen reader is told of
        // every change, and one that is told too much at once drops what matters.
        for (const Control* c : {&m.Otgowor_E[i], &m.Otgowor_M[i]}) {
            QWidget* w = widgetFor(c->name);
            if (w == nullptr || (!w->isVisibleTo(this) && !w->accessibleName().isEmpty())) continue;
            if (w->accessibleName() != name) w->setAccessibleName(name);
            // Heard as locked when it cannot be changed now.
            QString description = QStringLiteral("%1 от %2").arg(i).arg(count);
            if (!c->enabled) description += QStringLiteral(", заключен");
            if (w->accessibleDescription() != description) w->setAccessibleDescription(description);
        }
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
    flowAnswers();
    syncAccessibleNames();
    syncAnswerTabStop();
    for (const auto& [item, action] : actions_) syncMenu(*item, action);
    syncUnansweredMenu();
    syncAnswerBars();
    // The menus take the student's size too; a menu is a window of its own, so it
    // does not inherit the bar's font.
    QList<QWidget*> menus{menuBar()};
    for (QMenu* menu : menuBar()->findChildren<QMenu*>()) menus.append(menu);
    for (QWidget* menu : menus) {
        QFont font = QApplication::font(menu);
        if (font.pointSizeF() > 0) font.setPointSizeF(font.pointSizeF() * static_cast<double>(m.fontScale));
        if (font != menu->font()) menu->setFont(font);
    }
    helpMenu_->setEnabled(m.mnu_help.enabled);
    helpMenu_->menuAction()->setVisible(m.mnu_help.visible);
    syncTimer();
    if (pictureView_ != nullptr) pictureView_->sync();
    placeFocusRing();
    if (outer) syncing_ = false;
}

// One item per question without an answer ("Към въпрос 7"), available where the
// engine lets the student go there now; rebuilt only when that list changes, so
// that a screen reader is not told of menus that stayed the same.
void MainWindowView::syncUnansweredMenu() {
    std::vector<std::pair<int, bool>> listed;
    for (const int position : engine_.UnansweredPositions())
        listed.emplace_back(position, engine_.CanGoToPosition(position));
    if (listed == unansweredListed_) return;
    unansweredListed_ = listed;
    const QList<QAction*> items = unansweredMenu_->actions();
    for (qsizetype i = 2; i < items.size(); ++i) {  // after the item that says them and the separator
        unansweredMenu_->removeAction(items.at(i));
        items.at(i)->deleteLater();
    }
    for (const auto& [position, allowed] : listed) {
        QAction* go = unansweredMenu_->addAction(QStringLiteral("Към въпрос %1").arg(position));
        go->setObjectName(QStringLiteral("mnu_kym_wypros(%1)").arg(position));
        go->setEnabled(allowed);
        connect(go, &QAction::triggered, this, [this, position = position] {
            engine_.GoToPosition(position);
            afterEvent();
        });
    }
}

// The answer bars' values, told to a screen reader as each changes.
void MainWindowView::syncAnswerBars() {
    const TestNach::AnswerBarValues bars = engine_.AnswerBars();
    const std::pair<std::size_t, int> values[] = {{2, bars.wrong}, {3, bars.right}, {4, bars.remaining}};
    for (const auto& [index, value] : values) {
        QWidget* shape = widgetFor(engine_.model().Shape_Lenta[index].name);
        if (shape == nullptr || shape->property(kBarValueProperty).toInt() == value) continue;
        shape->setProperty(kBarValueProperty, value);
        if (QAccessible::isActive()) {
            QAccessibleValueChangeEvent changed(shape, value);
            QAccessible::updateAccessibility(&changed);
        }
    }
}

void MainWindowView::returnKeyboardToControl() {
    if (engine_.ended() || QApplication::activeModalWidget() != nullptr) return;
    const auto takes = [this](QWidget* w) {
        return w != nullptr && w != focusRing_ && client_->isAncestorOf(w) && w->isVisible() && w->isEnabled() &&
               (w->focusPolicy() & Qt::TabFocus) != 0;
    };
    if (takes(focusWidget())) return;
    QWidget* target = lastControl_;
    if (!takes(target)) {
        // The first control on the keyboard's way that takes it now.
        target = nullptr;
        for (QWidget* w = client_->nextInFocusChain(); w != nullptr && w != client_ && target == nullptr;
             w = w->nextInFocusChain())
            if (takes(w)) target = w;
    }
    if (target == nullptr) return;
    if (menuBar()->activeAction() != nullptr) menuBar()->setActiveAction(nullptr);
    menuReturnFocus_ = nullptr;
    target->setFocus(Qt::OtherFocusReason);
}

// The focus indicator follows the control with the keyboard in the client area
// (an editable combo box's text part stands for its box).
void MainWindowView::placeFocusRing() {
    if (focusRing_ == nullptr) return;
    QWidget* focus = QApplication::focusWidget();
    if (focus != nullptr && qobject_cast<QComboBox*>(focus->parentWidget()) != nullptr) focus = focus->parentWidget();
    const bool ours = focus != nullptr && focus != focusRing_ && client_->isAncestorOf(focus);
    static_cast<FocusRing*>(focusRing_)->follow(ours ? focus : nullptr);
}

// Tab enters the option buttons at the chosen answer, or at the first one when
// none is chosen, whichever answer had the keyboard on the question before:
// only that button is a Tab stop (the toolkit itself keeps the last focused one
// as the stop of an exclusive group). While an answer has the keyboard it is the
// stop, so that Shift+Tab leaves the group. Check boxes are a stop each.
void MainWindowView::syncAnswerTabStop() {
    const MainWindowModel& m = engine_.model();
    // Before the first question (and whenever no question is shown) the answers
    // and the boxes that show nothing are no Tab stops: the keyboard would pass
    // an empty question, a locked "Отговор 1" and empty percent and grade boxes.
    const bool asked = !m.Text_otg[0].text.trimmed().isEmpty();
    for (const Control* c : {&m.Text_otg[0], &m.Text_otg[7], &m.Text_Dru[1], &m.Text_Dru[2], &m.Text_Dru[3]}) {
        QWidget* w = widgetFor(c->name);
        if (w == nullptr) continue;
        const Qt::FocusPolicy policy = c->locked && c->text.trimmed().isEmpty() ? Qt::ClickFocus : Qt::StrongFocus;
        if (w->focusPolicy() != policy) w->setFocusPolicy(policy);
    }
    for (std::size_t i = 1; i <= 6; ++i) {
        QWidget* w = widgetFor(m.Otgowor_M[i].name);
        const Qt::FocusPolicy policy = asked ? Qt::StrongFocus : Qt::ClickFocus;
        if (w != nullptr && w->focusPolicy() != policy) w->setFocusPolicy(policy);
    }
    QWidget* stop = nullptr;
    for (std::size_t i = 1; i <= 6 && stop == nullptr; ++i)
        if (QWidget* w = widgetFor(m.Otgowor_E[i].name); w != nullptr && w->hasFocus()) stop = w;
    for (std::size_t i = 1; i <= 6 && stop == nullptr; ++i)
        if (m.Otgowor_E[i].visible && m.Otgowor_E[i].checked) stop = widgetFor(m.Otgowor_E[i].name);
    for (std::size_t i = 1; i <= 6 && stop == nullptr; ++i)
        if (m.Otgowor_E[i].visible) stop = widgetFor(m.Otgowor_E[i].name);
    for (std::size_t i = 1; i <= 6; ++i) {
        QWidget* w = widgetFor(m.Otgowor_E[i].name);
        if (w == nullptr) continue;
        const Qt::FocusPolicy policy = asked && w == stop ? Qt::StrongFocus : Qt::ClickFocus;
        if (w->focusPolicy() != policy) w->setFocusPolicy(policy);
    }
}

// The visible answer buttons of the frame that holds `here`, in the order of
// their places.
QList<QAbstractButton*> MainWindowView::answersBeside(QWidget* here) {
    QList<QAbstractButton*> answers;
    for (QAbstractButton* b : here->parentWidget()->findChildren<QAbstractButton*>(Qt::FindDirectChildrenOnly))
        if (b->isVisible()) answers.append(b);
    std::sort(answers.begin(), answers.end(),
              [](const QWidget* a, const QWidget* b) { return a->objectName() < b->objectName(); });
    return answers;
}

// An arrow key at the first or the last answer goes round to the other end, as
// in the radio groups of other desktops, instead of doing nothing (an option
// button) or leaving the answers (a check box); the place said with the answer
// ("1 от 4") tells that the list went round. An option button selects the one
// it reaches when the one it leaves was selected, as the arrows inside the group do.
bool MainWindowView::wrapAnswers(QObject* watched, const QKeyEvent& key) {
    auto* here = qobject_cast<QAbstractButton*>(watched);
    if (here == nullptr || qobject_cast<QPushButton*>(here) != nullptr || !here->hasFocus()) return false;
    if (key.modifiers() & ~Qt::KeypadModifier) return false;
    const bool up = key.key() == Qt::Key_Up || key.key() == Qt::Key_Left;
    if (!up && key.key() != Qt::Key_Down && key.key() != Qt::Key_Right) return false;
    const QList<QAbstractButton*> answers = answersBeside(here);
    if (answers.size() < 2) return false;
    if (here != (up ? answers.first() : answers.last())) return false;
    QAbstractButton* target = up ? answers.last() : answers.first();
    if (here->autoExclusive() && here->isChecked() && !lockedAnswer(target)) target->click();
    target->setFocus(up ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    return true;
}

namespace {

// The height an answer box needs to show its whole text at its width, in its
// font, with its frame and margins: its lines laid out as the box lays them out,
// the second and later ones under the answer's text.
int NeededHeight(const QPlainTextEdit* edit, int width, const QFont& font) {
    const int frame = 2 * edit->frameWidth();
    const qreal margin = edit->document()->documentMargin();
    const int margins = 2 * static_cast<int>(std::ceil(margin));
    const qreal textWidth = std::max(1, width - frame - margins - 1);
    const QString text = edit->toPlainText();
    const qreal indent = LabelAdvance(text, font);
    QTextOption option = edit->document()->defaultTextOption();
    qreal height = 0;
    bool first = true;
    for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(paragraph, font);
        layout.setTextOption(option);
        height += LayOutHanging(layout, 0, textWidth, indent, first);
        first = false;
    }
    return std::max(static_cast<int>(std::ceil(height)), QFontMetrics(font).lineSpacing()) + frame + margins + 2;
}

}  // namespace

// The proportional layout gives each answer the room of the design: one or two
// lines at 12 points, and the fifth and sixth answer lie under the argument
// field. Where an answer's text does not fit its box, or boxes overlap, the
// answers are placed anew, one below the other from the first answer's top to
// the row of buttons, each as tall as its text (and, where room is left, as its
// design box), and the argument field takes what remains below them (no less
// than two lines). The marks follow their answers' first lines. A window where
// everything fits, such as the reference test at its design size, keeps the
// design's look. When even that cannot hold every answer, the answer boxes
// share the room by need and each can be scrolled: it becomes a Tab stop.
void MainWindowView::flowAnswers() {
    const MainWindowModel& m = engine_.model();
    const auto designOf = [](const Control& c) {
        return QRect(ToPixels(c.geometry.left), ToPixels(c.geometry.top), ToPixels(c.geometry.width),
                     ToPixels(c.geometry.height));
    };
    struct Row {
        std::size_t index;
        QPlainTextEdit* edit;
        QRect design;
        int need;
    };
    // The student's size, and the smallest the answers are brought down to
    // before their boxes scroll.
    const double chosen = m.Text_otg[1].fontSize > 0 ? static_cast<double>(m.Text_otg[1].fontSize) : 12.0;
    const double smallest = std::max(kSmallestPoints, std::floor(chosen * 2.0 / 3.0));
    const auto fontAt = [](const QPlainTextEdit* edit, double points) {
        QFont font = edit->font();
        font.setPointSizeF(points);
        return font;
    };
    std::vector<Row> rows;
    for (std::size_t i = 1; i <= 6; ++i) {
        const Control& c = m.Text_otg[i];
        auto* edit = qobject_cast<QPlainTextEdit*>(widgetFor(c.name));
        if (!c.visible || edit == nullptr) continue;
        const QRect design = designOf(c);
        rows.push_back({i, edit, design, NeededHeight(edit, design.width(), fontAt(edit, chosen))});
    }
    const Control& argument = m.Text_otg[7];
    auto* field = qobject_cast<QPlainTextEdit*>(widgetFor(argument.name));
    const QRect fieldDesign = designOf(argument);
    bool fits = true;
    for (std::size_t k = 0; k < rows.size(); ++k) {
        if (rows[k].need > rows[k].design.height()) fits = false;
        if (k > 0 && rows[k].design.top() <= rows[k - 1].design.bottom()) fits = false;
        if (argument.visible && rows[k].design.intersects(fieldDesign)) fits = false;
    }
    std::map<QWidget*, QRect> placed;
    double points = chosen;
    if (!fits && !rows.empty() && field != nullptr) {
        // The row of buttons under the answers.
        int bottom = height();
        for (const Control* c : {&m.cmdTest[1], &m.cmdTest[2], &m.cmdTest[3], &m.cmdTest[4], &m.Text_Dru[1]})
            bottom = std::min(bottom, designOf(*c).top());
        const int gap = 2;
        const int top = rows.front().design.top();
        // A blank argument field (a question without an argument and without help
        // material) gives its room to the answers.
        const bool blank = argument.locked && argument.text.trimmed().isEmpty();
        const int fieldMin =
            argument.visible && !blank ? std::min(fieldDesign.height(), 2 * QFontMetrics(field->font()).lineSpacing() +
                                                                   2 * field->frameWidth() + 10)
                             : 0;
        const int room = bottom - top - fieldMin - gap * static_cast<int>(rows.size() + 1);
        int needs = 0;
        int designs = 0;
        for (const Row& r : rows) needs += r.need;
        // Too much for the room: the answers' text a point smaller at a time, down to
        // two thirds of the student's size.
        while (needs > room && points - 1.0 >= smallest) {
            points -= 1.0;
            needs = 0;
            for (Row& r : rows) needs += r.need = NeededHeight(r.edit, r.design.width(), fontAt(r.edit, points));
        }
        for (const Row& r : rows) designs += std::max(r.need, r.design.height());
        std::vector<int> heights;
        for (const Row& r : rows) {
            int h = r.need;
            if (needs > room && needs > 0)
                h = std::max(QFontMetrics(fontAt(r.edit, points)).lineSpacing(), r.need * room / needs);  // by need
            else if (designs <= room)
                h = std::max(r.need, r.design.height());
            heights.push_back(h);
        }
        int y = top;
        for (std::size_t k = 0; k < rows.size(); ++k) {
            placed[rows[k].edit] = QRect(rows[k].design.left(), y, rows[k].design.width(), heights[k]);
            y += heights[k] + gap;
        }
        if (argument.visible)
            placed[field] = QRect(fieldDesign.left(), y, fieldDesign.width(), std::max(fieldMin, bottom - gap - y));
        // Where the answers took the whole room, a blank field lies at the foot of it.
        if (argument.visible && placed[field].height() <= 0) placed[field].setHeight(1);
        // The marks at their answers' first lines, inside their frames.
        for (const Row& r : rows) {
            const QRect box = placed[r.edit];
            const int firstLine = box.top() + r.edit->frameWidth() +
                                  static_cast<int>(r.edit->document()->documentMargin()) +
                                  QFontMetrics(fontAt(r.edit, points)).lineSpacing() / 2;
            for (std::size_t kind : {1U, 2U}) {
                const Control& c = kind == 1 ? m.Otgowor_E[r.index] : m.Otgowor_M[r.index];
                QWidget* mark = widgetFor(c.name);
                QWidget* frame = widgetFor(m.Frame[kind].name);
                if (mark == nullptr || frame == nullptr) continue;
                const QRect frameDesign = designOf(m.Frame[kind]);
                QRect at = mark->geometry();
                at.moveTop(firstLine - frameDesign.top() - at.height() / 2);
                placed[mark] = at;
                QRect& frameAt = placed.try_emplace(frame, frameDesign).first->second;
                if (frameAt.height() < at.bottom() + 1) frameAt.setHeight(at.bottom() + 1);
            }
        }
    }
    const bool scrolled = !placed.empty() && std::any_of(rows.begin(), rows.end(), [&](const Row& r) {
        return placed[r.edit].height() < r.need;
    });
    // An answer box that holds more than it shows is reached by Tab, so that the
    // keyboard scrolls it.
    for (const Row& r : rows) {
        const Qt::FocusPolicy policy = scrolled ? Qt::StrongFocus : Qt::ClickFocus;
        if (r.edit->focusPolicy() != policy) r.edit->setFocusPolicy(policy);
    }
    const double answerPoints = points < chosen ? points : 0.0;
    if (placed == placed_ && answerPoints == answerPoints_) return;
    placed_ = std::move(placed);
    answerPoints_ = answerPoints;
    for (const auto& [control, widget] : widgets_) {
        const bool answerPart = control->kind == ControlKind::OptionButton || control->kind == ControlKind::CheckBox ||
                                control->kind == ControlKind::Frame || control->kind == ControlKind::TextBox;
        if (answerPart) syncControl(*control, widget);
    }
}

}  // namespace kv::ui
