// The copy guard and the help pop-up of the keyboard and the mouse.

#include "support/engine_fixture.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

using testing::Engine;
using testing::MakeBundle;

TEST(CopyGuard, CtrlCutsTheSelectionAndEmptiesTheClipboardUnlessCopyingIsAllowed) {
    struct Case {
        int setting12;
        int key;
        int cuts;
    } const cases[] = {{0, 17, 1}, {-1, 17, 1}, {0, 67, 0}, {1, 17, 0}, {2, 17, 0}};
    for (const Case& c : cases) {
        Engine e(MakeBundle(20, 4), {{12, c.setting12}});
        e->Form_KeyDown(c.key);
        EXPECT_EQ(e.model().selectionCuts, c.cuts) << "setting 12 = " << c.setting12 << ", key " << c.key;
        EXPECT_EQ(e.fake.clipboard.clears, c.cuts) << "setting 12 = " << c.setting12 << ", key " << c.key;
    }
}

TEST(CopyGuard, MouseInATextField) {
    struct Case {
        int setting12;
        int button;
        int selection;
        int cuts;
        int clears;
    } const cases[] = {
        {0, 1, 5, 1, 0},  // a long selection is cut
        {0, 1, 1, 0, 0},  // one character or none: nothing changes
        {0, 1, 0, 0, 0},
        {0, 2, 0, 0, 1},  // a right click empties the clipboard
        {0, 2, 9, 1, 1},
        {0, 4, 9, 0, 0},  // the middle button does nothing
        {1, 2, 9, 0, 0},  // copying allowed
    };
    for (const Case& c : cases) {
        Engine e(MakeBundle(20, 4), {{12, c.setting12}});
        e->Text_otg_MouseDown(3, c.button, c.selection);
        EXPECT_EQ(e.model().selectionCuts, c.cuts) << "button " << c.button << ", selection " << c.selection;
        EXPECT_EQ(e.fake.clipboard.clears, c.clears) << "button " << c.button << ", selection " << c.selection;
    }
}

// The guard's cut never leaves a selection that the next key types over, and
// never makes one where there was none.
TEST(CopyGuard, TheCutKeepsOneCharacterToReadAndNoneToTypeOver) {
    struct Case {
        const char* what;
        TextSelection before;
        bool readOnly;
        TextSelection after;
    } const cases[] = {
        {"read-only, a long selection: its first character", {2, 9}, true, {2, 3}},
        {"read-only, selected backwards: its first character", {9, 2}, true, {2, 3}},
        {"read-only, one character: as it was", {4, 5}, true, {4, 5}},
        {"read-only, no selection: none made", {4, 4}, true, {4, 4}},
        {"typed into, a long selection: none, caret in place", {2, 9}, false, {9, 9}},
        {"typed into, selected backwards: none, caret in place", {9, 2}, false, {2, 2}},
        {"typed into, one character: none", {0, 1}, false, {1, 1}},
        {"typed into, no selection (a lone Ctrl after Home): nothing", {0, 0}, false, {0, 0}},
    };
    for (const Case& c : cases) {
        const TextSelection got = GuardedSelection(c.before, c.readOnly);
        EXPECT_EQ(got, c.after) << c.what << ": got " << got.anchor << ".." << got.caret;
    }
}

TEST(HelpPopUp, RightClickOnTheWindowOpensHelpWhateverTheCopySetting) {
    for (int setting12 : {0, 1}) {
        Engine e(MakeBundle(20, 4), {{12, setting12}});
        e->Form_MouseDown(1);
        e->Form_MouseDown(4);
        EXPECT_EQ(e.model().helpPopupRequests, 0);
        e->Form_MouseDown(2);
        EXPECT_EQ(e.model().helpPopupRequests, 1) << "setting 12 = " << setting12;
        EXPECT_EQ(e.fake.clipboard.clears, 1) << "setting 12 = " << setting12;
    }
}

}  // namespace
}  // namespace kv
