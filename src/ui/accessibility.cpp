/*
 * Gives a screen reader its own interfaces for combo boxes, text boxes, an announcing label, a
 * picture box and shapes drawn as bars. InstallAccessibleInterfaces registers OwnInterfaceFactory
 * with Qt, which picks an interface by class name, object name or property. Questions about a text
 * go from SafeText through its item method to TextItem, which cuts the text with ItemEdges and
 * picks a piece with ItemHolding, or to lineAt for the lines of a multi-line box. Edits go through
 * replaceText to the replace hook of the box. The interfaces have no fields of their own: text,
 * caret and values are read from the widget at each call.
 */
#include "ui/accessibility.h"

#include <QAccessibleWidget>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextLayout>
#include <QValidator>
#include <algorithm>
#include <utility>
#include <vector>

namespace kv::ui {
namespace {

// A combo box that keeps its given name apart from its current choice, which is told as its value,
// and that can open its list on request.
class NamedComboBox : public QAccessibleWidget {
public:
    explicit NamedComboBox(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    [[nodiscard]] QString text(QAccessible::Text t) const override {
        // The value has to carry the choice, since the name no longer does once one was given.
        if (t == QAccessible::Value) return combo()->currentText();
        // The name given; a combo box without one is read by its choice as before.
        if (t == QAccessible::Name && combo()->accessibleName().isEmpty()) return combo()->currentText();
        return QAccessibleWidget::text(t);  // the tool tip as description
    }
    [[nodiscard]] QStringList actionNames() const override {
        // What is listed here must be handled in doAction, which knows showMenuAction and leaves
        // the other names to the base class.
        return QAccessibleWidget::actionNames() << showMenuAction();
    }
    void doAction(const QString& action) override {
        if (action == showMenuAction())
            combo()->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    // The cast needs no check because the constructor takes only a QComboBox; the edit() helpers
    // further down rest on the same rule.
    [[nodiscard]] QComboBox* combo() const { return static_cast<QComboBox*>(widget()); }
};

// The places where the items of one kind begin and end, 0 and the text's size
// included, in ascending order. The finder only ever steps forward here, so the
// walk ends after at most size + 1 steps.
std::vector<int> ItemEdges(const QString& text, QTextBoundaryFinder::BoundaryType type) {
    // The edges strictly ascend from 0, and ItemHolding's binary search depends on that. With
    // words, "ab, c" gives 0, 2, 4, 5: the place 3 between the comma and the blank is dropped, so
    // ", " stays one item. An empty text gives the single edge 0.
    std::vector<int> edges{0};
    const int size = static_cast<int>(text.size());
    QTextBoundaryFinder finder(type, text);
    for (int steps = 0; steps <= size; ++steps) {
        const qsizetype next = finder.toNextBoundary();
        // The finder answers -1 when it has no further place, and a place that does not advance
        // would repeat an edge; both end the walk here.
        if (next <= edges.back() || next > size) break;
        // A word ends where letters and digits stop or start; the finder's other
        // places inside a run of blanks or signs are no edges of an item.
        const bool edge = type != QTextBoundaryFinder::Word ||
                          (finder.boundaryReasons() &
                           (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem)) != 0;
        // The end of the text is an edge whatever the reasons say, so trailing blanks or signs
        // still form an item.
        if (edge || next == size) edges.push_back(static_cast<int>(next));
        if (next == size) break;
    }
    // Closes the last item when the walk broke off before the end, so that the items together
    // cover the whole text.
    if (edges.back() != size) edges.push_back(size);
    return edges;
}

// The item that holds `offset`; at the end of the text the last one.
TextSpan ItemHolding(const std::vector<int>& edges, int offset) {
    // One edge encloses no item, so the answer is an empty span at the offset; the arithmetic
    // below needs at least two edges.
    if (edges.size() < 2) return {offset, offset};
    // The first edge beyond the offset ends the item and the one before it starts it. An offset
    // right on an edge therefore belongs to the item that begins there: with 0, 2, 4, 5, offset 2
    // gives [2, 4).
    auto after = std::upper_bound(edges.begin(), edges.end(), offset);
    // For offset 5 in the same edges nothing lies beyond, so the last edge is taken and the item
    // is [4, 5).
    if (after == edges.end()) after = edges.end() - 1;  // offset is the text's size
    // Keeps `after - 1` inside the vector should the offset lie below the first edge.
    if (after == edges.begin()) after = edges.begin() + 1;
    return {*(after - 1), *after};
}

}  // namespace

TextSpan TextItem(const QString& text, int offset, QAccessible::TextBoundaryType boundary, TextSide side) {
    const int size = static_cast<int>(text.size());
    // The default span is -1, -1, which SafeText::item recognises by its negative start.
    if (offset < 0 || offset > size) return {};
    if (text.isEmpty()) return {0, 0};  // nothing at, before or after the one place there is
    QTextBoundaryFinder::BoundaryType type = QTextBoundaryFinder::Grapheme;
    switch (boundary) {
        // A character here is what a reader sees as one, not one UTF-16 unit: a letter followed by
        // a combining accent is a single span of two units.
        case QAccessible::CharBoundary:
            type = QTextBoundaryFinder::Grapheme;
            break;
        case QAccessible::WordBoundary:
            type = QTextBoundaryFinder::Word;
            break;
        case QAccessible::SentenceBoundary:
            type = QTextBoundaryFinder::Sentence;
            break;
        case QAccessible::LineBoundary:
        case QAccessible::ParagraphBoundary:
        // Without a boundary the whole text is the item, the same answer as for a line.
        case QAccessible::NoBoundary:
            // One line: nothing before it, nothing after it.
            if (side == TextSide::Before) return {0, 0};
            if (side == TextSide::After) return {size, size};
            return {0, size};
    }
    const std::vector<int> edges = ItemEdges(text, type);
    // No character stands at the end of the text.
    TextSpan at = (boundary == QAccessible::CharBoundary && offset == size) ? TextSpan{size, size}
                                                                            : ItemHolding(edges, offset);
    // Word items of "ab, c" asked at offset 3: at it is [2, 4), before it [0, 2), after it [4, 5).
    switch (side) {
        case TextSide::At:
            return at;
        case TextSide::Before:
            // The unit just before an item's start belongs to the previous item; at 0 there is
            // none, so the span is empty.
            return at.start == 0 ? TextSpan{0, 0} : ItemHolding(edges, at.start - 1);
        case TextSide::After:
            // An item's end is the start of the next one, so it can be looked up directly. Once
            // the end is the text's size, an empty span there says that nothing follows.
            return at.end >= size ? TextSpan{size, size} : ItemHolding(edges, at.end);
    }
    return at;
}

namespace {

// A text box as assistive technology meets it: its text, caret and selection,
// editing unless it is read-only, and the items at an offset from TextItem (the
// lines of a multi-line box from its layout). The two kinds of box differ only
// in the few hooks below.
class SafeText : public QAccessibleWidget,
                 public QAccessibleTextInterface,
                 public QAccessibleEditableTextInterface {
public:
    explicit SafeText(QWidget* w) : QAccessibleWidget(w, QAccessible::EditableText) {}

    // Each interface is a separate base with its own address inside the object. The void pointer
    // loses that, so the cast to the exact base must come before the return.
    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::TextInterface) return static_cast<QAccessibleTextInterface*>(this);
        if (t == QAccessible::EditableTextInterface)
            return static_cast<QAccessibleEditableTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    [[nodiscard]] QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return shown();
        return QAccessibleWidget::text(t);
    }
    void setText(QAccessible::Text t, const QString& value) override {
        if (t != QAccessible::Value) {
            QAccessibleWidget::setText(t, value);
            return;
        }
        // Setting the value replaces the whole text by way of replaceText, so a read-only box
        // ignores it too.
        replaceText(0, characterCount(), value);
    }
    [[nodiscard]] QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = readOnly();
        s.editable = !readOnly();
        s.selectableText = true;
        s.multiLine = multiLine();
        return s;
    }

    // The text interface.
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    // The text carries no formatting to report: one run over all of it, with no attributes.
    [[nodiscard]] QString attributes(int offset, int* startOffset, int* endOffset) const override {
        (void)offset;
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }
    // An anchor that equals the caret means that nothing is selected.
    [[nodiscard]] int selectionCount() const override {
        const auto [anchor, caret] = selectionNow();
        return anchor != caret ? 1 : 0;
    }
    // The offsets come out in ascending order whichever way the selection was made, and 0, 0 when
    // there is none or the index is not 0.
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        const auto [anchor, caret] = selectionNow();
        if (selectionIndex != 0 || anchor == caret) return;
        *startOffset = std::min(anchor, caret);
        *endOffset = std::max(anchor, caret);
    }
    [[nodiscard]] QString text(int startOffset, int endOffset) const override {
        const QString t = shown();
        const int size = static_cast<int>(t.size());
        const int from = std::clamp(startOffset, 0, size);
        // A negative end means up to the end of the text: (1, -1) on "abc" gives "bc". An end
        // before the start is raised to the start and gives an empty string, never a negative
        // length.
        const int to = endOffset < 0 ? size : std::clamp(endOffset, from, size);
        return t.mid(from, to - from);
    }
    [[nodiscard]] int characterCount() const override { return static_cast<int>(shown().size()); }
    [[nodiscard]] QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundary,
                                           int* startOffset, int* endOffset) const override {
        return item(offset, boundary, TextSide::Before, startOffset, endOffset);
    }
    [[nodiscard]] QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundary,
                                          int* startOffset, int* endOffset) const override {
        return item(offset, boundary, TextSide::After, startOffset, endOffset);
    }
    [[nodiscard]] QString textAtOffset(int offset, QAccessible::TextBoundaryType boundary, int* startOffset,
                                       int* endOffset) const override {
        return item(offset, boundary, TextSide::At, startOffset, endOffset);
    }
    void removeSelection(int selectionIndex) override {
        // The selection collapses onto the caret, which stays where it is.
        if (selectionIndex == 0) select(cursorPosition(), cursorPosition());
    }
    void setCursorPosition(int position) override {
        const int at = std::clamp(position, 0, characterCount());
        select(at, at);
    }
    // Both offsets are clamped but not sorted: the start becomes the anchor and the end the caret,
    // so a backward selection stays backward.
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex != 0) return;
        const int size = characterCount();
        select(std::clamp(startOffset, 0, size), std::clamp(endOffset, 0, size));
    }
    // Works by moving the caret, first to the end and then to the start. The caret is left at
    // startIndex and any selection is gone.
    void scrollToSubstring(int startIndex, int endIndex) override {
        setCursorPosition(endIndex);
        setCursorPosition(startIndex);
    }

    // Editing, as typing would do it: never in a read-only box.
    void deleteText(int startOffset, int endOffset) override {
        replaceText(startOffset, endOffset, QString());
    }
    void insertText(int offset, const QString& inserted) override { replaceText(offset, offset, inserted); }
    void replaceText(int startOffset, int endOffset, const QString& replacement) override {
        // All edits from outside pass this check, and it must stay in front of the hooks:
        // QLineEdit::setText and an edit through QTextCursor change the text even when the box is
        // read-only.
        if (readOnly()) return;
        const int size = characterCount();
        // Offsets may come in either order or lie outside the text; the replace hooks rely on 0 <=
        // from <= to <= size.
        replace(std::clamp(std::min(startOffset, endOffset), 0, size),
                std::clamp(std::max(startOffset, endOffset), 0, size), replacement);
    }

protected:
    // The text as the reader may hear it. All offsets count in this text, not in what the widget
    // may hold behind it.
    [[nodiscard]] virtual QString shown() const = 0;
    [[nodiscard]] virtual bool readOnly() const = 0;
    [[nodiscard]] virtual bool multiLine() const { return false; }
    // Anchor and caret.
    [[nodiscard]] virtual std::pair<int, int> selectionNow() const = 0;
    // Both positions are already within the text. Equal ones mean a bare caret without a
    // selection.
    virtual void select(int anchor, int caret) = 0;
    virtual void replace(int from, int to, const QString& replacement) = 0;
    // The line that holds the offset; a one-line box is one line.
    [[nodiscard]] virtual TextSpan lineAt(int offset) const {
        (void)offset;
        return {0, characterCount()};
    }

private:
    [[nodiscard]] QString item(int offset, QAccessible::TextBoundaryType boundary, TextSide side,
                               int* startOffset, int* endOffset) const {
        const QString t = shown();
        const int size = static_cast<int>(t.size());
        TextSpan span;
        const bool line = boundary == QAccessible::LineBoundary || boundary == QAccessible::ParagraphBoundary;
        // An offset outside the text must not reach lineAt, which would pull it back to a real
        // line: 7 in a text of 5 would be taken as 5. TextItem answers it with none. A paragraph
        // in a multi-line box is treated as a line.
        if (!line || !multiLine() || offset < 0 || offset > size) {
            span = TextItem(t, offset, boundary, side);
        } else {
            span = lineAt(offset);
            if (side == TextSide::Before) span = span.start == 0 ? TextSpan{0, 0} : lineAt(span.start - 1);
            if (side == TextSide::After) span = span.end >= size ? TextSpan{size, size} : lineAt(span.end);
        }
        *startOffset = span.start;
        *endOffset = span.end;
        // The offsets are already set to -1, -1 here, and there is no text to cut.
        if (span.start < 0) return {};
        return t.mid(span.start, span.end - span.start);
    }
};

// The hooks for a one-line box. Its particular cases are hidden input, a caret without a readable
// anchor and a validator.
class SafeLineEdit : public SafeText {
public:
    explicit SafeLineEdit(QLineEdit* edit) : SafeText(edit) {}

    [[nodiscard]] QAccessible::State state() const override {
        QAccessible::State s = SafeText::state();
        // Any echo mode but Normal counts as a password, the same test as in shown(), so the state
        // and the text given out agree.
        s.passwordEdit = edit()->echoMode() != QLineEdit::Normal;
        return s;
    }
    [[nodiscard]] int cursorPosition() const override { return edit()->cursorPosition(); }
    [[nodiscard]] QRect characterRect(int offset) const override {
        const QString t = shown();
        // The end of the text is a place for the caret but holds no character, so it has no
        // rectangle.
        if (offset < 0 || offset >= t.size()) return {};
        // From the caret's place, which the box knows with its scrolling: the
        // character lies as far from it as the text between them is wide.
        const QFontMetrics metrics(edit()->font());
        const QRect caret = edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        // With characters 8 wide and the caret at x = 30 before offset 3, the character at offset
        // 1 starts at 30 + 8 - 24 = 14. The widths are measured on the shown text, so masked
        // characters count by their mask.
        const int x = caret.x() + metrics.horizontalAdvance(t.left(offset)) -
                      metrics.horizontalAdvance(t.left(edit()->cursorPosition()));
        const QRect local(x, caret.y(), metrics.horizontalAdvance(t.mid(offset, 1)), caret.height());
        // Assistive technology works in screen coordinates while the caret's rectangle is in the
        // box's own; offsetAtPoint converts the other way.
        return QRect(edit()->mapToGlobal(local.topLeft()), local.size());
    }
    [[nodiscard]] int offsetAtPoint(const QPoint& point) const override {
        return edit()->cursorPositionAt(edit()->mapFromGlobal(point));
    }

protected:
    [[nodiscard]] QString shown() const override {
        // With hidden input the reader gets the masking characters, or nothing if the box shows
        // nothing, instead of what was typed.
        return edit()->echoMode() == QLineEdit::Normal ? edit()->text() : edit()->displayText();
    }
    [[nodiscard]] bool readOnly() const override { return edit()->isReadOnly(); }
    [[nodiscard]] std::pair<int, int> selectionNow() const override {
        const int caret = edit()->cursorPosition();
        if (!edit()->hasSelectedText()) return {caret, caret};
        // QLineEdit tells the ends of the selection but not its anchor; the anchor is the end
        // where the caret is not. For units 1 to 4 with the caret at 1 the result is {4, 1}.
        return {caret == edit()->selectionStart() ? edit()->selectionEnd() : edit()->selectionStart(), caret};
    }
    // A negative length selects towards the left: anchor 4 and caret 1 become setSelection(4, -3),
    // which leaves the caret at 1 and matches what selectionNow reports.
    void select(int anchor, int caret) override {
        edit()->deselect();
        if (anchor == caret)
            edit()->setCursorPosition(caret);
        else
            edit()->setSelection(anchor, caret - anchor);
    }
    void replace(int from, int to, const QString& replacement) override {
        QString changed = edit()->text();
        changed.replace(from, to - from, replacement);
        int position = 0;
        // QLineEdit::setText does not ask the validator, so it is asked here. An Invalid result
        // drops the whole change; an Intermediate one passes, as it does while typing. `validate`
        // takes both arguments by reference, so it may also adjust the text that is set
        // afterwards.
        if (const QValidator* v = edit()->validator();
            v != nullptr && v->validate(changed, position) == QValidator::Invalid)
            return;
        // Setting the text moves the caret to the end and clears the selection and the undo
        // history.
        edit()->setText(changed);
    }

private:
    [[nodiscard]] QLineEdit* edit() const { return static_cast<QLineEdit*>(widget()); }
};

// The hooks for a multi-line box, built on QTextCursor positions and on the layout of the
// document's blocks.
class SafePlainTextEdit : public SafeText {
public:
    explicit SafePlainTextEdit(QPlainTextEdit* edit) : SafeText(edit) {}

    [[nodiscard]] int cursorPosition() const override { return edit()->textCursor().position(); }
    [[nodiscard]] QRect characterRect(int offset) const override {
        if (offset < 0 || offset >= characterCount()) return {};
        QTextCursor cursor(edit()->document());
        cursor.setPosition(offset);
        const QRect left = edit()->cursorRect(cursor);
        cursor.movePosition(QTextCursor::NextCharacter);
        const QRect right = edit()->cursorRect(cursor);
        // The width is the distance between the caret's places before and after the character.
        // When the next place is on another line, as at a line break, the distance means nothing
        // and 1 is used; the result is never narrower than 1.
        const int width = right.y() == left.y() ? std::max(1, right.x() - left.x()) : 1;
        const QRect local(left.x(), left.y(), width, left.height());
        // cursorRect answers in the viewport's coordinates, not those of the box with its frame,
        // so the viewport does the mapping.
        return QRect(edit()->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    [[nodiscard]] int offsetAtPoint(const QPoint& point) const override {
        return edit()->cursorForPosition(edit()->viewport()->mapFromGlobal(point)).position();
    }

protected:
    // Each break between blocks becomes one "\n", so an offset in this string is also the position
    // in the document that the cursors use.
    [[nodiscard]] QString shown() const override { return edit()->toPlainText(); }
    [[nodiscard]] bool readOnly() const override { return edit()->isReadOnly(); }
    [[nodiscard]] bool multiLine() const override { return true; }
    [[nodiscard]] std::pair<int, int> selectionNow() const override {
        const QTextCursor cursor = edit()->textCursor();
        return {cursor.anchor(), cursor.position()};
    }
    void select(int anchor, int caret) override {
        QTextCursor cursor = edit()->textCursor();
        // The anchor goes first, since a plain setPosition moves both ends; the second call then
        // moves only the caret.
        cursor.setPosition(anchor);
        cursor.setPosition(caret, QTextCursor::KeepAnchor);
        // textCursor() returns a copy, so nothing changes in the box until it is handed back.
        edit()->setTextCursor(cursor);
    }
    void replace(int from, int to, const QString& replacement) override {
        // A cursor of its own makes the edit, so the user's selection is not used for it.
        // Inserting over a selection removes that first; an empty replacement is thus a deletion,
        // and from == to a plain insertion.
        QTextCursor cursor(edit()->document());
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        cursor.insertText(replacement);
    }
    // The line as it is shown, wrapped to the box's width.
    [[nodiscard]] TextSpan lineAt(int offset) const override {
        const int size = characterCount();
        const QTextBlock block = edit()->document()->findBlock(std::min(offset, size));
        if (!block.isValid()) return {0, size};
        // The layout counts from the start of its block, so the block's position is taken off here
        // and added again to the result: a line starting at 5 with length 6 in a block at 10 is
        // [15, 21).
        const int inBlock = std::min(offset, size) - block.position();
        if (const QTextLayout* layout = block.layout(); layout != nullptr && layout->lineCount() > 0) {
            const QTextLine line = layout->lineForTextPosition(inBlock);
            if (line.isValid()) {
                const int start = block.position() + line.textStart();
                return {start, std::min(size, start + line.textLength())};
            }
        }
        // Without laid out lines the whole paragraph is the answer. A block's length counts its
        // closing separator, which is left out: position 10 and length 7 give [10, 16).
        return {block.position(), std::min(size, block.position() + block.length() - 1)};
    }

private:
    [[nodiscard]] QPlainTextEdit* edit() const { return static_cast<QPlainTextEdit*>(widget()); }
};

// Says the engine's announcements: a notification whose name is its text.
class Announcer : public QAccessibleWidget {
public:
    explicit Announcer(QLabel* label) : QAccessibleWidget(label, QAccessible::Notification) {}
    [[nodiscard]] QString text(QAccessible::Text t) const override {
        // The label is read at the moment of the question, so the name follows its text without
        // any update here.
        if (t == QAccessible::Name || t == QAccessible::Value) return static_cast<QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

// The question's picture box: a picture, named by what it shows.
class PictureBoxInterface : public QAccessibleWidget {
public:
    // Only the role differs from a plain widget; the name comes from the base class, which reads
    // the widget's accessible name.
    explicit PictureBoxInterface(QWidget* box) : QAccessibleWidget(box, QAccessible::Graphic) {}
};

// A bar drawn as a plain shape, told as a progress bar with its value.
class ProgressShape : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ProgressShape(QWidget* shape) : QAccessibleWidget(shape, QAccessible::ProgressBar) {}
    void* interface_cast(QAccessible::InterfaceType type) override {
        // Without this the bar would have the role of a progress bar but no numbers to ask for.
        if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }
    [[nodiscard]] QString text(QAccessible::Text t) const override {
        // A bar at 3 with a maximum of 10 reads "3 от 10".
        if (t == QAccessible::Value)
            return QStringLiteral("%1 от %2").arg(currentValue().toInt()).arg(maximumValue().toInt());
        return QAccessibleWidget::text(t);
    }
    // The numbers live in dynamic properties that the widget's owner keeps up to date. A missing
    // one reads as 0, which can happen to the maximum, as the factory looks only for the value.
    [[nodiscard]] QVariant currentValue() const override { return widget()->property(kBarValueProperty).toInt(); }
    void setCurrentValue(const QVariant&) override {}  // shown, never set by the student
    [[nodiscard]] QVariant maximumValue() const override { return widget()->property(kBarMaximumProperty).toInt(); }
    [[nodiscard]] QVariant minimumValue() const override { return 0; }
    [[nodiscard]] QVariant minimumStepSize() const override { return 1; }
};

// Qt calls this with the object's class name and then those of its base classes until an interface
// is found, so subclasses of these widgets are served too. Null leaves the object to the toolkit.
// Qt keeps the returned interface for the object and deletes it, so the object name or bar
// property tested here must be set before the object is first asked for.
QAccessibleInterface* OwnInterfaceFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("QFrame") && object->objectName() == kPictureBoxName) {
        if (auto* box = qobject_cast<QWidget*>(object)) return new PictureBoxInterface(box);
    }
    if (className == QLatin1String("QComboBox")) {
        if (auto* combo = qobject_cast<QComboBox*>(object)) return new NamedComboBox(combo);
    } else if (className == QLatin1String("QLineEdit")) {
        if (auto* edit = qobject_cast<QLineEdit*>(object)) return new SafeLineEdit(edit);
    } else if (className == QLatin1String("QPlainTextEdit")) {
        if (auto* edit = qobject_cast<QPlainTextEdit*>(object)) return new SafePlainTextEdit(edit);
    } else if (className == QLatin1String("QLabel") && object->objectName() == kAnnouncerName) {
        if (auto* label = qobject_cast<QLabel*>(object)) return new Announcer(label);
    } else if (className == QLatin1String("QWidget") && object->property(kBarValueProperty).isValid()) {
        if (auto* shape = qobject_cast<QWidget*>(object)) return new ProgressShape(shape);
    }
    return nullptr;
}

}  // namespace

void InstallAccessibleInterfaces() {
    // The initialiser of a local static runs on the first call only, which keeps the registration
    // single. Call this before any of the widgets is asked for its interface, as one already made
    // by the toolkit stays in use.
    static const bool installed = [] {
        QAccessible::installFactory(OwnInterfaceFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace kv::ui
