"""The copy guard against real X input: a person selects, presses keys and uses
the fields' context menu, and another program (xclip) reads both X selections,
the clipboard and the primary selection a middle click pastes."""
import pathlib
import unittest

import pyatspi

from desktop import Program, act, build_config, own_selection, read_selection, scratch_dir, wait_for, walk, xdo

THEIRS = "чужд текст"   # what another program put on the selections before
ARGUMENT = "Ima dva nabora"   # the student's own argument (typed keys: Latin letters)


class CopyGuard:
    """The cases, run once with copying guarded and once with it allowed."""
    COPYING_ALLOWED = None

    @classmethod
    def setUpClass(cls):
        cls._dir = scratch_dir("copy-")
        root = pathlib.Path(cls._dir.name)
        build_config(root / "TEST" / "BULEVI.CFG",
                     {"identification_required": 0, "single_choice": 1, "arguments_required": 1,
                      "copying_allowed": cls.COPYING_ALLOWED})
        cls.p = Program(root)
        cls.p.main_window()
        cls.p.click("cmdTest(0)")
        cls.p.press(cls.p.box(), "OK")   # the request for a written argument
        cls.p.no_box()
        cls.p.wait_text("Text_Dru(1)", "№1/1/20")
        cls.p.take_keyboard()
        cls.question = cls.p.text("Text_otg(0)")
        assert len(cls.question) > 20, cls.question

    @classmethod
    def tearDownClass(cls):
        cls.p.__exit__(None, None, None)
        cls._dir.cleanup()

    def setUp(self):
        own_selection("clipboard", THEIRS)
        own_selection("primary", THEIRS)

    def field_box(self, name="Text_otg(0)"):
        extents = self.p.find(name).queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        return extents.x, extents.y, extents.width, extents.height

    def click_into_question(self):
        x, y, w, h = self.field_box()
        xdo("mousemove", x + w // 2, y + h - 8, "click", "1")
        wait_for(lambda: self.p.has_focus("Text_otg(0)"), "the question field focused")

    def click_into_argument(self):
        x, y, w, h = self.field_box("Text_otg(7)")
        xdo("mousemove", x + w // 2, y + h // 2, "click", "1")
        wait_for(lambda: self.p.has_focus("Text_otg(7)"), "the argument field focused")

    def test_keys_that_do_not_type_never_change_the_argument(self):
        """A lone Ctrl (what stops a screen reader's speech, and what comes before
        Ctrl+Z) and the copy keys in the student's own argument: the text after
        them compared with the text before. Guarded, the Ctrl key drops a
        selection in a field the student types into (the caret stays), so the
        next key never types over it; allowed, the keys do what they always do."""
        guarded = not self.COPYING_ALLOWED
        cases = [
            ("Home, a lone Ctrl, a letter", ["ctrl+Home", "ctrl", "t"], "t" + ARGUMENT, None),
            ("a selection, a lone Ctrl, a letter", ["ctrl+Home", "shift+End", "ctrl", "x"],
             ARGUMENT + "x" if guarded else "x", None),
            ("select all, copy", ["ctrl+a", "ctrl+c"], ARGUMENT, None if guarded else ARGUMENT),
            ("select all, cut", ["ctrl+a", "ctrl+x"], ARGUMENT if guarded else "", None if guarded else ARGUMENT),
        ]
        for what, keys, expected, clipboard in cases:
            with self.subTest(what):
                own_selection("clipboard", THEIRS)
                self.p.set_text("Text_otg(7)", ARGUMENT)
                self.click_into_argument()
                self.p.key(*keys)
                self.p.wait_text("Text_otg(7)", expected)
                taken = self.settle("clipboard")
                if clipboard is None:
                    self.assert_guarded(taken, what)
                else:
                    self.assertEqual(taken, clipboard, what)

    # A read-only field's context menu holds "Копиране" and "Избиране на всичко".
    SELECT_ALL, COPY = "Up", "Down"   # from no item: the last one, the first one

    def context_menu(self, item):
        """Opens the field's context menu with the Menu key and takes one item by the
        keyboard. (The toolkit does not show pop-up menus in the accessibility tree.)"""
        windows = len(self.p.x_windows())
        self.p.key("Menu")
        wait_for(lambda: len(self.p.x_windows()) > windows, "the context menu to open")
        self.p.key(item, "Return")
        wait_for(lambda: len(self.p.x_windows()) == windows, "the context menu to close")

    def assert_guarded(self, taken, what):
        """At most one character of the program's text, or the other program's own."""
        self.assertTrue(len(taken) <= 1 or taken == THEIRS, f"{what}: {taken!r}")

    def assert_copied_whole(self, taken, what):
        self.assertEqual(taken.strip(), self.question.strip(), what)

    def settle(self, which):
        """The program answers a request for the selection only after it has handled
        the input before it; wait until the selection holds something other than
        ours, or give up quietly after a while when the guard left ours in place."""
        try:
            wait_for(lambda: read_selection(which) != THEIRS, f"{which} to change", 3)
        except AssertionError:
            pass
        return read_selection(which)

    def test_mouse_selection_and_the_primary_selection(self):
        x, y, w, h = self.field_box()
        field = self.p.find("Text_otg(0)").queryText()
        # A click first clears a selection left by another case (a press inside a
        # selection would drag it instead of selecting anew), far from where the drag
        # starts so that the two presses make no double click; then a person's drag:
        # press, move until the field shows a selection, release.
        xdo("mousemove", x + w - 30, y + h - 6, "click", "1")
        wait_for(lambda: self.p.has_focus("Text_otg(0)") and field.getNSelections() == 0,
                 "the question field focused without a selection")
        xdo("mousemove", x + 4, y + 4, "mousedown", "1")
        xdo("mousemove", x + w // 2, y + h // 2)
        xdo("mousemove", x + w - 30, y + h - 6)
        wait_for(lambda: field.getNSelections() > 0, "a selection in the question field")
        xdo("mouseup", "1")
        primary = self.settle("primary")
        if self.COPYING_ALLOWED:
            self.assertGreater(len(primary), 1)
            self.assertIn(primary.strip()[:20], self.question)
        else:
            self.assert_guarded(primary, "the primary selection after a mouse selection")

    def test_ctrl_held_through_select_all_and_copy(self):
        self.click_into_question()
        xdo("keydown", "ctrl", "key", "a", "key", "c", "keyup", "ctrl")
        clipboard = self.settle("clipboard")
        if self.COPYING_ALLOWED:
            self.assert_copied_whole(clipboard, "Ctrl held, A, C")
        else:
            self.assert_guarded(clipboard, "Ctrl held, A, C")
            self.assert_guarded(read_selection("primary"), "the primary selection after Ctrl+A")

    def test_ctrl_insert(self):
        self.click_into_question()
        self.p.key("ctrl+a", "ctrl+Insert")
        clipboard = self.settle("clipboard")
        if self.COPYING_ALLOWED:
            self.assert_copied_whole(clipboard, "Ctrl+A, Ctrl+Insert")
        else:
            self.assert_guarded(clipboard, "Ctrl+A, Ctrl+Insert")

    def test_context_menu_select_all_then_copy(self):
        self.click_into_question()
        self.context_menu(self.SELECT_ALL)
        self.context_menu(self.COPY)
        clipboard = self.settle("clipboard")
        if self.COPYING_ALLOWED:
            self.assert_copied_whole(clipboard, "the menu's select all and copy")
        else:
            self.assert_guarded(clipboard, "the menu's select all and copy")
            self.assert_guarded(read_selection("primary"), "the primary selection")


class Guarded(CopyGuard, unittest.TestCase):
    COPYING_ALLOWED = 0


class Allowed(CopyGuard, unittest.TestCase):
    COPYING_ALLOWED = 1


if __name__ == "__main__":
    unittest.main()
