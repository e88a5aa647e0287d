#include "ui/colour_dialog.h"
#include "ui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTimer>
#include <QAccessible>
#include <QMenuBar>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace kv::ui {
namespace {

QColor ToColor(std::int32_t v) { return QColor(v & 0xFF, (v >> 8) & 0xFF, (v >> 16) & 0xFF); }

}  // namespace

// Black or white, whichever stands out more against the colour behind it (the
// relative luminance of sRGB, split where both give the same contrast).
QColor ReadableOn(const QColor& back) {
    auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    const double luminance = 0.2126 * linear(back.red()) + 0.7152 * linear(back.green()) + 0.0722 * linear(back.blue());
    return luminance > 0.179 ? QColor(Qt::black) : QColor(Qt::white);
}

namespace {

// A background the student picks, with its texts (labels, the option buttons'
// captions, the menu bar's items) in the colour that stays readable on it.
void Paint(QWidget* w, std::int32_t colour) {
    QPalette pal = w->palette();
    const QColor back = ToColor(colour);
    const QColor fore = ReadableOn(back);
    pal.setColor(QPalette::Window, back);
    pal.setColor(w->backgroundRole(), back);  // a button fills its background with its button colour
    pal.setColor(QPalette::WindowText, fore);
    pal.setColor(QPalette::ButtonText, fore);
    w->setPalette(pal);
    w->setAutoFillBackground(true);
}

// The object name is the control's name; a screen reader hears what a student
// reads there (given here where the control shows no text of its own).
template <typename W>
W* Named(W* w, const char* name, const QString& accessible = {}) {
    w->setObjectName(QString::fromLatin1(name));
    if (!accessible.isEmpty()) w->setAccessibleName(accessible);
    return w;
}

}  // namespace

ColourDialog::ColourDialog(TestNach& engine, QWidget* parent) : QDialog(parent), engine_(engine) {
    setObjectName(QStringLiteral("Cwiat"));
    setWindowTitle(QStringLiteral("Формиране на цвят/избор на шрифт"));
    setModal(true);

    auto* bar = new QMenuBar(this);
    QAction* save = bar->addAction(QStringLiteral("Запис"));
    save->setObjectName(QStringLiteral("mnu_zapis"));
    QAction* cancel = bar->addAction(QStringLiteral("Отказ"));
    cancel->setObjectName(QStringLiteral("mnu_Otkaz"));
    // The high-contrast scheme with one key, F5, or from the menu bar.
    QAction* contrast = bar->addAction(QStringLiteral("Висок контраст (F5)"));
    contrast->setObjectName(QStringLiteral("mnu_kontrast"));
    contrast->setShortcut(QKeySequence(Qt::Key_F5));
    contrast->setShortcutContext(Qt::WindowShortcut);
    addAction(contrast);
    connect(contrast, &QAction::triggered, this, [this] {
        engine_.HighContrast_Click();
        afterEvent();
    });
    connect(save, &QAction::triggered, this, [this] {
        engine_.mnu_zapis_Click();
        accept();
    });
    connect(cancel, &QAction::triggered, this, [this] {
        engine_.mnu_Otkaz_Click();
        reject();
    });

    auto* grid = new QGridLayout;
    const char* letters[3] = {"Ч", "З", "С"};
    const char* sliderNames[3] = {"Slider1(0)", "Slider1(1)", "Slider1(2)"};
    const char* valueNames[3] = {"Label_ST(0)", "Label_ST(1)", "Label_ST(2)"};
    const QString sliderCaptions[3] = {QStringLiteral("Червено"), QStringLiteral("Зелено"), QStringLiteral("Синьо")};
    for (int k = 0; k < 3; ++k) {
        grid->addWidget(new QLabel(QString::fromUtf8(letters[k]), this), k, 0);
        auto* slider = Named(new QSlider(Qt::Horizontal, this), sliderNames[k], sliderCaptions[k]);
        slider->setRange(0, 255);
        connect(slider, &QSlider::valueChanged, this, [this, k](int value) {
            if (syncing_) return;
            engine_.Cwiat.Slider1[static_cast<std::size_t>(k)] = value;
            engine_.Slider1_Scroll();
            afterEvent();
        });
        sliders_[static_cast<std::size_t>(k)] = slider;
        grid->addWidget(slider, k, 1);
        values_[static_cast<std::size_t>(k)] = Named(new QLabel(this), valueNames[k]);
        grid->addWidget(values_[static_cast<std::size_t>(k)], k, 2);
    }
    swatch_ = Named(new QLabel(this), "picColor", QStringLiteral("Получен изходен цвят"));
    swatch_->setToolTip(QStringLiteral("Получен изходен цвят"));
    swatch_->setMinimumSize(60, 60);
    grid->addWidget(swatch_, 0, 3, 3, 1);
    code_ = Named(new QLabel(this), "Label_Cv(3)");
    grid->addWidget(code_, 3, 0, 1, 4);

    const char* optionTexts[4] = {"Цвят форма", "Фон текст", "Цвят текст", "Цвят бутон"};
    const char* optionNames[4] = {"Option1(0)", "Option1(1)", "Option1(2)", "Option1(3)"};
    for (int k = 0; k < 4; ++k) {
        auto* option = Named(new QRadioButton(QString::fromUtf8(optionTexts[k]), this), optionNames[k]);
        connect(option, &QRadioButton::toggled, this, [this, k](bool checked) {
            if (syncing_ || !checked) return;
            engine_.Option1_Click(k);
            afterEvent();
        });
        options_[static_cast<std::size_t>(k)] = option;
        grid->addWidget(option, 4 + k, 0, 1, 2);
    }
    preview_ = Named(new QLineEdit(QStringLiteral("Шрифт"), this), "Text_Cv(0)", QStringLiteral("Образец на шрифта"));
    preview_->setReadOnly(true);
    grid->addWidget(preview_, 4, 2, 2, 2);

    fonts_ = Named(new QListWidget(this), "List_font(0)", QStringLiteral("Шрифт"));
    connect(fonts_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (syncing_) return;
        engine_.List_font0_Click(row);
        afterEvent();
    });
    grid->addWidget(fonts_, 8, 0, 1, 2);
    auto* sizeColumn = new QVBoxLayout;
    sizeColumn->addWidget(new QLabel(QStringLiteral("Размер на шрифта"), this));
    sizes_ = Named(new QListWidget(this), "List_font(1)", QStringLiteral("Размер на шрифта"));
    connect(sizes_, &QListWidget::currentRowChanged, this, [this](int row) {
        if (syncing_) return;
        engine_.List_font1_Click(row);
        afterEvent();
    });
    sizeColumn->addWidget(sizes_);
    grid->addLayout(sizeColumn, 8, 2, 1, 2);

    // A list that takes the keyboard says its current item too (the font, the size).
    fonts_->installEventFilter(this);
    sizes_->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addLayout(grid);
}

void ColourDialog::showModal() {
    sync();
    QDialog::exec();
    // Without a window manager the keyboard would stay with the closed dialog; it
    // goes back to the window's control that had it.
    if (QWidget* window = parentWidget(); window != nullptr && window->isVisible()) window->activateWindow();
    if (auto* view = qobject_cast<MainWindowView*>(parentWidget())) view->returnKeyboardToControl();
}

void ColourDialog::closeEvent(QCloseEvent* event) {
    engine_.mnu_Otkaz_Click();  // closing by the frame is "Отказ"
    QDialog::closeEvent(event);
}

// The toolkit tells a screen reader that a list took the keyboard, but not which of
// its items is current, so the reader says the list's name alone. The current item
// is told as focused right after: "Размер на шрифта", then "12".
bool ColourDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn && (watched == fonts_ || watched == sizes_)) {
        QPointer<QListWidget> list = static_cast<QListWidget*>(watched);
        QTimer::singleShot(0, this, [list] {
            if (list == nullptr || !list->hasFocus() || list->currentRow() < 0 || !QAccessible::isActive()) return;
            QAccessibleEvent focus(list.data(), QAccessible::Focus);
            focus.setChild(list->currentRow());
            QAccessible::updateAccessibility(&focus);
        });
    }
    return QDialog::eventFilter(watched, event);
}

void ColourDialog::afterEvent() { sync(); }

void ColourDialog::sync() {
    syncing_ = true;
    // The dialog is read at the size the student chose for the window.
    QFont dialogFont = QApplication::font(this);
    if (dialogFont.pointSizeF() > 0)
        dialogFont.setPointSizeF(dialogFont.pointSizeF() * static_cast<double>(engine_.model().fontScale));
    if (dialogFont != font()) setFont(dialogFont);
    const CwiatState& d = engine_.Cwiat;
    for (std::size_t k = 0; k < 3; ++k) {
        sliders_[k]->setValue(d.Slider1[k]);
        values_[k]->setText(d.Label_ST[k]);
    }
    for (std::size_t k = 0; k < 4; ++k) {
        options_[k]->setChecked(static_cast<int>(k) == d.target);
        Paint(options_[k], d.optionBack[k]);
    }
    Paint(this, d.dialogBack);
    Paint(swatch_, d.picColor);
    code_->setText(d.Label_Cv3);
    QFont font = preview_->font();
    font.setFamily(d.previewFont);
    font.setPointSizeF(d.previewSize);
    preview_->setFont(font);
    QPalette pal = preview_->palette();
    pal.setColor(QPalette::Base, ToColor(d.previewBack));
    pal.setColor(QPalette::Text, ToColor(d.previewFore));
    preview_->setPalette(pal);
    if (fonts_->count() != d.List_font0.size()) {
        fonts_->clear();
        fonts_->addItems(d.List_font0);
    }
    fonts_->setCurrentRow(d.fontSelected);
    if (sizes_->count() != d.List_font1.size()) {
        sizes_->clear();
        sizes_->addItems(d.List_font1);
    }
    sizes_->setCurrentRow(d.sizeSelected);
    syncing_ = false;
}

}  // namespace kv::ui
