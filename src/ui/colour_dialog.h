#pragma once
// The colour and font dialog "Формиране на цвят/избор на шрифт": widgets that
// show the engine's dialog state and pass the student's actions on.

#include "engine/test_nach.h"

#include <QColor>
#include <QDialog>

#include <array>

class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QSlider;

namespace kv::ui {

// Black or white, whichever reads better on the given background.
QColor ReadableOn(const QColor& back);

class ColourDialog : public QDialog, public ColourDialogView {
    Q_OBJECT
public:
    ColourDialog(TestNach& engine, QWidget* parent);
    void showModal() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync();
    void afterEvent();

    TestNach& engine_;
    bool syncing_ = false;
    std::array<QRadioButton*, 4> options_{};
    std::array<QSlider*, 3> sliders_{};
    std::array<QLabel*, 3> values_{};
    QLabel* swatch_ = nullptr;
    QLabel* code_ = nullptr;
    QLineEdit* preview_ = nullptr;
    QListWidget* fonts_ = nullptr;
    QListWidget* sizes_ = nullptr;
};

}  // namespace kv::ui
