// The picture viewer in the real window, offscreen, on the small test whose
// questions carry real PNG pictures: what the box shows is compared pixel by
// pixel with the source picture.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <set>

#include "support/engine_fixture.h"
#include "ui/main_window.h"
#include "ui/picture_view.h"

namespace kv::content {
const BundleData& smallBundle();
}

namespace kv {
namespace {

using testing::Engine;
using ui::PicturePixels;

class PictureWindow : public ::testing::Test {
protected:
    void open(std::map<int, int> settings, const content::BundleData& bundle = content::smallBundle()) {
        view.reset();  // a window never outlives its engine
        engine = std::make_unique<Engine>(bundle, std::move(settings));
        view = std::make_unique<ui::MainWindowView>(*engine->engine);
        view->resize(1000, 700);
        view->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        engine->start();
        view->sync();
        box = view->widgetFor(QStringLiteral("Picture_T"));
        ASSERT_NE(box, nullptr);
    }
    MainWindowModel& model() { return engine->model(); }
    QImage grab() { return box->grab().toImage().convertToFormat(QImage::Format_RGB32); }
    // Where a pixel of the source lands in the grabbed box, for a copy whose
    // destination lies `left`, `top` units from its source.
    QPoint shift(float left, float top) {
        const QRect inner = static_cast<QFrame*>(box)->contentsRect();
        return inner.topLeft() + QPoint(PicturePixels(left), PicturePixels(top));
    }
    QPushButton* button(int i) {
        return qobject_cast<QPushButton*>(view->widgetFor(QStringLiteral("cmdTest(%1)").arg(i)));
    }

    std::unique_ptr<Engine> engine;
    std::unique_ptr<ui::MainWindowView> view;
    QWidget* box = nullptr;
};

// The picture as the test carries it: the PNG file's bytes.
QImage Source(const content::Picture& picture) {
    QImage image;
    image.loadFromData(picture.bytes, "PNG");
    EXPECT_FALSE(image.isNull()) << picture.resource.toStdString();
    return image.convertToFormat(QImage::Format_RGB32);
}

TEST_F(PictureWindow, TheRevealPaintsExactlyTheTilesUpToEachStep) {
    open({{17, 1}, {5, 1}});
    ASSERT_EQ(engine->engine->runState.Question, 1);
    engine->choose(1);
    engine->engine->ShowExplanation();  // the step ticks are driven by hand below
    view->sync();
    ASSERT_TRUE(model().Timer2.enabled);
    const QImage source =
        Source(engine->engine->bundle().picture(content::Container::Test_GraO, 1).value());
    const QRect inner = static_cast<QFrame*>(box)->contentsRect();
    const QColor background(model().Picture_T.backColour & 0xFF, (model().Picture_T.backColour >> 8) & 0xFF,
                            (model().Picture_T.backColour >> 16) & 0xFF);
    const int effect = engine->engine->RevealEffect;
    std::array<int, 100> order{};
    for (int i = 0; i < 100; ++i)
        order[static_cast<std::size_t>(i)] =
            engine->engine->bundle().row(content::Family::Rev_Graf, effect, i).toInt();

    // The tiles as the engine cut them: the box's inner size and the picture's, a tenth each.
    const float tileW =
        std::floor(std::min(model().Picture_T.geometry.width - 30, 400 * kPictureUnitsPerPixel) / 10);
    const float tileH =
        std::floor(std::min(model().Picture_T.geometry.height - 30, 300 * kPictureUnitsPerPixel) / 10);
    const QPoint offset = shift(model().VScroll_T.geometry.width, model().HScroll_T.geometry.height);
    const std::set<int> checked = {1, 2, 25, 51, 77, 99};
    for (int k = 1; k <= 99; ++k) {
        engine->engine->Timer2_Timer();
        view->sync();
        if (!checked.contains(k)) continue;
        const QImage shot = grab();
        int revealed = 0, hidden = 0;
        for (int i = 0; i < 100; ++i) {
            const int c = i % 10, r = i / 10;
            const QRect tile(QPoint(PicturePixels(tileW * c), PicturePixels(tileH * r)),
                             QPoint(PicturePixels(tileW * (c + 1)) - 1, PicturePixels(tileH * (r + 1)) - 1));
            const bool shown = order[static_cast<std::size_t>(i)] <= k;
            for (int y = tile.top(); y <= tile.bottom(); ++y)
                for (int x = tile.left(); x <= tile.right(); ++x) {
                    const QPoint at = QPoint(x, y) + offset;
                    if (!inner.contains(at)) continue;  // the last column runs past the box's edge
                    const QRgb want = shown ? source.pixel(x, y) : background.rgb();
                    ASSERT_EQ(shot.pixel(at), want)
                        << "step " << k << " cell " << i << " at " << x << "," << y;
                }
            (shown ? revealed : hidden) += 1;
        }
        EXPECT_EQ(revealed, k);
        EXPECT_EQ(hidden, 100 - k);
    }
}

TEST_F(PictureWindow, TheClockWaitsForTheRevealAndGoesOnAfterIt) {
    open({{17, 1}, {5, 1}, {9, 1}});
    engine->choose(1);
    const int before = engine->engine->RunClock;
    QTest::mouseClick(button(2), Qt::LeftButton);
    ASSERT_TRUE(model().Timer2.enabled);
    const auto clockLabel = [this] {
        return static_cast<QLabel*>(view->widgetFor(QStringLiteral("Label1(0)")))->text();
    };
    const QString label = clockLabel();
    // The real timers run the whole effect: the clock does not count meanwhile.
    while (model().Timer2.enabled) {
        ASSERT_TRUE(QTest::qWaitFor([this] { return engine->engine->RevealTick > 0; }, 100));
        const int tick = engine->engine->RevealTick;
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return engine->engine->RevealTick != tick || !model().Timer2.enabled; }, 2000))
            << "the reveal stopped at tick " << tick;
        EXPECT_EQ(engine->engine->RunClock, before) << "the clock ran during the reveal";
        if (model().Timer2.enabled) engine->fake.clock.advanceSeconds(1);  // time goes on meanwhile
        EXPECT_EQ(clockLabel(), label);
        EXPECT_FALSE(button(4)->isEnabled());
    }
    EXPECT_EQ(engine->engine->RevealTick, 101);
    EXPECT_EQ(engine->engine->RunClock, before) << "the reveal's time is not charged";
    engine->fake.clock.advanceSeconds(1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return engine->engine->RunClock > before; }, 3000))
        << "the clock did not start again";
    EXPECT_EQ(engine->engine->RunClock, before + 1) << "the reveal's seconds came back after it";
    EXPECT_NE(clockLabel(), label);
    EXPECT_TRUE(button(4)->isEnabled());
}

TEST_F(PictureWindow, AClickOpensTheWholePictureInTheFullSizeWindow) {
    open({{30, 3}});  // question 3: a 400 x 300 picture beside it
    ASSERT_EQ(engine->engine->runState.Question, 3);
    ASSERT_TRUE(box->isVisible());
    QTest::mouseClick(box, Qt::LeftButton, Qt::NoModifier, box->rect().center());
    auto* window = view->findChild<QWidget*>(QStringLiteral("Test_GraO"));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Максимален размер на графиката"));
    EXPECT_TRUE(window->windowFlags().testFlag(Qt::Tool));
    EXPECT_FALSE(window->isModal());
    EXPECT_TRUE(view->isEnabled());
    auto* display = window->findChild<QLabel*>(QStringLiteral("Grafika(0)"));
    ASSERT_NE(display, nullptr);
    const QImage source =
        Source(engine->engine->bundle().picture(content::Container::Test_GraW, 3).value());
    const QImage shown = display->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint origin((display->width() - source.width()) / 2, (display->height() - source.height()) / 2);
    ASSERT_GE(display->width(), source.width());
    ASSERT_GE(display->height(), source.height());
    for (int y = 0; y < source.height(); ++y)
        for (int x = 0; x < source.width(); ++x)
            ASSERT_EQ(shown.pixel(origin + QPoint(x, y)), source.pixel(x, y)) << x << "," << y;
    // The whole picture is in view without scrolling.
    EXPECT_GE(window->width(), source.width());
    EXPECT_GE(window->height(), source.height());
    // Centred on its owner.
    EXPECT_LE((window->frameGeometry().center() - view->frameGeometry().center()).manhattanLength(), 2);
    window->close();
}

TEST_F(PictureWindow, ScrollingMovesTheViewByTheExpectedPixels) {
    open({{30, 3}});
    const QImage source =
        Source(engine->engine->bundle().picture(content::Container::Test_GraW, 3).value());
    auto* bar = qobject_cast<QScrollBar*>(view->widgetFor(QStringLiteral("HScroll_T")));
    auto* vbar = qobject_cast<QScrollBar*>(view->widgetFor(QStringLiteral("VScroll_T")));
    ASSERT_NE(bar, nullptr);
    ASSERT_NE(vbar, nullptr);
    EXPECT_EQ(bar->maximum(), model().HScroll_T.maximum);
    EXPECT_GT(bar->maximum(), 10);
    const QRect inner = static_cast<QFrame*>(box)->contentsRect();
    const float vw = model().VScroll_T.geometry.width;
    const float hh = model().HScroll_T.geometry.height;
    struct Case {
        int h, v;  // scroll values, window units
    } const cases[] = {{0, 0}, {150, 0}, {600, 300}, {bar->maximum(), vbar->maximum()}};
    for (const Case& c : cases) {
        bar->setValue(c.h);  // as the student drags it
        vbar->setValue(c.v);
        ASSERT_EQ(model().HScroll_T.value, c.h);
        const QImage shot = grab();
        const QPoint offset = shift(vw - static_cast<float>(c.h), hh - static_cast<float>(c.v));
        // The picture's pixel (x, y) lies (h, v) units further up and left.
        int compared = 0;
        for (int y = PicturePixels(static_cast<float>(c.v)); y < source.height(); y += 7)
            for (int x = PicturePixels(static_cast<float>(c.h)); x < source.width(); x += 7) {
                const QPoint at = QPoint(x, y) + offset;
                if (!inner.contains(at) || at.x() < PicturePixels(vw) + inner.left() + 1 ||
                    at.y() < PicturePixels(hh) + inner.top() + 1)
                    continue;
                ASSERT_EQ(shot.pixel(at), source.pixel(x, y)) << c.h << "," << c.v << " at " << x << "," << y;
                ++compared;
            }
        EXPECT_GT(compared, 200) << c.h << "," << c.v;
    }
}

// "Обясни" on a question without pictures hides the box; the next question
// with a picture shows it again.
TEST_F(PictureWindow, TheBoxComesBackAfterAnExplanationWithoutPicture) {
    open({{5, 1}, {17, 1}, {2, 1}, {6, 1}});
    EXPECT_TRUE(box->isVisible()) << "question 1 has a picture";
    engine->choose(1);
    engine->fake.boxes.answers = {BoxAnswer::Yes};  // on without its explanation
    engine->engine->cmdTest_Click(4);
    view->sync();
    ASSERT_EQ(engine->engine->runState.Question, 2);
    EXPECT_FALSE(box->isVisible());
    engine->tick(2);
    QTest::mouseClick(button(2), Qt::LeftButton);  // "Обясни": no picture on question 2
    EXPECT_FALSE(box->isVisible());
    QTest::mouseClick(button(4), Qt::LeftButton);
    ASSERT_EQ(engine->engine->runState.Question, 3);
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(model().Picture_T_surface.picture,
              engine->engine->bundle().picture(content::Container::Test_GraW, 3)->resource);
}


// The picture is a stop of the keyboard after its question, read by the
// author's words for it (or a sentence that it has none), ringed as every
// control with the keyboard is; Enter opens it whole as a click does.
TEST_F(PictureWindow, ThePictureIsATabStopNamedByItsWordsAndRinged) {
    open({{5, 1}});
    ASSERT_EQ(engine->engine->runState.Question, 1);
    ASSERT_TRUE(box->isVisible());
    const QString alt = engine->engine->bundle().picture(content::Container::Test_GraW, 1)->alt;
    ASSERT_FALSE(alt.isEmpty());
    QWidget* question = view->widgetFor(QStringLiteral("Text_otg(0)"));
    question->setFocus(Qt::TabFocusReason);
    QTest::keyClick(question, Qt::Key_Tab);
    const QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(box->hasFocus()) << (focus != nullptr ? focus->objectName().toStdString() : "no focus");
    EXPECT_EQ(box->accessibleName(), alt);
    QAccessibleInterface* told = QAccessible::queryAccessibleInterface(box);
    ASSERT_NE(told, nullptr);
    EXPECT_EQ(told->role(), QAccessible::Graphic);
    EXPECT_EQ(told->text(QAccessible::Name), alt);
    // "Обясни" shows the explanation picture in the same box: it is read by its own words.
    engine->choose(1);
    engine->engine->ShowExplanation();
    view->sync();
    EXPECT_EQ(box->accessibleName(), engine->engine->bundle().picture(content::Container::Test_GraO, 1)->alt);
    ASSERT_NE(box->accessibleName(), alt);
    box->setFocus(Qt::TabFocusReason);
    auto* ring = view->findChild<QWidget*>(QStringLiteral("focusRing"));
    ASSERT_NE(ring, nullptr);
    EXPECT_TRUE(ring->isVisible());
    const QRect at(box->mapTo(ring->parentWidget(), QPoint(0, 0)), box->size());
    EXPECT_EQ(ring->geometry(), at.adjusted(-4, -4, 4, 4));

    // Question 3's picture is larger than the view: Enter opens the full size.
    open({{30, 3}});
    ASSERT_EQ(engine->engine->runState.Question, 3);
    box->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(box->accessibleName(), engine->engine->bundle().picture(content::Container::Test_GraW, 3)->alt);
    const int before = model().HScroll_T.value;
    QTest::keyClick(box, Qt::Key_Right);
    EXPECT_GT(model().HScroll_T.value, before);
    QTest::keyClick(box, Qt::Key_Return);
    auto* window = view->findChild<QWidget*>(QStringLiteral("Test_GraO"));
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
    window->close();

    content::BundleData without = content::smallBundle();
    for (auto* slots : {&without.grafikaW, &without.grafikaO})
        for (auto& picture : *slots)
            if (picture) picture->alt.clear();
    open({{5, 1}}, without);
    EXPECT_EQ(box->accessibleName(), ui::kPictureWithoutWords);
}

}  // namespace
}  // namespace kv
