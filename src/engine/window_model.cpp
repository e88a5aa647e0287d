/*
 * Builds the main window as plain data and offers the few operations that change or search it. The
 * constructor gives the controls and menu items their names, texts, colours and start states, and
 * the controls their design geometry; no widget is created here. Names tie the parts together:
 * find matches controls by name, and the engine's MenuClick picks its action by comparing menu
 * names. Once built, setOption and setCheck change the answer marks and report real changes
 * through selectionEvent, which TestNach fills in its constructor.
 */
#include "engine/window_model.h"

#include <QStringLiteral>

namespace kv {
namespace {

// Family "Text_otg" and index 3 give "Text_otg(3)", the exact form a caller must pass to find. The
// family is read as Latin-1, so it cannot carry Cyrillic letters.
QString indexed(const char* family, int i) {
    return QStringLiteral("%1(%2)").arg(QString::fromLatin1(family)).arg(i);
}

// Sets these three fields and nothing else; whatever the constructor does not assign afterwards
// keeps the default of Control.
void init(Control& c, QString name, ControlKind kind, Geometry g) {
    c.name = std::move(name);
    c.kind = kind;
    c.geometry = g;
}

}  // namespace

// Order matters inside the blocks: a loop first gives a whole family its common values, then
// single elements are overwritten. Moving an override above its loop would lose it.
MainWindowModel::MainWindowModel() {
    // The window as designed: 11880 x 8310 units of client area.
    init(window, QStringLiteral("Test_Nach"), ControlKind::Window, {0, 0, 11880, 8310});
    // Kept equal to the window geometry above, because the layout ratios divide the client size by
    // a control's place: 11880 / 1260 for the left edge of the question field. Resize replaces
    // both values later.
    clientWidth = 11880;
    clientHeight = 8310;
    window.backColour = 0x41;

    constexpr Geometry kTextOtg[8] = {
        {1260, 20, 10155, 1350}, {1260, 1360, 10155, 720}, {1260, 2080, 10155, 720},
        {1260, 2800, 10155, 720}, {1260, 3520, 10155, 720}, {1260, 4440, 10155, 600},
        {1260, 4680, 10155, 600}, {3600, 4560, 7845, 1455}};
    for (int i = 0; i < 8; ++i) {
        Control& c = Text_otg[i];
        init(c, indexed("Text_otg", i), ControlKind::TextBox, kTextOtg[i]);
        c.multiLine = true;
        // Every box starts locked, the argument field included, so nothing can be typed until
        // other code opens it.
        c.locked = true;
        c.fontName = QStringLiteral("Times New Roman");
        c.fontSize = 12;
        c.backColour = Rgb(255, 255, 224);
        c.foreColour = Rgb(0, 0, 0);
    }
    // The question field carries the design colours the scheme starts from.
    Text_otg[0].backColour = 0x1E4612;
    Text_otg[0].foreColour = 0xCECEC9;
    Text_otg[0].bold = true;
    Text_otg[7].italic = true;
    Text_otg[7].toolTip = QStringLiteral(" Използвайте менюто Помощ за допълнителна информация ");

    constexpr Geometry kCmd[6] = {{10000, 7050, 1100, 400}, {10000, 6600, 1100, 400}, {8850, 6600, 1000, 400},
                                  {3650, 6600, 690, 400},   {4450, 6600, 690, 400},   {11400, 6580, 375, 540}};
    const QString cmdCaptions[6] = {QStringLiteral("Въведи"), QStringLiteral("Оцени"), QStringLiteral("Обясни"),
                                    QString(), QString(), QStringLiteral("?")};
    const QString cmdTips[6] = {
        QStringLiteral(" Едва след въвеждане на данни за име, № в клас и клас ще стартира задаването на въпроси! "),
        QStringLiteral(" Извежда текущата оценка "),
        QStringLiteral(" Извежда обяснения към зададения въпрос "),
        QStringLiteral(" Позволява връщане към предходен въпрос за корекция/преглед "),
        QStringLiteral(" Позволява преминаване към следващ въпрос "),
        QStringLiteral(" Маха грешен отговор, но намалява оценката ")};
    for (int i = 0; i < 6; ++i) {
        Control& c = cmdTest[i];
        init(c, indexed("cmdTest", i), ControlKind::CommandButton, kCmd[i]);
        c.text = cmdCaptions[i];
        c.toolTip = cmdTips[i];
        c.enabled = (i == 0);  // before the start only "Въведи" works
        c.backColour = Rgb(192, 192, 192);
    }
    cmdTest[0].backColour = 0x8041;
    // The captions of buttons 3 and 4 are empty, so these picture keys and the tooltips are what
    // tells them apart.
    cmdTest[3].picture = QStringLiteral("back");
    cmdTest[4].picture = QStringLiteral("next");
    // Hidden as well as disabled by the loop above: showing this button takes both flags.
    cmdTest[5].visible = false;

    // The empty first entry keeps the table index equal to the answer number, 1 to 6. Slot 0 of
    // both answer arrays is not set up and allControls leaves it out.
    constexpr Geometry kOptE[7] = {{},
                                   {120, 840, 200, 250},  {120, 1560, 200, 250}, {120, 2280, 200, 250},
                                   {120, 3000, 200, 250}, {80, 3480, 200, 250},  {80, 3600, 200, 250}};
    constexpr Geometry kOptM[7] = {{},
                                   {150, 840, 200, 285},  {150, 1560, 200, 285}, {150, 2280, 200, 285},
                                   {150, 3000, 200, 285}, {150, 3480, 200, 285}, {150, 3600, 200, 285}};
    for (int i = 1; i <= 6; ++i) {
        init(Otgowor_E[i], indexed("Otgowor_E", i), ControlKind::OptionButton, kOptE[i]);
        init(Otgowor_M[i], indexed("Otgowor_M", i), ControlKind::CheckBox, kOptM[i]);
        Otgowor_E[i].enabled = false;
        Otgowor_M[i].enabled = false;
    }

    constexpr Geometry kLabel[4] = {
        {10100, 7600, 1700, 400}, {11295, 7180, 495, 300}, {11400, 240, 700, 6300}, {240, 840, 495, 3780}};
    for (int i = 0; i < 4; ++i) init(Label1[i], indexed("Label1", i), ControlKind::Label, kLabel[i]);
    const QString clockTip =
        QStringLiteral(" Показва съотношение между изтекло и общо време отделени за въпроса/теста ");
    Label1[0].toolTip = clockTip;
    Label1[0].visible = false;
    Label1[2].toolTip = QStringLiteral(
        "Показва съотношение междувъпроси/отговори: бяло - оставащи въпроси, зелено - верни отговори, "
        "червено - неверни");
    Label1[2].visible = false;
    Label1[3].toolTip = clockTip;
    Label1[3].visible = false;
    Label1[0].foreColour = Rgb(255, 255, 255);

    constexpr Geometry kDru[5] = {{3650, 7050, 4300, 400},
                                  {5200, 6600, 1200, 400},
                                  {6480, 6600, 600, 400},
                                  {7150, 6600, 1600, 400},
                                  {3650, 7500, 6300, 400}};
    for (int i = 0; i < 5; ++i) {
        init(Text_Dru[i], indexed("Text_Dru", i), ControlKind::TextBox, kDru[i]);
        // Only field 0, the student's name, accepts typing; the other four are written by the
        // program.
        Text_Dru[i].locked = (i != 0);
    }
    Text_Dru[0].maxLength = 40;
    Text_Dru[0].toolTip =
        QStringLiteral(" Необходимо е да въведете името си във формат: Име Презиме Фамилия ");
    Text_Dru[4].text = QStringLiteral("/Трябва да се въведат Име, презиме, фамилия;    №;    клас/");

    init(klas[0], indexed("klas", 0), ControlKind::ComboBox, {8000, 7050, 900, 405});
    init(klas[1], indexed("klas", 1), ControlKind::ComboBox, {8950, 7050, 900, 405});
    // The number in class and the class are a few characters ("30", "12е");
    // a little room beyond the list for a school's own forms.
    klas[0].maxLength = 3;
    klas[1].maxLength = 5;
    // Width 2 pads with a space, so the first item is " 1" and the last "30". Code that compares
    // or stores the number has to expect that leading space.
    for (int n = 1; n <= 30; ++n) klas[0].items << QStringLiteral("%1").arg(n, 2);
    const QString letters = QStringLiteral("абвгде");
    // Four grades with six letters each make 24 items, from " 9а" to "12е"; grade 9 carries the
    // same padding.
    for (int grade = 9; grade <= 12; ++grade)
        for (QChar letter : letters) klas[1].items << QStringLiteral("%1%2").arg(grade, 2).arg(letter);
    klas[0].toolTip = QStringLiteral(
        " Необходимо е да въведете и/или изберете (с плъзгача) и посочите (с курсора) номера си в клас ");
    klas[1].toolTip =
        QStringLiteral(" Необходимо е да въведете и/или изберете (с плъзгача) и посочите (с курсора) клас ");

    init(Frame[1], indexed("Frame", 1), ControlKind::Frame, {840, 800, 360, 3800});
    init(Frame[2], indexed("Frame", 2), ControlKind::Frame, {720, 800, 360, 3855});
    Frame[1].backColour = 0x41;
    Frame[2].backColour = 0x41;

    init(Picture_T, QStringLiteral("Picture_T"), ControlKind::PictureBox, {150, 4680, 3400, 3350});
    Picture_T.backColour = Rgb(65, 0, 0);
    Picture_T.toolTip = QStringLiteral(
        " За да разгледате съдържанието на графиката посредством курсора преместете  плъзгачите или "
        "щракнете с левия бутон на мишката ");
    // The 1 used as top here and as left below matters: the layout table divides the client size
    // by left and top, and a 0 would leave no usable ratio.
    init(HScroll_T, QStringLiteral("HScroll_T"), ControlKind::HScrollBar, {150, 1, 3250, 150});
    init(VScroll_T, QStringLiteral("VScroll_T"), ControlKind::VScrollBar, {1, 100, 150, 3250});

    struct ShapeDesign {
        Geometry g;
        ShapeKind kind;
        ColourValue fill;
    };
    // The bars fit together by their numbers. Shape 4 runs from 400 down to 400 + 6000 = 6400,
    // where shapes 2 and 3 begin with a height of only 20. Shape 6 starts at the same left and top
    // as shape 5 but is 20 wide against 6600. Changing one entry means checking its partners.
    constexpr ShapeDesign kShapes[7] = {
        {{300, 500, 200, 4100}, ShapeKind::Circle, Rgb(192, 192, 0)},
        {{300, 4580, 200, 20}, ShapeKind::Oval, Rgb(224, 224, 224)},
        {{11500, 6400, 250, 20}, ShapeKind::Rectangle, Rgb(192, 0, 0)},
        {{11500, 6400, 250, 20}, ShapeKind::Rectangle, Rgb(0, 192, 0)},
        {{11500, 400, 250, 6000}, ShapeKind::Rectangle, Rgb(255, 255, 255)},
        {{3720, 7950, 6600, 195}, ShapeKind::Oval, Rgb(192, 0, 0)},
        {{3720, 7950, 20, 200}, ShapeKind::Oval, Rgb(0, 192, 0)}};
    for (int i = 0; i < 7; ++i) {
        init(Shape_Lenta[i], indexed("Shape_Lenta", i), ControlKind::Shape, kShapes[i].g);
        Shape_Lenta[i].shape = kShapes[i].kind;
        Shape_Lenta[i].backColour = kShapes[i].fill;
        Shape_Lenta[i].visible = false;
    }

    auto menu = [](MenuItem& m, const char* name, QString caption, bool visible = true) {
        m.name = QString::fromLatin1(name);
        m.caption = std::move(caption);
        m.visible = visible;
    };
    menu(mnuKrajtest, "mnuKrajtest", QStringLiteral("Изход"));
    menu(mnu_cwiat_fint, "mnu_cwiat_fint", QStringLiteral("Цвят/шрифт"));
    menu(mnu_help, "mnu_help", QStringLiteral("Помощ"));
    menu(mnu_help_Za_Test, "mnu_help_Za_Test", QStringLiteral("Общи положения"));
    menu(mnu_Revim_na_Test, "mnu_Revim_na_Test", QStringLiteral("Описание режима на теста"));
    menu(mnu_Test_Dis_Otgowori0, "mnu_Test_Dis_Otgowori0", QStringLiteral("Използвана литература"));
    menu(mnu_help_Ochakw_rez, "mnu_help_Ochakw_rez", QStringLiteral("Въведение/Очаквани резултати"));
    menu(mnu_help_dopuln_pomosh, "mnu_help_dopuln_pomosh", QStringLiteral("Информация за материала на теста"));
    // This item and the two below it start hidden. MenuClick answers them with rows for the
    // current question, while the help items above give texts for the test as a whole.
    menu(mnu_help_dopuln_wypros, "mnu_help_dopuln_wypros", QStringLiteral("Помощен  материал уточняващ въпроса"),
         false);
    menu(mnu_Test_Dis_OtgoworiN, "mnu_Test_Dis_OtgoworiN",
         QStringLiteral("Помощен  материал уточняващ  отговорите"), false);
    menu(mnu_help_dopuln_pomoshN, "mnu_help_dopuln_pomoshN", QStringLiteral("Друга допълнителна информация"),
         false);
    menu(mnu_awtori, "mnu_awtori", QStringLiteral("Автори"));
    menu(awtor_T, "awtor_T", QString());

    // One tick a second: without a monotonic clock the engine counts each tick as one whole
    // second.
    Timer1.interval = 1000;
}

// Keeps at most one of the options 1 to 6 selected. With option 2 selected, setOption(4, true)
// clears 2 silently, selects 4 and raises one event, for 4. Deselecting raises none. The index
// must be 1 to 6, since slot 0 exists and would pass the bounds check. The enabled flag is not
// consulted, so a disabled option can still be set.
void MainWindowModel::setOption(int index, bool selected) {
    Control& c = Otgowor_E.at(static_cast<std::size_t>(index));
    if (!selected) {
        c.checked = false;
        return;
    }
    // Read before the loop, which overwrites this flag. Selecting an option that is already
    // selected therefore raises no second event.
    const bool wasSelected = c.checked;
    for (int i = 1; i <= 6; ++i) Otgowor_E[static_cast<std::size_t>(i)].checked = (i == index);
    if (!wasSelected && selectionEvent) selectionEvent(SelectionKind::Option, index);
}

// Check boxes are independent, so several may be ticked, and both ticking and unticking raise the
// event.
void MainWindowModel::setCheck(int index, bool ticked) {
    Control& c = Otgowor_M.at(static_cast<std::size_t>(index));
    // Setting the value it already has ends here, so a view that echoes the model's state back
    // does not count as a change.
    if (c.checked == ticked) return;
    // Stored before the event, so the handler already sees the new state.
    c.checked = ticked;
    if (selectionEvent) selectionEvent(SelectionKind::Check, index);
}

// The pointers lead into this model and are valid only while it stays in place. The window itself,
// the menu items and the timers are not in the list.
std::vector<Control*> MainWindowModel::allControls() {
    std::vector<Control*> all;
    for (auto& c : Text_otg) all.push_back(&c);
    for (auto& c : cmdTest) all.push_back(&c);
    for (int i = 1; i <= 6; ++i) all.push_back(&Otgowor_E[static_cast<std::size_t>(i)]);
    for (int i = 1; i <= 6; ++i) all.push_back(&Otgowor_M[static_cast<std::size_t>(i)]);
    for (auto& c : Label1) all.push_back(&c);
    for (auto& c : Text_Dru) all.push_back(&c);
    for (auto& c : klas) all.push_back(&c);
    all.push_back(&Frame[1]);
    all.push_back(&Frame[2]);
    all.push_back(&Picture_T);
    all.push_back(&HScroll_T);
    all.push_back(&VScroll_T);
    for (auto& c : Shape_Lenta) all.push_back(&c);
    return all;
}

// The entries of the help menu, without the mnu_help heading that holds them.
std::vector<MenuItem*> MainWindowModel::helpItems() {
    return {&mnu_help_Za_Test,       &mnu_Revim_na_Test,      &mnu_Test_Dis_Otgowori0, &mnu_help_Ochakw_rez,
            &mnu_help_dopuln_pomosh, &mnu_help_dopuln_wypros, &mnu_Test_Dis_OtgoworiN, &mnu_help_dopuln_pomoshN};
}

// Returns null for an unknown name, and menu items are not searched, so a caller must test the
// result. The window is compared first because allControls does not contain it.
Control* MainWindowModel::find(const QString& name) {
    if (name == window.name) return &window;
    for (Control* c : allControls())
        if (c->name == name) return c;
    return nullptr;
}

}  // namespace kv
