"""Every text the window shows answers a screen reader's questions about it.

A screen reader asks a text field for the character, the word, the sentence
and the line at the caret whenever the caret moves (Home in the position box,
an arrow key in the question). Here each field is asked that at every offset,
and for the item before and after the offset in the short fields, with a
deadline on each answer: a question that never returns would freeze the
program for good in the middle of a test. The texts are the reference test's
own, from the name box to the last question, its explanations, percent and
grade, and short texts that hung the toolkit's own text code ("№", "?",
"(A)", "-1", " 7")."""
import time
import unittest

import pyatspi
from gi.repository import GLib

from desktop import Program, configured_drive, wait_for, walk, xdo
from test_window import x_window_of

# The texts that a toolkit's boundary search once never came back from, typed
# into the name box; the position box's own text is among the reference texts.
HANGING = ["№", "?", "(A)", "-1", " 7", "№1/1/20", " 35%"]
AT = {"character": pyatspi.TEXT_BOUNDARY_CHAR, "word": pyatspi.TEXT_BOUNDARY_WORD_START,
      "sentence": pyatspi.TEXT_BOUNDARY_SENTENCE_START, "line": pyatspi.TEXT_BOUNDARY_LINE_START}
# Short fields (position, percent, grade, the name) are also asked for the item
# before and after each offset, and at the ends of the boundary kinds.
SHORT = 60
AROUND = {**AT, "word end": pyatspi.TEXT_BOUNDARY_WORD_END,
          "sentence end": pyatspi.TEXT_BOUNDARY_SENTENCE_END, "line end": pyatspi.TEXT_BOUNDARY_LINE_END}
DEADLINE_MS = 4000


class AccessibleText(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        # An answer that never comes fails the call after the deadline instead of
        # the D-Bus default of 25 seconds.
        pyatspi.setTimeout(DEADLINE_MS, DEADLINE_MS)

    def setUp(self):
        root = configured_drive(self, "text-",
                                {"identification_required": 0, "single_choice": 1, "teaching_mode": 1,
                                 "evaluation": 1, "mark_answers": 1, "hint_button": 1, "help_menu": 1,
                                 "skipping": 1, "go_back": 1, "compulsory_questions": 5, "clock": 1})
        self.p = Program(root)
        self.addCleanup(self.p.__exit__, None, None, None)
        self.p.main_window()
        self.asked = set()

    def fields(self):
        """The text fields of the main window, the combo boxes' text parts among them."""
        return [acc for acc in walk(self.p.main_frame())
                if acc.getRoleName() in ("text", "entry", "paragraph")]

    def ask(self, acc, where):
        """Asks one field about every offset; fails on the first answer that does not
        come in time or does not fit the text."""
        text_if = acc.queryText()
        text = text_if.getText(0, -1)
        key = (acc.getRoleName(), acc.getIndexInParent(), acc.parent.getRoleName(), text)
        if key in self.asked:
            return
        self.asked.add(key)
        # A one-line box answers with the item that holds the offset; the toolkit's
        # multi-line boxes may answer with an empty item between lines.
        one_line = not acc.getState().contains(pyatspi.STATE_MULTI_LINE)
        calls = [("at", text_if.getTextAtOffset, AT)]
        if len(text) <= SHORT:
            calls = [("at", text_if.getTextAtOffset, AROUND),
                     ("before", text_if.getTextBeforeOffset, AROUND),
                     ("after", text_if.getTextAfterOffset, AROUND)]
        for offset in range(len(text) + 1):
            for which, call, kinds in calls:
                for kind, boundary in kinds.items():
                    what = f"{where}: the {kind} {which} offset {offset} of {text!r}"
                    try:
                        got, start, end = call(offset, boundary)
                    except GLib.Error as error:
                        self.fail(f"{what} did not come: {error}")
                    if not text and not one_line:
                        continue   # the toolkit's empty multi-line box: an answer is enough
                    self.assertTrue(0 <= start <= end <= len(text), f"{what}: {start}..{end}")
                    self.assertEqual(got, text[start:end], what)
                    if which == "at" and kind == "character" and offset < len(text):
                        self.assertEqual((start, end), (offset, offset + 1), what)
                    if which == "at" and offset < len(text) and one_line:
                        self.assertTrue(start <= offset < end, f"{what}: {start}..{end}")

    def ask_all(self, where):
        for acc in self.fields():
            try:
                name = acc.name or acc.parent.name
            except GLib.Error:
                continue
            self.ask(acc, f"{where}, {name}")
        # Still alive: the window answers a plain question at once.
        self.assertTrue(self.p.running())
        self.p.position()

    def test_texts_that_hung(self):
        name = self.p.find("Text_Dru(0)")
        for text in HANGING:
            self.p.set_text("Text_Dru(0)", text)
            self.ask(name, "the name box")
        self.p.set_text("klas(0)", " 7")
        self.ask_all("the combo boxes")

    def test_every_text_of_a_run(self):
        p = self.p
        self.ask_all("before the start")
        p.click("cmdTest(0)")
        for position in range(1, 21):
            p.wait_text("Text_Dru(1)", f"№{position}/{position}/20")
            self.ask_all(f"question {position}")
            # Question 12 has two right answers: check boxes.
            p.select(f"{'Otgowor_M' if position == 12 else 'Otgowor_E'}({1 + position % 4})")
            p.click("cmdTest(2)")                         # Обясни
            wait_for(lambda: "\n" in p.text("Text_otg(7)").strip(), "the explanation")
            p.click("cmdTest(1)")                         # Оцени: from the second question on
            if position == 1:
                pass
            elif position < 5:                            # below the compulsory count: a box
                box = p.box()
                p.press(box, "OK")
                p.no_box()
            else:
                wait_for(lambda: p.text("Text_Dru(2)").endswith("%"), "the percent")
            self.ask_all(f"question {position} explained and evaluated")
            if position < 20:
                p.next()
        p.exit("Да")
        self.assertEqual(p.wait_exit(), 0)


if __name__ == "__main__":
    unittest.main()


# What a screen reader does not listen to, or passes over for the role.
IGNORED_TYPES = {"object:state-changed:enabled", "object:state-changed:visible"}
IGNORED_ROLES = {"filler", "scroll bar"}


class ToldLittleAndInOrder(unittest.TestCase):
    """What the window tells a screen reader as things change. Orca drops most
    events while more than 50 wait in its queue, and it reads a control that
    takes the keyboard only when the focus event comes before any other event
    of that control: a question whose caret event came first was moved to in
    silence."""

    def setUp(self):
        root = configured_drive(self, "told-",
                                {"identification_required": 0, "single_choice": 1, "evaluation": 1,
                                 "mark_answers": 1, "skipping": 1, "compulsory_questions": 5,
                                 "minutes_per_test": 10, "clock": 1})
        self.p = Program(root)
        self.addCleanup(self.p.__exit__, None, None, None)
        self.p.main_window()

    def told(self, action, seconds):
        """The events of the program's window during seconds after action, as
        (type, role, name, detail1)."""
        events = []

        def heard(event):
            try:
                if event.host_application is None or \
                        event.host_application.get_process_id() != self.p.process.pid:
                    return
                events.append((event.type, event.source.getRoleName(), event.source.name or "",
                               event.detail1))
            except GLib.Error:
                events.append((event.type, "", "", event.detail1))

        kinds = ["object:state-changed", "object:property-change", "object:text-changed",
                 "object:text-caret-moved", "focus:"]
        pyatspi.Registry.registerEventListener(heard, *kinds)
        try:
            context = GLib.MainContext.default()
            while context.iteration(False):   # what came before the action
                pass
            events.clear()
            action()
            end = time.monotonic() + seconds
            while time.monotonic() < end:
                if not context.iteration(False):
                    time.sleep(0.01)
        finally:
            pyatspi.Registry.deregisterEventListener(heard, *kinds)
        return events

    def test_a_question_takes_the_keyboard_before_anything_of_it_changes(self):
        p = self.p
        for button in ("cmdTest(0)", "cmdTest(4)", "cmdTest(4)", "cmdTest(2)"):   # Въведи, Напред twice, Обясни
            if button != "cmdTest(0)":
                p.select("Otgowor_E(1)")   # answered: no box asks about leaving it
            # The button pressed has the keyboard, as when the student presses Enter.
            pressed = p.find(button)
            pressed.queryComponent().grabFocus()
            wait_for(lambda: pressed.getState().contains(pyatspi.STATE_FOCUSED), f"{button} focused")
            events = self.told(lambda: p.click(button), 2.0)
            told = [e for e in events if e[0] not in IGNORED_TYPES and e[1] not in IGNORED_ROLES]
            if button == "cmdTest(2)":
                # The explanation is said whole: its notification is not lost in a flood.
                self.assertLess(len(told), 50, told)
                self.assertIn(("object:state-changed:showing", "notification", 1),
                              [(e[0], e[1], e[3]) for e in told])
                continue
            if button == "cmdTest(4)":
                self.assertLess(len(told), 50, told)
            of_question = [e for e in told if e[1] == "text" and e[2].startswith("Въпрос ")]
            self.assertTrue(of_question, told)
            self.assertEqual((of_question[0][0], of_question[0][3]), ("object:state-changed:focused", 1),
                             of_question)

    def test_a_second_of_the_clock_tells_of_the_clock_alone(self):
        p = self.p
        p.click("cmdTest(0)")
        p.wait_text("Text_Dru(1)", "№1/1/20")
        events = self.told(lambda: None, 3.5)
        self.assertTrue(events, "the clock said nothing")
        self.assertEqual({role for _, role, _, _ in events}, {"label"}, events)


class ListsSayTheirItem(unittest.TestCase):
    """The colour dialog's font and size lists, reached with Tab, tell their current
    item as focused after the list: a screen reader says "Размер на шрифта", "12"."""

    def test_tab_into_a_list_tells_its_current_item(self):
        root = configured_drive(self, "lists-", {"identification_required": 0, "colour_menu": 1})
        self.p = p = Program(root)
        self.addCleanup(p.__exit__, None, None, None)
        p.main_window()
        p.take_keyboard()
        title = "Формиране на цвят/избор на шрифт"
        p.menu("Цвят/шрифт")
        xdo("windowfocus", "--sync", x_window_of(p, title))
        dialog = wait_for(lambda: next((p.app().getChildAtIndex(i) for i in range(p.app().childCount)
                                        if p.app().getChildAtIndex(i).name == title), None), "the colour dialog")
        lists = {a.name: a for a in walk(dialog) if a.getRoleName() == "list"}
        self.assertEqual(set(lists), {"Шрифт", "Размер на шрифта"})

        def current(a_list):
            return next(a_list.getChildAtIndex(i).name for i in range(a_list.childCount)
                        if a_list.getChildAtIndex(i).getState().contains(pyatspi.STATE_SELECTED))
        told_items = {}
        for _ in range(12):
            events = ToldLittleAndInOrder.told(self, lambda: p.key("Tab"), 1.0)
            for name, a_list in lists.items():
                if a_list.getState().contains(pyatspi.STATE_FOCUSED):
                    told_items[name] = [e[2] for e in events
                                        if e[0] == "object:state-changed:focused" and e[1] == "list item" and e[3] == 1]
            if len(told_items) == 2:
                break
        self.assertEqual(set(told_items), {"Шрифт", "Размер на шрифта"})
        for name, items in told_items.items():
            self.assertEqual(set(items), {current(lists[name])}, name)
        self.assertEqual(set(told_items["Размер на шрифта"]), {"12"})

