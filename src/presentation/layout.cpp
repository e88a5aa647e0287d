// Proportional layout: every control keeps the proportions it has in the
// design, whatever the size of the screen the window is maximized on.

#include "engine/numbers.h"
#include "engine/test_nach.h"

namespace kv {
namespace {

constexpr int kTextOtgRows = 8;
constexpr int kFirstKlasRow = 35;

std::int32_t Nearest(float value) { return static_cast<std::int32_t>(RoundHalfEven(value)); }

}  // namespace

void TestNach::CaptureLayout() {
    const float cw = model_.clientWidth;
    const float ch = model_.clientHeight;
    const auto controls = model_.allControls();  // the families in their fixed order
    int row = 0;
    for (Control* c : controls) {
        if (row == kTextOtgRows) {
            // The answer kind that is not the default waits hidden; each
            // question shows the frame it needs.
            if (settings[21] == 1)
                model_.Frame[2].visible = false;
            else
                model_.Frame[1].visible = false;
            // The argument field moves into the space of the missing answers.
            const Geometry& field = model_.Text_otg[7].geometry;
            const Geometry& sixth = model_.Text_otg[6].geometry;
            if (AnswerCount == 5) {
                LayoutRatios[7][1] = ch / sixth.top;
                LayoutRatios[7][3] = ch / (field.height + sixth.height);
            } else if (AnswerCount < 5) {
                LayoutRatios[7][1] = ch / model_.Text_otg[5].geometry.top;
                LayoutRatios[7][3] = ch / (field.height + sixth.height);
            }
        }
        if (c == &model_.Shape_Lenta[0]) FirstBarRow = static_cast<std::uint8_t>(row);
        auto& r = LayoutRatios[static_cast<std::size_t>(row)];
        r[0] = cw / c->geometry.left;
        r[1] = ch / c->geometry.top;
        r[2] = cw / c->geometry.width;
        r[3] = ch / c->geometry.height;
        ++row;
    }

    // The bars' geometry, as laid out now.
    const auto laid = [&](int shape, int column) {
        const auto& r = LayoutRatios[static_cast<std::size_t>(FirstBarRow + shape)];
        return (column % 2 == 0 ? cw : ch) / r[static_cast<std::size_t>(column)];
    };
    BarGeometry& b = barGeometry;
    b.WrongTop = laid(2, 1);
    b.RightTop = laid(3, 1);
    b.RemainingTop = laid(4, 1);
    b.WrongHeight = laid(2, 3);
    b.RightHeight = laid(3, 3);
    b.RemainingHeight = laid(4, 3);
    b.AnswerStep = static_cast<float>(Nearest(laid(4, 3)) / QuestionCount);
    b.AnswerSteps = 0;
    b.TimeLeftTop = laid(0, 1);
    b.TimeUsedTop = laid(1, 1);
    b.TimeLeftHeight = laid(0, 3);
    b.TimeUsedHeight = laid(1, 3);
    b.TimeStep = static_cast<float>(Nearest(laid(0, 3)) / TimeLimit);
    b.TimeSteps = 0;
    b.SaveLeft = laid(5, 0);
    b.SaveDoneLeft = laid(6, 0);
    b.SaveWidth = laid(5, 2);
    b.SaveDoneWidth = laid(6, 2);
    b.SaveSteps = 0;
    // One step per question line takes the save bar across its whole width.
    b.SaveStep = static_cast<float>(Nearest(laid(5, 2)) / QuestionCount);
}

void TestNach::ApplyLayout() {
    if (FirstBarRow == 0) return;  // nothing captured yet
    const float cw = model_.clientWidth;
    const float ch = model_.clientHeight;
    int row = 0;
    for (Control* c : model_.allControls()) {
        const auto& r = LayoutRatios[static_cast<std::size_t>(row)];
        c->geometry.left = cw / r[0];
        c->geometry.top = ch / r[1];
        c->geometry.width = cw / r[2];
        if (row < kFirstKlasRow || row > kFirstKlasRow + 1) c->geometry.height = ch / r[3];
        ++row;
    }
}

}  // namespace kv
