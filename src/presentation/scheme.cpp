// The colour and font scheme of the main window: the store List_font(1),
// filled from the design colours and the screen fonts, and applied.

#include "engine/test_nach.h"

namespace kv {
namespace {

constexpr int kSkippedFonts = 18;  // the first fonts of the enumeration are passed over
constexpr float kDesignFontSize = 12;  // points of the text fields as designed

void StoreColour(QStringList& store, int row, ColourValue colour) {
    while (store.size() <= row + 3) store.append(QString());
    store[row] = QString::number(colour);
    store[row + 1] = QString::number(colour & 0xFF);
    store[row + 2] = QString::number((colour >> 8) & 0xFF);
    store[row + 3] = QString::number((colour >> 16) & 0xFF);
}

}  // namespace

void TestNach::ListScreenFonts() {
    const QStringList fonts = ports_.fonts.families();
    // The store keeps rows 3..18 for the colours; font names follow from 19.
    while (List_font1.size() < 19) List_font1.append(QString());
    for (qsizetype i = kSkippedFonts; i < fonts.size(); ++i) List_font1.append(fonts.at(i));
}

void TestNach::CaptureScheme() {
    StoreColour(List_font1, 3, model_.window.backColour);
    StoreColour(List_font1, 7, model_.Text_otg[0].backColour);
    StoreColour(List_font1, 11, model_.Text_otg[0].foreColour);
    StoreColour(List_font1, 15, model_.cmdTest[0].backColour);
    ApplyScheme();
}

void TestNach::ApplyScheme() {
    const auto value = [this](int row) { return List_font1.value(row).toInt(); };
    const ColourValue windowColour = value(3);
    model_.window.backColour = windowColour;
    model_.Frame[1].backColour = windowColour;
    model_.Frame[2].backColour = windowColour;
    model_.Picture_T.backColour = windowColour;
    // The size the student chose enlarges every control alike, not only the
    // text fields, so buttons, boxes, the position and the clock stay legible too.
    if (value(2) > 0) model_.fontScale = static_cast<float>(value(2)) / kDesignFontSize;
    const QString fontName = List_font1.value(1);
    for (int i = 0; i <= ControlBounds[1]; ++i) {
        Control& field = model_.Text_otg[static_cast<std::size_t>(i)];
        field.backColour = value(7);
        field.foreColour = value(11);
        field.fontSize = value(2);
        if (!fontName.isEmpty()) field.fontName = fontName;
    }
    for (int i = 0; i <= ControlBounds[2]; ++i) model_.cmdTest[static_cast<std::size_t>(i)].backColour = value(15);
}

}  // namespace kv
