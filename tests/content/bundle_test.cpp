// Bundle access on hand-made data: the reads past the end and the one write.

#include "content/bundle.h"

#include <gtest/gtest.h>

#include "printers.h"

namespace {

using namespace Qt::StringLiterals;
using kv::content::Bundle;
using kv::content::BundleData;
using kv::content::Container;
using kv::content::Family;
using kv::content::Picture;

// Only a few lists are filled on purpose, so that the tests below can tell a filled list, an empty
// one and an index that has no list. Everything not named here keeps its default, for example
// textWyp[3], listAwtori[1] and distrak[40].
BundleData sample() {
    BundleData d;
    d.textWyp[1] = {u""_s, u"Въпрос"_s};
    d.listAwtori[0] = {u"Предмет"_s, u"Тема"_s};
    d.distrak[0] = {u"Литература"_s};
    d.distrak[1] = {u""_s, u"да"_s, u"не"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"?"_s};
    d.distrak[2] = {u"помощ"_s, u"да"_s};  // shorter than a full answer list
    d.otgowori[0] = {u"ключове"_s, u"10"_s};
    d.textOpis[40] = {u""_s, u"последен"_s};
    d.grafikaSpiW = {u"0"_s, u"1"_s};
    d.grafikaSpiO = {u"заглавие"_s, u"0"_s};
    d.grafikaW[1] = Picture{u":/p/q1.png"_s, 10, 20, {}, {}};
    return d;
}

// A read outside a list must give empty text and never fail, whichever of the two indexes is
// wrong. The first three reads show that real rows still come through, including list 40, the
// highest index that has a list.
TEST(Bundle, ReadsRowsAndGivesEmptyTextOutsideEveryList) {
    const Bundle bundle(sample());
    EXPECT_EQ(bundle.row(Family::Text_wyp, 1, 1), u"Въпрос"_s);
    EXPECT_EQ(bundle.row(Family::Text_Opis, 40, 1), u"последен"_s);
    EXPECT_EQ(bundle.row(Family::Grafika_Spi_O, 0, 0), u"заглавие"_s);

    struct Outside {
        Family family;
        int index;
        int row;
    };
    const Outside outside[] = {
        {Family::Text_wyp, 1, 2},       // at the end
        {Family::Text_wyp, 1, 100},     // past the end
        {Family::Text_wyp, 1, -1},      // before the start
        {Family::Text_wyp, 3, 0},       // an empty list
        {Family::Text_wyp, 41, 0},      // no such list
        {Family::Distrak, -1, 0},       // no such list
        {Family::List_awtori, 2, 0},    // the family has lists 0 and 1 only
        {Family::Otgowori, 2, 0},       // likewise
        {Family::Grafika_Spi_W, 1, 0},  // a single list, index 0 only
    };
    // A null and an empty QString compare equal, so this accepts either. It also means that a
    // missing row can't be told from a stored empty one such as row 0 of textWyp[1]; rowCount is
    // what tells them apart.
    for (const auto& o : outside) {
        EXPECT_EQ(bundle.row(o.family, o.index, o.row), QString())
            << "family " << static_cast<int>(o.family) << " list " << o.index << " row " << o.row;
    }
}

// Counts come from the data and not from a fixed size: distrak[1] has 8 rows, distrak[2] only 2.
// An empty list and an index without a list both count as 0, as List_awtori 1 and Text_Opis 41
// show.
TEST(Bundle, CountsRowsOfEveryFamily) {
    const Bundle bundle(sample());
    EXPECT_EQ(bundle.rowCount(Family::Distrak, 1), 8);
    EXPECT_EQ(bundle.rowCount(Family::Distrak, 2), 2);
    EXPECT_EQ(bundle.rowCount(Family::List_awtori, 0), 2);
    EXPECT_EQ(bundle.rowCount(Family::List_awtori, 1), 0);
    EXPECT_EQ(bundle.rowCount(Family::Otgowori, 0), 2);
    EXPECT_EQ(bundle.rowCount(Family::Grafika_Spi_W, 0), 2);
    EXPECT_EQ(bundle.rowCount(Family::Text_Opis, 40), 2);
    EXPECT_EQ(bundle.rowCount(Family::Text_Opis, 41), 0);
    EXPECT_EQ(bundle.rowCount(Family::Grafika_Spi_O, 1), 0);
}

// The new text goes into the last of the eight rows, so the count stays 8 and row 6 keeps its "6".
TEST(Bundle, SetArgumentReplacesRowSevenOnlyAndLeavesTheCompiledDataAlone) {
    const BundleData data = sample();
    Bundle bundle(data);
    bundle.setArgument(1, u"защото A = 1"_s);
    EXPECT_EQ(bundle.row(Family::Distrak, 1, 7), u"защото A = 1"_s);
    EXPECT_EQ(bundle.row(Family::Distrak, 1, 6), u"6"_s);
    EXPECT_EQ(bundle.rowCount(Family::Distrak, 1), 8);

    // A second call replaces the first text instead of adding to it, and the line break inside the
    // text is kept as it was given.
    bundle.setArgument(1, u"ред 1\r\nред 2"_s);
    EXPECT_EQ(bundle.row(Family::Distrak, 1, 7), u"ред 1\r\nред 2"_s);

    // A fresh Bundle built from the same data still reads "?", so the write stayed inside the
    // first Bundle.
    EXPECT_EQ(Bundle(data).row(Family::Distrak, 1, 7), u"?"_s);
}

// Row 7 must exist before it can be written: a list of 2 rows grows to 8, rows 0 and 1 keep their
// text and the gap in between reads as empty.
TEST(Bundle, SetArgumentGrowsAShortAnswerList) {
    Bundle bundle(sample());
    bundle.setArgument(2, u"текст"_s);
    EXPECT_EQ(bundle.rowCount(Family::Distrak, 2), 8);
    EXPECT_EQ(bundle.row(Family::Distrak, 2, 0), u"помощ"_s);
    EXPECT_EQ(bundle.row(Family::Distrak, 2, 1), u"да"_s);
    EXPECT_EQ(bundle.row(Family::Distrak, 2, 4), QString());
    EXPECT_EQ(bundle.row(Family::Distrak, 2, 7), u"текст"_s);

    // The sample gives question 40 no rows at all, so here the list grows from nothing.
    bundle.setArgument(40, u"последен"_s);
    EXPECT_EQ(bundle.row(Family::Distrak, 40, 7), u"последен"_s);
}

TEST(Bundle, SetArgumentIgnoresTheLiteratureListAndMissingQuestions) {
    Bundle bundle(sample());
    // 0 is the literature list, while -1 and 41 lie just outside the questions 1 to 40. The call
    // must do nothing for them, which the unchanged count of list 0 confirms.
    for (const int q : {0, -1, 41}) {
        bundle.setArgument(q, u"x"_s);
    }
    EXPECT_EQ(bundle.rowCount(Family::Distrak, 0), 1);
    EXPECT_EQ(bundle.row(Family::Distrak, 0, 0), u"Литература"_s);
}

// Slot 1 of grafikaW is the only picture in the sample. The same slot in the other container, an
// unfilled slot and the indexes on both sides of the range must all give no value.
TEST(Bundle, GivesPicturesBySlot) {
    const Bundle bundle(sample());
    const auto picture = bundle.picture(Container::Test_GraW, 1);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->resource, u":/p/q1.png"_s);
    EXPECT_EQ(picture->width, 10);
    EXPECT_EQ(picture->height, 20);
    EXPECT_FALSE(bundle.picture(Container::Test_GraO, 1).has_value());
    EXPECT_FALSE(bundle.picture(Container::Test_GraW, 2).has_value());
    EXPECT_FALSE(bundle.picture(Container::Test_GraW, 41).has_value());
    EXPECT_FALSE(bundle.picture(Container::Test_GraW, -1).has_value());
}

}  // namespace
