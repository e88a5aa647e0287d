#pragma once
// What assistive technology is told about the window's controls beyond what
// the widgets say by themselves.

#include <QAccessible>
#include <QString>

namespace kv::ui {

// Installs, once for the whole program, the accessible interfaces of our own:
// - Combo boxes keep the name they were given: the toolkit otherwise reads an
//   editable combo box by its current text, so "№ в клас" would turn into " 7"
//   once the student has chosen.
// - Text boxes (the question, answer and argument fields, the name, position,
//   percent, grade and hold boxes, the combo boxes' text) answer a screen
//   reader's questions about characters, words, sentences and lines from
//   TextItem below. The toolkit's own search for a word never comes back on
//   some texts ("№1/1/20" at its start, " 7", "-1", an answer that begins with
//   blanks), and the whole program would freeze with it.
// - The picture box, kPictureBoxName, is a picture (a graphic).
// - The announcer, a label named kAnnouncerName, is a notification: a screen
//   reader says its text each time it is shown.
// - A widget with the property kBarValueProperty (the answer bars) is a
//   progress bar: its value is that property, its maximum kBarMaximumProperty.
// Further calls do nothing.
void InstallAccessibleInterfaces();

inline const QString kAnnouncerName = QStringLiteral("announcer");
// The question's picture box is a picture to assistive technology, named by
// its text alternative (the window sets the name).
inline const QString kPictureBoxName = QStringLiteral("Picture_T");
inline constexpr const char* kBarValueProperty = "kvarelonBarValue";
inline constexpr const char* kBarMaximumProperty = "kvarelonBarMaximum";

// A stretch of a text, [start, end) in UTF-16 units; -1, -1 for none.
struct TextSpan {
    int start = -1;
    int end = -1;
    bool operator==(const TextSpan&) const = default;
};

enum class TextSide { At, Before, After };

// The character, word, sentence or line of `text` at, before or after
// `offset`, the way a screen reader asks for them. Words are the text's runs of
// letters and digits, each run of other characters between them an item of its
// own; a one-line text is one line. At the end of the text the item at it is the
// last one (no character); an empty text has an empty item at 0. Always
// returns, for any text and any offset; an offset outside 0..size gives none.
TextSpan TextItem(const QString& text, int offset, QAccessible::TextBoundaryType boundary, TextSide side);

}  // namespace kv::ui
