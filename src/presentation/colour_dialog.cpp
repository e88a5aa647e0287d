// The colour and font dialog Cwiat: it edits a working copy of the scheme
// store; "Запис" writes it back, "Отказ" leaves the store as it was, and the
// main window applies the store once the dialog has closed.

#include "engine/numbers.h"
#include "engine/test_nach.h"

namespace kv {
namespace {

constexpr int kFirstFontRow = 19;
const QString kDialogFont = QStringLiteral("Times New Roman");

}  // namespace

void TestNach::mnu_cwiat_fint_Click() {
    if (ended_ || modalWindowOpen()) return;
    Cwiat_Load();
    Cwiat.open = true;
    if (colourDialogView_ != nullptr) colourDialogView_->showModal();
    Cwiat.open = false;  // closing by the window frame is "Отказ"
    ApplyScheme();
}

void TestNach::Cwiat_Load() {
    CwiatState& d = Cwiat;
    d.List_font0.clear();
    d.fontSelected = -1;
    for (int i = 2; i <= 18; ++i) d.WorkingScheme[static_cast<std::size_t>(i)] = List_font1.value(i).toInt();
    FillFontList();
    d.previewSize = d.WorkingScheme[2];
    d.sizeSelected = -1;
    const int size = d.List_font1.indexOf(QString::number(d.WorkingScheme[2]));
    if (size >= 0) List_font1_Click(size);
    d.picColor = d.WorkingScheme[3];
    d.optionBack[0] = d.WorkingScheme[3];
    d.previewBack = d.WorkingScheme[7];
    d.optionBack[1] = d.WorkingScheme[7];
    d.previewFore = d.WorkingScheme[11];
    d.optionBack[2] = d.WorkingScheme[11];
    d.optionBack[3] = d.WorkingScheme[15];
    d.target = 0;
    d.Slider1 = {d.WorkingScheme[4], d.WorkingScheme[5], d.WorkingScheme[6]};
    Cwiat_Update();
}

void TestNach::FillFontList() {
    CwiatState& d = Cwiat;
    d.List_font0.clear();
    for (qsizetype row = kFirstFontRow; row < List_font1.size(); ++row) d.List_font0.append(List_font1.at(row));
    d.List_font0.sort(Qt::CaseInsensitive);  // the list keeps its names in alphabetical order
    d.fontSelected = -1;
    const int row = static_cast<int>(d.List_font0.indexOf(kDialogFont));
    if (row >= 0) List_font0_Click(row);
}

void TestNach::Cwiat_Update() {
    CwiatState& d = Cwiat;
    for (std::size_t k = 0; k < 3; ++k) d.Label_ST[k] = QString::number(d.Slider1[k]);
    d.MixedColour = d.Slider1[0] + 256 * d.Slider1[1] + 65536 * d.Slider1[2];
    switch (d.target) {
        case 0: d.dialogBack = d.MixedColour; break;
        case 1: d.previewBack = d.MixedColour; break;
        case 2: d.previewFore = d.MixedColour; break;
        default: break;
    }
    d.optionBack[static_cast<std::size_t>(d.target)] = d.MixedColour;
    d.picColor = d.MixedColour;
    const auto k = static_cast<std::size_t>(d.target);
    d.WorkingScheme[3 + 4 * k] = d.MixedColour;
    for (std::size_t c = 0; c < 3; ++c) d.WorkingScheme[4 + 4 * k + c] = d.Slider1[c];
    d.Label_Cv3 = QStringLiteral("Цвят в 10/16-тичен код =") + NumberText(d.MixedColour) + QStringLiteral(" /H") +
                  QString::number(d.MixedColour, 16).toUpper();
}

void TestNach::Option1_Click(int k) {
    if (k < 0 || k > 3) return;
    CwiatState& d = Cwiat;
    const auto first = static_cast<std::size_t>(4 + 4 * k);
    d.Slider1 = {d.WorkingScheme[first], d.WorkingScheme[first + 1], d.WorkingScheme[first + 2]};
    d.target = k;
    Cwiat_Update();
}

void TestNach::Slider1_Scroll() { Cwiat_Update(); }

void TestNach::List_font0_Click(int row) {
    if (row < 0 || row >= Cwiat.List_font0.size()) return;
    Cwiat.fontSelected = row;
    Cwiat.previewFont = Cwiat.List_font0.at(row);
}

void TestNach::List_font1_Click(int row) {
    if (row < 0 || row >= Cwiat.List_font1.size()) return;
    Cwiat.sizeSelected = row;
    Cwiat.previewSize = Cwiat.List_font1.at(row).toDouble();
    Cwiat.WorkingScheme[2] = static_cast<std::int32_t>(RoundHalfEven(Cwiat.previewSize));
}

void TestNach::mnu_zapis_Click() {
    CwiatState& d = Cwiat;
    while (List_font1.size() < kFirstFontRow) List_font1.append(QString());
    for (int i = 2; i <= 18; ++i) List_font1[i] = QString::number(d.WorkingScheme[static_cast<std::size_t>(i)]);
    List_font1[1] = d.fontSelected >= 0 ? d.List_font0.at(d.fontSelected) : QString();
    d.open = false;
}

void TestNach::mnu_Otkaz_Click() { Cwiat.open = false; }

// The high-contrast scheme in one step: black text on yellow in the text
// fields, yellow buttons, a white window; "Запис" keeps it as any other mix.
void TestNach::HighContrast_Click() {
    CwiatState& d = Cwiat;
    constexpr std::array<std::array<int, 3>, 4> kColours = {{{255, 255, 255}, {255, 255, 0}, {0, 0, 0}, {255, 255, 0}}};
    for (std::size_t k = 0; k < kColours.size(); ++k) {
        const auto& [r, g, b] = kColours[k];
        d.WorkingScheme[3 + 4 * k] = r + 256 * g + 65536 * b;
        d.WorkingScheme[4 + 4 * k] = r;
        d.WorkingScheme[5 + 4 * k] = g;
        d.WorkingScheme[6 + 4 * k] = b;
        d.optionBack[k] = d.WorkingScheme[3 + 4 * k];
    }
    d.dialogBack = d.WorkingScheme[3];
    d.previewBack = d.WorkingScheme[7];
    d.previewFore = d.WorkingScheme[11];
    Option1_Click(d.target);  // the sliders show the chosen part's new colour
}

}  // namespace kv
