#include "ui/accessibility.h"

#include <QAccessibleWidget>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QTextBoundaryFinder>
#include <QValidator>
#include <algorithm>
#include <vector>

namespace kv::ui {
namespace {

class NamedComboBox : public QAccessibleWidget {
public:
    explicit NamedComboBox(QComboBox* combo) : QAccessibleWidget(combo, QAccessible::ComboBox) {}

    [[nodiscard]] QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) return combo()->currentText();
        // The name given; a combo box without one is read by its choice as before.
        if (t == QAccessible::Name && combo()->accessibleName().isEmpty()) return combo()->currentText();
        return QAccessibleWidget::text(t);  // the tool tip as description
    }
    [[nodiscard]] QStringList actionNames() const override {
        return QAccessibleWidget::actionNames() << showMenuAction();
    }
    void doAction(const QString& action) override {
        if (action == showMenuAction())
            combo()->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }

private:
    [[nodiscard]] QComboBox* combo() const { return static_cast<QComboBox*>(widget()); }
};

// The places where the items of one kind begin and end, 0 and the text's size
// included, in ascending order. The finder only ever steps forward here, so the
// walk ends after at most size + 1 steps.
std::vector<int> ItemEdges(const QString& text, QTextBoundaryFinder::BoundaryType type) {
    std::vector<int> edges{0};
    const int size = static_cast<int>(text.size());
    QTextBoundaryFinder finder(type, text);
    for (int steps = 0; steps <= size; ++steps) {
        const qsizetype next = finder.toNextBoundary();
        if (next <= edges.back() || next > size) break;
        // A word ends where letters and digits stop or start; the finder's other
        // places inside a run of blanks or signs are no edges of an item.
        const bool edge = type != QTextBoundaryFinder::Word ||
                          (finder.boundaryReasons() &
                           (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem)) != 0;
        if (edge || next == size) edges.push_back(static_cast<int>(next));
        if (next == size) break;
    }
    if (edges.back() != size) edges.push_back(size);
    return edges;
}

// The item that holds `offset`; at the end of the text the last one.
TextSpan ItemHolding(const std::vector<int>& edges, int offset) {
    if (edges.size() < 2) return {offset, offset};
    auto after = std::upper_bound(edges.begin(), edges.end(), offset);
    if (after == edges.end()) after = edges.end() - 1;  // offset is the text's size
    if (after == edges.begin()) after = edges.begin() + 1;
    return {*(after - 1), *after};
}

}  // namespace

TextSpan TextItem(const QString& text, int offset, QAccessible::TextBoundaryType boundary, TextSide side) {
    const int size = static_cast<int>(text.size());
    if (offset < 0 || offset > size) return {};
    if (text.isEmpty()) return {0, 0};  // nothing at, before or after the one place there is
    QTextBoundaryFinder::BoundaryType type = QTextBoundaryFinder::Grapheme;
    switch (boundary) {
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
    switch (side) {
        case TextSide::At:
            return at;
        case TextSide::Before:
            return at.start == 0 ? TextSpan{0, 0} : ItemHolding(edges, at.start - 1);
        case TextSide::After:
            return at.end >= size ? TextSpan{size, size} : ItemHolding(edges, at.end);
    }
    return at;
}

namespace {

// A one-line text box as assistive technology meets it: its text, caret and
// selection, editing unless it is read-only, and the items at an offset from
// TextItem.
class SafeLineEdit : public QAccessibleWidget,
                     public QAccessibleTextInterface,
                     public QAccessibleEditableTextInterface {
public:
    explicit SafeLineEdit(QLineEdit* edit) : QAccessibleWidget(edit, QAccessible::EditableText) {}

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
        if (edit()->isReadOnly()) return;
        QString fixed = value;
        int position = 0;
        if (const QValidator* v = edit()->validator();
            v != nullptr && v->validate(fixed, position) == QValidator::Invalid)
            return;
        edit()->setText(fixed);
    }
    [[nodiscard]] QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.readOnly = edit()->isReadOnly();
        s.editable = !edit()->isReadOnly();
        s.selectableText = true;
        s.passwordEdit = edit()->echoMode() != QLineEdit::Normal;
        return s;
    }

    // The text interface.
    void addSelection(int startOffset, int endOffset) override { setSelection(0, startOffset, endOffset); }
    [[nodiscard]] QString attributes(int offset, int* startOffset, int* endOffset) const override {
        *startOffset = 0;
        *endOffset = characterCount();
        (void)offset;
        return {};
    }
    [[nodiscard]] int cursorPosition() const override { return edit()->cursorPosition(); }
    [[nodiscard]] QRect characterRect(int offset) const override {
        const QString t = shown();
        if (offset < 0 || offset >= t.size()) return {};
        // From the caret's place, which the box knows with its scrolling: the
        // character lies as far from it as the text between them is wide.
        const QFontMetrics metrics(edit()->font());
        const QRect caret = edit()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        const int x = caret.x() + metrics.horizontalAdvance(t.left(offset)) -
                      metrics.horizontalAdvance(t.left(edit()->cursorPosition()));
        const QRect local(x, caret.y(), metrics.horizontalAdvance(t.mid(offset, 1)), caret.height());
        return QRect(edit()->mapToGlobal(local.topLeft()), local.size());
    }
    [[nodiscard]] int selectionCount() const override { return edit()->hasSelectedText() ? 1 : 0; }
    [[nodiscard]] int offsetAtPoint(const QPoint& point) const override {
        return edit()->cursorPositionAt(edit()->mapFromGlobal(point));
    }
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override {
        *startOffset = *endOffset = 0;
        if (selectionIndex != 0 || !edit()->hasSelectedText()) return;
        *startOffset = edit()->selectionStart();
        *endOffset = edit()->selectionEnd();
    }
    [[nodiscard]] QString text(int startOffset, int endOffset) const override {
        const QString t = shown();
        const int from = std::clamp(startOffset, 0, static_cast<int>(t.size()));
        const int to = endOffset < 0 ? static_cast<int>(t.size())
                                     : std::clamp(endOffset, from, static_cast<int>(t.size()));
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
        if (selectionIndex == 0) edit()->deselect();
    }
    void setCursorPosition(int position) override { edit()->setCursorPosition(position); }
    void setSelection(int selectionIndex, int startOffset, int endOffset) override {
        if (selectionIndex != 0) return;
        const int size = characterCount();
        const int from = std::clamp(std::min(startOffset, endOffset), 0, size);
        const int to = std::clamp(std::max(startOffset, endOffset), 0, size);
        edit()->setSelection(from, to - from);
    }
    void scrollToSubstring(int startIndex, int endIndex) override {
        edit()->setCursorPosition(endIndex);
        edit()->setCursorPosition(startIndex);
    }

    // Editing, as typing would do it: never in a read-only box.
    void deleteText(int startOffset, int endOffset) override {
        replaceText(startOffset, endOffset, QString());
    }
    void insertText(int offset, const QString& inserted) override { replaceText(offset, offset, inserted); }
    void replaceText(int startOffset, int endOffset, const QString& replacement) override {
        if (edit()->isReadOnly()) return;
        const QString t = edit()->text();
        const int from = std::clamp(std::min(startOffset, endOffset), 0, static_cast<int>(t.size()));
        const int to = std::clamp(std::max(startOffset, endOffset), 0, static_cast<int>(t.size()));
        setText(QAccessible::Value, t.left(from) + replacement + t.mid(to));
    }

private:
    [[nodiscard]] QLineEdit* edit() const { return static_cast<QLineEdit*>(widget()); }
    [[nodiscard]] QString shown() const {
        return edit()->echoMode() == QLineEdit::Normal ? edit()->text() : edit()->displayText();
    }
    [[nodiscard]] QString item(int offset, QAccessible::TextBoundaryType boundary, TextSide side,
                               int* startOffset, int* endOffset) const {
        const QString t = shown();
        const TextSpan span = TextItem(t, offset, boundary, side);
        *startOffset = span.start;
        *endOffset = span.end;
        if (span.start < 0) return {};
        return t.mid(span.start, span.end - span.start);
    }
};

// Says the engine's announcements: a notification whose name is its text.
class Announcer : public QAccessibleWidget {
public:
    explicit Announcer(QLabel* label) : QAccessibleWidget(label, QAccessible::Notification) {}
    [[nodiscard]] QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name || t == QAccessible::Value) return static_cast<QLabel*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* OwnInterfaceFactory(const QString& className, QObject* object) {
    if (className == QLatin1String("QComboBox")) {
        if (auto* combo = qobject_cast<QComboBox*>(object)) return new NamedComboBox(combo);
    } else if (className == QLatin1String("QLineEdit")) {
        if (auto* edit = qobject_cast<QLineEdit*>(object)) return new SafeLineEdit(edit);
    } else if (className == QLatin1String("QLabel") && object->objectName() == kAnnouncerName) {
        if (auto* label = qobject_cast<QLabel*>(object)) return new Announcer(label);
    }
    return nullptr;
}

}  // namespace

void InstallAccessibleInterfaces() {
    static const bool installed = [] {
        QAccessible::installFactory(OwnInterfaceFactory);
        return true;
    }();
    (void)installed;
}

}  // namespace kv::ui
