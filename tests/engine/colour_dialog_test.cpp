// The colour and font dialog, driven through its procedures while it is "open".

#include "support/engine_fixture.h"

#include <gtest/gtest.h>

#include <functional>

namespace kv {
namespace {

using testing::Engine;
using testing::MakeBundle;

// A dialog that, while open, does what the student does in it.
class ScriptedDialog : public ColourDialogView {
public:
    void showModal() override {
        ++shown;
        if (student) student();
    }
    std::function<void()> student;
    int shown = 0;
};

class ColourDialogTest : public ::testing::Test {
protected:
    explicit ColourDialogTest(std::map<int, int> settings = {{16, 1}}) : e(MakeBundle(20, 4), settings) {
        e->setColourDialogView(&dialog);
    }
    void SetUp() override {
        // The screen's fonts: the first 18 are passed over, the rest listed.
        for (int i = 0; i < 18; ++i) e.fake.fonts.names << QStringLiteral("Skipped %1").arg(i);
        e.fake.fonts.names << QStringLiteral("Zeta Sans") << QStringLiteral("Times New Roman")
                           << QStringLiteral("Arial");
        e->List_font1.clear();
        e->List_font1 << QStringLiteral("Times New Roman") << QString() << QStringLiteral("12");
        e->ListScreenFonts();
        e->CaptureScheme();
    }
    void open(std::function<void()> student) {
        dialog.student = std::move(student);
        e->MenuClick(QStringLiteral("mnu_cwiat_fint"));
    }
    void setSliders(int r, int g, int b) {
        e->Cwiat.Slider1 = {r, g, b};
        e->Slider1_Scroll();
    }
    Engine e;
    ScriptedDialog dialog;
};

TEST_F(ColourDialogTest, OpensOnTheWindowColourWithItsCodeShown) {
    open([&] {
        const CwiatState& d = e->Cwiat;
        EXPECT_EQ(d.target, 0);
        EXPECT_EQ(d.Slider1, (std::array<int, 3>{65, 0, 0}));
        EXPECT_EQ(d.Label_Cv3, QStringLiteral("Цвят в 10/16-тичен код = 65 /H41"));
        EXPECT_EQ(d.Label_ST[0], QStringLiteral("65"));
        EXPECT_EQ(d.List_font0, (QStringList{QStringLiteral("Arial"), QStringLiteral("Times New Roman"),
                                             QStringLiteral("Zeta Sans")}));
        EXPECT_EQ(d.List_font0.value(d.fontSelected), QStringLiteral("Times New Roman"));
        EXPECT_EQ(d.List_font1.value(d.sizeSelected), QStringLiteral("12"));
        EXPECT_EQ(d.previewBack, 1984018);
        EXPECT_EQ(d.previewFore, 13553353);
        EXPECT_EQ(d.optionBack[3], 32833);
    });
    EXPECT_EQ(dialog.shown, 1);
}

TEST_F(ColourDialogTest, CancelChangesNothing) {
    const QStringList before = e->List_font1;
    open([&] {
        e->Option1_Click(2);
        setSliders(1, 2, 3);
        e->List_font1_Click(5);
        e->mnu_Otkaz_Click();
    });
    EXPECT_EQ(e->List_font1, before);
    EXPECT_EQ(e.model().Text_otg[0].foreColour, 13553353);
    EXPECT_EQ(e.model().Text_otg[0].fontName, QStringLiteral("Times New Roman"));  // as designed
}

TEST_F(ColourDialogTest, SaveKeepsTheEditsOfEveryTargetAndTheWindowTakesThem) {
    open([&] {
        e->Option1_Click(2);  // text colour
        setSliders(10, 20, 30);
        e->Option1_Click(3);  // button colour
        setSliders(200, 100, 50);
        EXPECT_EQ(e->Cwiat.Label_Cv3, QStringLiteral("Цвят в 10/16-тичен код = 3302600 /H3264C8"));
        e->Option1_Click(2);  // back to the text colour: its edit is kept
        EXPECT_EQ(e->Cwiat.Slider1, (std::array<int, 3>{10, 20, 30}));
        e->List_font1_Click(5);  // 13 points
        e->mnu_zapis_Click();
    });
    const QStringList& store = e->List_font1;
    EXPECT_EQ(store[11], QString::number(Rgb(10, 20, 30)));
    EXPECT_EQ(store[12], QStringLiteral("10"));
    EXPECT_EQ(store[15], QString::number(Rgb(200, 100, 50)));
    EXPECT_EQ(store[2], QStringLiteral("13"));
    EXPECT_EQ(store[1], QStringLiteral("Times New Roman"));  // selected on opening, so saved
    const MainWindowModel& m = e.model();
    for (int i = 0; i <= 7; ++i) {
        EXPECT_EQ(m.Text_otg[static_cast<std::size_t>(i)].foreColour, Rgb(10, 20, 30));
        EXPECT_EQ(m.Text_otg[static_cast<std::size_t>(i)].fontSize, 13);
        EXPECT_EQ(m.Text_otg[static_cast<std::size_t>(i)].fontName, QStringLiteral("Times New Roman"));
    }
    EXPECT_EQ(m.cmdTest[4].backColour, Rgb(200, 100, 50));
}

// A student with low vision can ask for twice the design's size; the text
// fields take it and every other control is enlarged by the same factor.
TEST_F(ColourDialogTest, TheLargestSizeDoublesTheTextOfEveryControl) {
    EXPECT_FLOAT_EQ(e.model().fontScale, 1.0F);
    open([&] {
        const QStringList& sizes = e->Cwiat.List_font1;
        EXPECT_EQ(sizes.last(), QStringLiteral("24"));
        e->List_font1_Click(static_cast<int>(sizes.size()) - 1);
        e->mnu_zapis_Click();
    });
    EXPECT_EQ(e->List_font1[2], QStringLiteral("24"));
    EXPECT_FLOAT_EQ(e.model().fontScale, 2.0F);
    EXPECT_EQ(e.model().Text_otg[0].fontSize, 24);
    open([&] {
        e->List_font1_Click(4);  // 12 points, then cancelled
        e->mnu_Otkaz_Click();
    });
    EXPECT_FLOAT_EQ(e.model().fontScale, 2.0F);
}

TEST_F(ColourDialogTest, TheWindowColourReachesFramesAndPictureBoxButNotTheOptionButtons) {
    const ColourValue optionBefore = e.model().Otgowor_E[1].backColour;
    open([&] {
        setSliders(0, 0, 90);
        e->mnu_zapis_Click();
    });
    EXPECT_EQ(e.model().window.backColour, Rgb(0, 0, 90));
    EXPECT_EQ(e.model().Frame[1].backColour, Rgb(0, 0, 90));
    EXPECT_EQ(e.model().Picture_T.backColour, Rgb(0, 0, 90));
    EXPECT_EQ(e.model().Otgowor_E[1].backColour, optionBefore);
}

class ColourMenuOff : public ColourDialogTest {
protected:
    ColourMenuOff() : ColourDialogTest({{16, 0}}) {}
};

TEST_F(ColourMenuOff, TheDialogCannotBeOpened) {
    EXPECT_FALSE(e.model().mnu_cwiat_fint.enabled);
    open([] {});
    EXPECT_EQ(dialog.shown, 0);
}

TEST(ColourDialogFonts, WithoutTimesNewRomanNothingIsSelectedAndSavingKeepsTheFonts) {
    Engine e(MakeBundle(20, 4), {{16, 1}});
    ScriptedDialog dialog;
    e->setColourDialogView(&dialog);
    dialog.student = [&] {
        EXPECT_EQ(e->Cwiat.fontSelected, -1);
        e->mnu_zapis_Click();
    };
    e->MenuClick(QStringLiteral("mnu_cwiat_fint"));
    EXPECT_TRUE(e->List_font1[1].isEmpty());
    EXPECT_EQ(e.model().Text_otg[3].fontName, QStringLiteral("Times New Roman"));  // as designed
}

// One modal window at a time: while a box or the dialog is open, a button, a
// menu or the clock reached past it (an accessibility action, a tick) opens
// nothing and changes nothing.
TEST(OneModalWindow, NothingInTheMainWindowActsWhileABoxIsOpen) {
    Engine e(MakeBundle(20, 4), {{16, 1}, {2, 1}, {6, 1}, {21, 1}});
    ScriptedDialog dialog;
    e->setColourDialogView(&dialog);
    e.start();
    QString fieldBefore;
    e.fake.boxes.onShow = [&] {
        e.fake.boxes.onShow = nullptr;
        fieldBefore = e.model().Text_otg[7].text;
        e->cmdTest_Click(4);
        e->MenuClick(QStringLiteral("mnu_cwiat_fint"));
        e->MenuClick(QStringLiteral("mnu_Revim_na_Test"));
        e->MenuClick(e.model().mnuKrajtest.name);
    };
    e->MenuClick(e.model().mnuKrajtest.name);  // "Изход", answered "No"
    EXPECT_EQ(e.boxCount(), 1U);
    EXPECT_EQ(dialog.shown, 0);
    EXPECT_EQ(e->runState.Position, 1);
    EXPECT_EQ(e.model().Text_otg[7].text, fieldBefore);
    EXPECT_FALSE(e->ended());
}

TEST(OneModalWindow, TheMoveOnQuestionDoesNotOpenOverTheColourDialog) {
    Engine e(MakeBundle(20, 4), {{16, 1}, {33, 1}, {6, 1}, {2, 1}});
    ScriptedDialog dialog;
    e->setColourDialogView(&dialog);
    e.start();
    e.second(55);
    dialog.student = [&] {
        e.second(10);  // the question's minute ends while the dialog is open
        e->cmdTest_Click(4);
        e->mnu_Otkaz_Click();
    };
    e->MenuClick(QStringLiteral("mnu_cwiat_fint"));
    EXPECT_EQ(dialog.shown, 1);
    EXPECT_EQ(e.boxCount(), 0U);
    EXPECT_EQ(e->runState.Position, 1);
    EXPECT_EQ(e->QuestionSeconds[0], 65);
    e.second(55);  // the next period ends at second 120
    EXPECT_EQ(e.boxCount(), 1U);
}

}  // namespace
}  // namespace kv
