// The picture viewer: the question's picture beside it, its explanation
// picture, the full-size window and the reveal of an explanation picture tile
// by tile while the test clock waits.

#include <algorithm>
#include <cmath>

#include "engine/numbers.h"
#include "engine/test_nach.h"

namespace kv {
namespace {

// The box's border takes one pixel on each side: what a picture can use is
// the inner size.
constexpr float kBorder = kPictureUnitsPerPixel;

float InnerWidth(const Control& box) { return std::max(0.0F, box.geometry.width - 2 * kBorder); }
float InnerHeight(const Control& box) { return std::max(0.0F, box.geometry.height - 2 * kBorder); }

// The largest maximum a scroll bar can hold.
constexpr std::int32_t kScrollLimit = 32767;

// The range of one scroll bar for a picture `excess` units larger than the
// view; returns the units the picture moves per step of the bar.
std::int32_t SetScrollRange(Control& bar, float excess) {
    std::int32_t scale = 1;
    if (excess > 10) {
        auto difference = static_cast<std::int32_t>(RoundHalfEven(std::abs(excess)));
        // Larger than the bar can count: the bar counts in steps of several units.
        if (difference > kScrollLimit) {
            scale = (difference + kScrollLimit - 1) / kScrollLimit;
            difference = (difference + scale - 1) / scale;
        }
        bar.maximum = difference;
        bar.largeChange = std::max(1, difference / 10);
        bar.smallChange = bar.largeChange;
    } else {
        bar.maximum = 10;
        bar.largeChange = 1;
        bar.smallChange = 1;
    }
    bar.value = std::clamp(bar.value, 0, bar.maximum);
    return scale;
}

}  // namespace

std::optional<content::Picture> TestNach::CurrentPicture() const {
    if (PictureMode == 1) return bundle_.picture(content::Container::Test_GraW, runState.Question);
    if (PictureMode == 2) return bundle_.picture(content::Container::Test_GraO, runState.Question);
    return std::nullopt;
}

void TestNach::ShowQuestionPicture() {
    // Another question on screen ends a reveal that is still running.
    if (model_.Timer2.enabled) EndReveal();
    model_.Picture_T.visible = false;
    PictureMode = 0;
    if (ReadNumber(bundle_.row(content::Family::Grafika_Spi_W, 0, runState.Question)) <= 0) return;
    PictureMode = 1;
    SetUpPictureScroll();
    PaintPictureView();
    model_.Picture_T.visible = true;
}

void TestNach::SetUpPictureScroll() {
    const auto source = CurrentPicture();
    PictureSurface& surface = model_.Picture_T_surface;
    surface.picture = source ? source->resource : QString();
    surface.alt = source ? source->alt : QString();
    ++surface.revision;
    const float width = source ? static_cast<float>(source->width) * kPictureUnitsPerPixel : 0;
    const float height = source ? static_cast<float>(source->height) * kPictureUnitsPerPixel : 0;
    HScrollScale = SetScrollRange(model_.HScroll_T, width - InnerWidth(model_.Picture_T));
    VScrollScale = SetScrollRange(model_.VScroll_T, height - InnerHeight(model_.Picture_T));
}

void TestNach::PaintPictureView() {
    if (PictureMode == 0) return;
    const auto source = CurrentPicture();
    PictureSurface& surface = model_.Picture_T_surface;
    surface.copies.clear();
    ++surface.revision;
    if (!source) return;
    const float width = static_cast<float>(source->width) * kPictureUnitsPerPixel;
    const float height = static_cast<float>(source->height) * kPictureUnitsPerPixel;
    PictureCopy copy;
    copy.picture = source->resource;
    copy.sourceLeft = std::min(static_cast<float>(model_.HScroll_T.value) * static_cast<float>(HScrollScale),
                               std::max(0.0F, width - InnerWidth(model_.Picture_T)));
    copy.sourceTop = std::min(static_cast<float>(model_.VScroll_T.value) * static_cast<float>(VScrollScale),
                              std::max(0.0F, height - InnerHeight(model_.Picture_T)));
    copy.width = InnerWidth(model_.Picture_T);
    copy.height = InnerHeight(model_.Picture_T);
    copy.left = model_.VScroll_T.geometry.width;
    copy.top = model_.HScroll_T.geometry.height;
    surface.copies.push_back(copy);
}

void TestNach::Picture_T_Click() {
    if (ended_ || PictureMode == 0 || !model_.Picture_T.enabled) return;
    const auto source = CurrentPicture();
    if (!source) return;
    const float width = static_cast<float>(source->width) * kPictureUnitsPerPixel;
    const float height = static_cast<float>(source->height) * kPictureUnitsPerPixel;
    // A picture that fits into the view is already seen whole.
    if (InnerWidth(model_.Picture_T) > width && InnerHeight(model_.Picture_T) > height) return;
    FullSizePictureWindow& window = model_.Test_GraO;
    window.picture = source->resource;
    window.alt = source->alt;
    window.pictureWidth = width;
    window.pictureHeight = height;
    window.width = width + 150;
    window.height = height + 350;
    ++window.showRequests;
    PaintPictureView();
}

void TestNach::HScroll_T_Change(int value) {
    if (ended_) return;
    model_.HScroll_T.value = std::clamp(value, 0, model_.HScroll_T.maximum);
    if (PictureMode != 0) PaintPictureView();
}

void TestNach::VScroll_T_Change(int value) {
    if (ended_) return;
    model_.VScroll_T.value = std::clamp(value, 0, model_.VScroll_T.maximum);
    if (PictureMode != 0) PaintPictureView();
}

// The explanation picture of ShowExplanation, mode 2. A reveal runs once per
// question: a second press while it runs lets it go on, and a press after it
// shows the picture at once, so that "Обясни" never stops the clock again.
void TestNach::ShowExplanationPicture() {
    const auto q = static_cast<std::size_t>(runState.Question);
    if (settings[17] > 0 && model_.Timer2.enabled) {
        model_.Picture_T.visible = true;
        return;
    }
    if (settings[17] > 0 && !revealed_[q]) {
        revealed_[q] = true;
        StartRevealEffect();
    } else {
        SetUpPictureScroll();
        PaintPictureView();
    }
    model_.Picture_T.visible = true;
}

void TestNach::StartRevealEffect() {
    // Without effect lists there is nothing to reveal by: the picture is shown whole.
    if (RevealEffectCount == 0) {
        SetUpPictureScroll();
        PaintPictureView();
        return;
    }
    RevealEffect =
        static_cast<std::uint8_t>((OrderStep * runState.Question + OrderOffset) % RevealEffectCount);
    if (RevealEffect == 0) RevealEffect = RevealEffectCount;

    PictureSurface& surface = model_.Picture_T_surface;
    surface.picture.clear();
    // The picture that is being revealed is the one named.
    const auto source = CurrentPicture();
    surface.alt = source ? source->alt : QString();
    surface.copies.clear();
    ++surface.revision;

    // The seconds up to the reveal count; the reveal's own do not.
    CatchUpClock();
    model_.Timer1.enabled = false;
    model_.Timer2.enabled = true;
    revealStartInterval_ = model_.Timer2.interval;
    RevealTick = 0;
    Timer2_Timer();
}

void TestNach::Timer2_Timer() {
    if (ended_ || !model_.Timer2.enabled) return;
    model_.cmdTest[4].enabled = false;
    model_.HScroll_T.enabled = false;
    model_.VScroll_T.enabled = false;
    model_.Picture_T.enabled = false;
    if (RevealTick > 0) RevealCell(RevealTick);
    ++RevealTick;
    // Slow in the middle, fast at both ends.
    if (RevealTick < 52)
        model_.Timer2.interval += 2;
    else
        model_.Timer2.interval -= 2;
}

void TestNach::RevealCell(int k) {
    const auto source = bundle_.picture(content::Container::Test_GraO, runState.Question);
    if (source) {
        const auto tileWidth =
            static_cast<std::int32_t>(std::min(InnerWidth(model_.Picture_T),
                                               static_cast<float>(source->width) * kPictureUnitsPerPixel)) /
            10;
        const auto tileHeight =
            static_cast<std::int32_t>(std::min(InnerHeight(model_.Picture_T),
                                               static_cast<float>(source->height) * kPictureUnitsPerPixel)) /
            10;
        for (int i = 0; i < 100; ++i) {
            if (ReadNumber(bundle_.row(content::Family::Rev_Graf, RevealEffect, i)) != k) continue;
            const int c = i % 10;
            const int r = i / 10;
            PictureCopy tile;
            tile.picture = source->resource;
            tile.sourceLeft = static_cast<float>(tileWidth * c);
            tile.sourceTop = static_cast<float>(tileHeight * r);
            tile.width = static_cast<float>(tileWidth);
            tile.height = static_cast<float>(tileHeight);
            tile.left = model_.VScroll_T.geometry.width + tile.sourceLeft;
            tile.top = model_.HScroll_T.geometry.height + tile.sourceTop;
            model_.Picture_T_surface.copies.push_back(tile);
            ++model_.Picture_T_surface.revision;
            break;
        }
    }
    if (k == 100) {
        model_.Timer2.enabled = false;
        model_.Timer1.enabled = true;
        StartClock();
        model_.HScroll_T.enabled = true;
        model_.VScroll_T.enabled = true;
        model_.Picture_T.enabled = true;
        SetUpPictureScroll();
        PaintPictureView();
    }
}

void TestNach::EndReveal() {
    model_.Timer2.enabled = false;
    // The interval a complete effect would have left.
    model_.Timer2.interval = revealStartInterval_ + 2;
    model_.Timer1.enabled = true;
    StartClock();
    model_.HScroll_T.enabled = true;
    model_.VScroll_T.enabled = true;
    model_.Picture_T.enabled = true;
}

}  // namespace kv
