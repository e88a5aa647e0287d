// Keyboard and mouse of the main window: the guard that makes copying test
// text hard unless the teacher allows it, and the help menu on a right click.

#include "engine/test_nach.h"

#include <algorithm>

namespace kv {
namespace {

constexpr int kCtrlKey = 17;
constexpr int kRightButton = 2;

}  // namespace

void TestNach::Form_KeyDown(int keyCode) {
    if (ended_ || settings[12] > 0 || keyCode != kCtrlKey) return;
    ++model_.selectionCuts;
    ports_.clipboard.clear();
}

void TestNach::Form_MouseDown(int button) {
    if (ended_ || button != kRightButton) return;
    ++model_.helpPopupRequests;
    ports_.clipboard.clear();
}

void TestNach::Text_otg_MouseDown(int index, int button, int selectionLength) {
    if (ended_ || settings[12] > 0 || button > kRightButton) return;
    if (index < 0 || index > ControlBounds[1]) return;
    if (selectionLength > 1) ++model_.selectionCuts;
    if (button == kRightButton) ports_.clipboard.clear();
}

bool TestNach::CopyGuarded() const { return settings[12] <= 0; }

TextSelection GuardedSelection(TextSelection selection, bool readOnly) {
    if (selection.anchor == selection.caret) return selection;
    if (!readOnly) return {selection.caret, selection.caret};
    const int start = std::min(selection.anchor, selection.caret);
    return {start, start + 1};
}

}  // namespace kv
