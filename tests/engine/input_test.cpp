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
