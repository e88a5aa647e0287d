// The small test folder: six answers, pictures of both kinds and the key
// forms the reference test does not use.

#include <gtest/gtest.h>

#include <QFile>

#include "content/bundle.h"
#include "printers.h"

namespace kv::content {
const BundleData& smallBundle();
}

namespace {

using namespace Qt::StringLiterals;
using kv::content::Bundle;
using kv::content::Container;
using kv::content::Family;

// The picture box of the main window holds about 227 x 223 pixels.
constexpr int kBoxWidth = 227;
constexpr int kBoxHeight = 223;

class SmallTest : public ::testing::Test {
protected:
    Bundle bundle{kv::content::smallBundle()};
};

TEST_F(SmallTest, SixAnswersLeaveNoPlaceholders) {
    EXPECT_EQ(bundle.row(Family::List_awtori, 0, 3), u"malak-test_1"_s);
    EXPECT_EQ(bundle.row(Family::List_awtori, 0, 4), u"5"_s);
    EXPECT_EQ(bundle.row(Family::List_awtori, 0, 5), u"6"_s);
    for (int q = 1; q <= 5; ++q) {
        ASSERT_EQ(bundle.rowCount(Family::Distrak, q), 8);
    }
    EXPECT_EQ(bundle.row(Family::Distrak, 1, 1), u"7"_s);
    EXPECT_EQ(bundle.row(Family::Distrak, 1, 6), u"27"_s);
    // The test's default argument text, and one question's own.
    EXPECT_EQ(bundle.row(Family::Distrak, 1, 7), u"Вашата обосновка"_s);
    EXPECT_EQ(bundle.row(Family::Distrak, 3, 7), u"?"_s);
}

TEST_F(SmallTest, KeysAreKeptAsWritten) {
    EXPECT_EQ(bundle.row(Family::Otgowori, 0, 2), u"0110000"_s);  // two right answers
    EXPECT_EQ(bundle.row(Family::Otgowori, 0, 3), u"0001001"_s);  // argument always asked
    EXPECT_EQ(bundle.row(Family::Otgowori, 0, 4), u"000010"_s);   // short: the engine pads it
    EXPECT_EQ(bundle.row(Family::Otgowori, 1, 2), u"2.5"_s);
    EXPECT_EQ(bundle.row(Family::Otgowori, 1, 3), u"1"_s);  // the test's default weight
}

TEST_F(SmallTest, HelpMaterialWhereWritten) {
    EXPECT_FALSE(bundle.row(Family::Text_wyp, 1, 0).isEmpty());
    EXPECT_FALSE(bundle.row(Family::Distrak, 1, 0).isEmpty());
    EXPECT_FALSE(bundle.row(Family::Text_Opis, 1, 0).isEmpty());
    EXPECT_TRUE(bundle.row(Family::Text_wyp, 5, 0).isEmpty());
    EXPECT_TRUE(bundle.row(Family::Distrak, 5, 0).isEmpty());
    EXPECT_TRUE(bundle.row(Family::Text_Opis, 5, 0).isEmpty());
    // An explanation written as one text is split into rows.
    EXPECT_EQ(bundle.rowCount(Family::Text_Opis, 5), 3);
    EXPECT_EQ(bundle.row(Family::Text_Opis, 5, 2), u"3 · 2 = 6"_s);
    // No information and no explanation: no rows, so no explanation exists.
    EXPECT_EQ(bundle.rowCount(Family::Text_Opis, 3), 0);
    EXPECT_EQ(bundle.rowCount(Family::Text_wyp, 0), 2);
}

TEST_F(SmallTest, PictureKindsOfBothContainers) {
    const QString question[] = {u"0"_s, u"1"_s, u"0"_s, u"3"_s, u"0"_s, u"0"_s};
    const QString enlarged[] = {u"Всеки ред отразява вида графика за въпрос като този ред е нулев"_s,
                                u"2"_s,
                                u"0"_s,
                                u"0"_s,
                                u"1"_s,
                                u"0"_s};
    for (int q = 0; q <= 5; ++q) {
        EXPECT_EQ(bundle.row(Family::Grafika_Spi_W, 0, q), question[q]) << q;
        EXPECT_EQ(bundle.row(Family::Grafika_Spi_O, 0, q), enlarged[q]) << q;
    }
}

TEST_F(SmallTest, PicturesCarryTheirSizesAndAreCompiledIn) {
    struct Expected {
        Container container;
        int q;
        const char16_t* file;
        int width;
        int height;
    };
    const Expected expected[] = {
        {Container::Test_GraW, 1, u"venn.png", 120, 90},
        {Container::Test_GraW, 3, u"circuit.png", 400, 300},
        {Container::Test_GraO, 1, u"venn_large.png", 400, 300},
        {Container::Test_GraO, 4, u"table.png", 60, 200},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(QString::fromUtf16(e.file).toStdString());
        const auto picture = bundle.picture(e.container, e.q);
        ASSERT_TRUE(picture.has_value());
        EXPECT_EQ(picture->resource, u":/kvarelon/kvarelon_bundle_small/"_s + QString::fromUtf16(e.file));
        EXPECT_EQ(picture->width, e.width);
        EXPECT_EQ(picture->height, e.height);
        // The picture travels inside the test, byte for byte the author's file.
        QFile file(QStringLiteral(KV_SMALL_FOLDER "/") + QString::fromUtf16(e.file));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(picture->bytes, file.readAll());
        EXPECT_EQ(bundle.pictureBytes(picture->resource), picture->bytes);
    }
    EXPECT_FALSE(bundle.picture(Container::Test_GraW, 2).has_value());
    EXPECT_FALSE(bundle.picture(Container::Test_GraO, 0).has_value());  // the enlarged view's surface
    EXPECT_FALSE(bundle.picture(Container::Test_GraO, 3).has_value());

    const auto big = bundle.picture(Container::Test_GraW, 3);
    ASSERT_TRUE(big.has_value());
    EXPECT_GT(big->width, kBoxWidth);
    EXPECT_GT(big->height, kBoxHeight);
}

}  // namespace
