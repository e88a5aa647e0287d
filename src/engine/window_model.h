#pragma once
// The main window Test_Nach as data: every control the procedures read and
// write, the menus and the two timers. Procedures change this model only; the
// Qt binding copies it into real widgets after each event. The one piece of
// behaviour here is the selection event an option button or a check box
// raises when the program sets it, raised by the setters below, in one place.

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace kv {

// A colour value: R + 256 * G + 65536 * B; -1 leaves the platform's colour.
using ColourValue = std::int32_t;
inline constexpr ColourValue kDefaultColour = -1;

constexpr ColourValue Rgb(int r, int g, int b) { return r + 256 * g + 65536 * b; }

struct Geometry {
    float left = 0;
    float top = 0;
    float width = 0;
    float height = 0;
    bool operator==(const Geometry&) const = default;
};

enum class ControlKind {
    Window,
    TextBox,
    CommandButton,
    OptionButton,
    CheckBox,
    Label,
    ComboBox,
    Shape,
    Frame,
    PictureBox,
    HScrollBar,
    VScrollBar,
};

enum class ShapeKind { Rectangle, Circle, Oval };

struct Control {
    QString name;  // "Text_otg(0)": also the accessible name of its widget
    ControlKind kind = ControlKind::TextBox;
    QString text;  // text of a box, caption of a button, label or frame
    QString toolTip;
    bool visible = true;
    bool enabled = true;
    bool locked = false;  // read-only text
    bool checked = false;  // option button, check box
    bool multiLine = false;
    bool border = false;  // a label's single fixed border
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QString fontName;  // empty: as designed
    int fontSize = 0;  // points; 0: as designed
    ColourValue backColour = kDefaultColour;
    ColourValue foreColour = kDefaultColour;
    Geometry geometry;  // window units, relative to the container
    int maxLength = 0;  // 0: unlimited
    QStringList items;  // combo box choices, row 0 first
    QString picture;    // a command button's picture: "back", "next" or empty
    ShapeKind shape = ShapeKind::Rectangle;
    // A scroll bar's position and range (minimum 0).
    int value = 0;
    int maximum = 10;
    int smallChange = 1;
    int largeChange = 1;
    // What a screen reader reads for the control beyond what it shows: the name
    // when it changes with the run (empty: the name the control was built with),
    // and an answer's mark in words, said after its text.
    QString accessibleName;
    QString spokenMark;
};

// Window units per pixel of a picture: the design is measured in twips.
inline constexpr float kPictureUnitsPerPixel = 15.0F;

// One rectangle of a picture copied onto the picture box, in window units:
// the source rectangle and where its top left corner lands inside the box.
struct PictureCopy {
    QString picture;  // resource of the source picture
    float sourceLeft = 0;
    float sourceTop = 0;
    float width = 0;
    float height = 0;
    float left = 0;
    float top = 0;
    bool operator==(const PictureCopy&) const = default;
};

// What the picture box Picture_T shows: its background picture at its top
// left corner, then the copies painted onto it, in order. Each change bumps
// the revision, so the binding knows when to paint again.
struct PictureSurface {
    QString picture;  // empty: no background picture
    QString alt;      // what the picture of the question or explanation shows, in words; empty: none given
    std::vector<PictureCopy> copies;
    int revision = 0;
};

// The full-size picture window Test_GraO: a tool window that does not block
// the main window. Each show request opens it (again) with what it holds;
// it is not updated when the question changes.
struct FullSizePictureWindow {
    QString caption = QStringLiteral("Максимален размер на графиката");
    QString picture;           // the picture of its display box Grafika(0)
    QString alt;               // that picture in words; empty: none given
    float pictureLeft = 50;    // the display box, window units
    float pictureTop = 50;
    float pictureWidth = 0;
    float pictureHeight = 0;
    float width = 0;           // the window, frame and caption included
    float height = 0;
    int showRequests = 0;
};

struct MenuItem {
    QString name;
    QString caption;
    bool visible = true;
    bool enabled = true;
};

struct TimerState {
    bool enabled = false;
    int interval = 0;  // ms; 0 gives no ticks
};

enum class SelectionKind { Option, Check };

// A field's text selection: where it is anchored and where the caret stands;
// the two are equal when nothing is selected.
struct TextSelection {
    int anchor = 0;
    int caret = 0;
    bool operator==(const TextSelection&) const = default;
};

// What the copy guard leaves of a field's selection. A read-only field keeps
// one character at the start of a longer selection: at most that can be
// copied. A field the student types into keeps no selection, the caret where
// it stood: the next key would otherwise type over the selected text, and a
// guard against copying never changes what the student wrote. A field without
// a selection is left as it is.
TextSelection GuardedSelection(TextSelection selection, bool readOnly);

class MainWindowModel {
public:
    MainWindowModel();

    // The window itself: caption, background colour, client size in units.
    Control window;
    float clientWidth = 0;
    float clientHeight = 0;
    bool keyPreview = false;
    // How much larger than designed every control's text is: the scheme's size
    // over the design's 12 points. 1: as designed.
    float fontScale = 1;

    std::array<Control, 8> Text_otg;     // 0 question, 1..6 answers, 7 argument field
    std::array<Control, 6> cmdTest;      // command buttons 0..5
    std::array<Control, 7> Otgowor_E;    // option buttons 1..6 (0 unused)
    std::array<Control, 7> Otgowor_M;    // check boxes 1..6 (0 unused)
    std::array<Control, 4> Label1;
    std::array<Control, 5> Text_Dru;     // name, position, percent, grade, hint
    std::array<Control, 2> klas;         // number in class, class
    std::array<Control, 7> Shape_Lenta;  // bar shapes
    std::array<Control, 3> Frame;        // 1 option buttons, 2 check boxes (0 unused)
    Control Picture_T;
    Control HScroll_T;
    Control VScroll_T;
    PictureSurface Picture_T_surface;
    FullSizePictureWindow Test_GraO;

    // Menu bar, left to right, and the items of "Помощ" in their order.
    MenuItem mnuKrajtest;
    MenuItem mnu_cwiat_fint;
    MenuItem mnu_help;
    MenuItem mnu_help_Za_Test;
    MenuItem mnu_Revim_na_Test;
    MenuItem mnu_Test_Dis_Otgowori0;
    MenuItem mnu_help_Ochakw_rez;
    MenuItem mnu_help_dopuln_pomosh;
    MenuItem mnu_help_dopuln_wypros;
    MenuItem mnu_Test_Dis_OtgoworiN;
    MenuItem mnu_help_dopuln_pomoshN;
    MenuItem mnu_awtori;
    MenuItem awtor_T;

    TimerState Timer1;
    TimerState Timer2;

    // Each request opens the help menu as a pop-up at the mouse position.
    int helpPopupRequests = 0;
    // Each request makes the copy guard's cut of the selection of the control
    // with the focus (GuardedSelection).
    int selectionCuts = 0;

    // What a screen reader is told as it happens, beyond what the controls show:
    // texts said without moving the keyboard, in order (the binding says each
    // new one once), and the control that takes the keyboard when a question or
    // a text comes (each request bumps the count). A screen reader reads the
    // control the keyboard lands on; what the control would have told is said
    // instead when it cannot take the keyboard (hidden, unavailable), and
    // never both, which would have every question heard twice.
    QStringList announcements;
    QString focusRequest;
    QString focusSaidIfMissed;
    int focusRequests = 0;
    void announce(const QString& text) { announcements.append(text); }
    void moveFocus(const QString& control, const QString& saidIfMissed = QString()) {
        focusRequest = control;
        focusSaidIfMissed = saidIfMissed;
        ++focusRequests;
    }

    // Points drawn straight onto the window and cleared again at once: the
    // burst that marks the start of a penalty hold. Each burst bumps the count.
    struct Point {
        float x = 0;  // window units
        float y = 0;
        int colour = 0;  // index into the 16-colour palette
    };
    int drawWidth = 1;  // pixels
    std::vector<Point> burst;
    int burstCount = 0;

    // Setting an option button selected clears the others of its frame and,
    // when it was not selected before, raises its selection event. Setting a
    // check box raises the event when its state changes.
    void setOption(int index, bool selected);
    void setCheck(int index, bool ticked);
    std::function<void(SelectionKind, int)> selectionEvent;

    // All controls in a fixed order, for the binding and for tests.
    [[nodiscard]] std::vector<Control*> allControls();
    [[nodiscard]] std::vector<MenuItem*> helpItems();
    [[nodiscard]] Control* find(const QString& name);
};

}  // namespace kv
