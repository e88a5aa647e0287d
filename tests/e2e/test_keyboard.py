"""A whole run with the keyboard alone: real key presses through the X server,
the focus followed the way a screen reader follows it, and the results file
checked at the end."""
import datetime
import unittest

import pyatspi

from desktop import Program, build_config, configured_drive, walk, wait_for
from test_results import BASE, KEYS, ResultsCase, csv_argument, question_line, summary_line

ARGUMENT_NOTICE = ("Нужно е да аргументирате отговора си като напишете\n"
                   "в текстовото поле кратък текст за обяснение.\n"
                   "Липсата на доводи ще намали оценката Ви!")


class KeyboardOnly(ResultsCase):
    def test_whole_run_by_keyboard(self):
        build_config(self.test_dir / "BULEVI.CFG",
                     dict(BASE, identification_required=1, go_back=0, skipping=0, end_at_compulsory=1,
                          compulsory_questions=5, arguments_required=1, results_file=1,
                          results_file_number=5))
        p = Program(self.root)
        self.programs.append(p)
        self.run_began = datetime.datetime.now().replace(microsecond=0)
        p.main_window()
        p.take_keyboard()

        # A lone Alt or F10 goes to the menu bar, Escape comes back.
        p.tab_to("Text_Dru(0)")
        for key in ("alt", "F10"):
            p.key(key)
            wait_for(lambda: p.focused_menu_item() == "Изход", f"{key}: the menu bar at \"Изход\"")
            p.key("Escape")
            wait_for(lambda: p.has_focus("Text_Dru(0)"), f"{key}: the focus back in the name box")

        # Identity: the name typed (in Latin letters: xdotool types letters outside the
        # keyboard map by remapping a key for a moment, which the program may read after
        # the map is back), number and class chosen from their lists with the arrow key,
        # then the start button.
        p.tab_to("Text_Dru(0)")
        p.type("Ivan Petrov")
        p.wait_text("Text_Dru(0)", "Ivan Petrov")
        p.tab_to("klas(0)")
        p.key("Down", "Down")
        p.wait_text("klas(0)", " 2")
        p.tab_to("klas(1)")
        p.key("Down")
        p.wait_text("klas(1)", " 9а")
        # The instructions are read line by line: the caret starts at their first
        # words, not on the blank line above them, and Down moves it a line on.
        p.tab_to("Text_otg(7)")
        text = p.find("Text_otg(7)").queryText()
        first = text.caretOffset
        line, start, _ = text.getTextAtOffset(first, pyatspi.TEXT_BOUNDARY_LINE_START)
        self.assertTrue(line.strip(), f"the caret at {first} stands on a blank line")
        p.key("Down")
        wait_for(lambda: text.caretOffset > first, "Down to move the caret in the instructions")
        below, start_below, _ = text.getTextAtOffset(text.caretOffset, pyatspi.TEXT_BOUNDARY_LINE_START)
        self.assertGreater(start_below, start)
        p.tab_to("cmdTest(0)", backwards=True)
        p.key("Return")                             # Enter presses the focused button

        answers = {1: 1, 2: 3, 3: 2, 4: 3, 5: 2}
        arguments = {1: "16 functions, not 8", 3: "De Morgan"}   # typed: Latin letters, see above
        for q in range(1, 6):
            box = p.box()
            self.assertEqual(p.box_text(box), ARGUMENT_NOTICE)
            self.assertEqual(box.description, "")   # read once, from its label, not again as description
            p.key("Escape" if q == 2 else "Return")  # the box closed by either key
            p.no_box()
            p.wait_text("Text_Dru(1)", f"№{q}/{q}/20")
            if q == 2:
                # The menu bar acts at once after a box closed with Escape.
                for key in ("alt", "F10"):
                    p.key(key)
                    wait_for(lambda: p.focused_menu_item() == "Изход", f"{key} after a box: the menu bar")
                    p.key("Escape")
                    wait_for(lambda: p.focused_menu_item() is None, f"{key}: the menu bar left")
            # Tab reaches the answers as one group; the arrow keys move within it and
            # Space selects.
            # Tab enters at the first answer, wherever the keyboard was on the
            # question before, and the answer tells its place.
            p.tab_to_role("radio button")
            self.assertTrue(p.has_focus("Otgowor_E(1)"), f"question {q}: Tab into the answers")
            self.assertEqual(p.focused().description, "1 от 4")
            if q == 4:
                # Up at the first answer goes round to the last.
                p.key("Up")
                wait_for(lambda: p.has_focus("Otgowor_E(4)"), "Up from the first answer to the last")
                self.assertEqual(p.focused().description, "4 от 4")
            target = answers[q]
            current = next(i for i in range(1, 5) if p.has_focus(f"Otgowor_E({i})"))
            for _ in range(abs(target - current)):
                p.key("Down" if target > current else "Up")
            wait_for(lambda: p.has_focus(f"Otgowor_E({target})"), f"answer {target} focused")
            p.key("space")
            wait_for(lambda: p.checked(f"Otgowor_E({answers[q]})"), f"answer {answers[q]} selected")
            if q in arguments:
                p.tab_to("Text_otg(7)")
                p.key("ctrl+a")
                p.type(arguments[q])
                p.wait_text("Text_otg(7)", arguments[q])
            p.tab_to("cmdTest(4)", backwards=True)
            p.key("space")
            if q < 5:
                # The next question takes the keyboard, named in words.
                wait_for(lambda: p.has_focus("Text_otg(0)") or p.top_boxes(), "the next question focused")
        self.assertEqual(p.wait_exit(), 0)

        who = ["BULEVI", " 9а", " 2", "Ivan Petrov"]
        lines = [summary_line(",", 80, "Много добър (5.00)")]   # question 3 wrong
        for q in range(1, 21):
            if q in answers:
                given = "".join("1" if i == answers[q] else "0" for i in range(1, 5))
                lines.append(question_line(",", who, q, given, 1 if given == KEYS[q - 1] else -1, 1))
            else:
                lines.append(question_line(",", who, q))
            lines.append(csv_argument(arguments.get(q, "?")))
        self.assert_results(self.test_dir / "BULEVI05.CSV", ",", lines)


class WhatIsStillOpen(unittest.TestCase):
    """The questions without an answer, from the menu bar, and the answer bars as a
    screen reader meets them: progress bars with names and values."""

    def start(self, **settings):
        root = configured_drive(self, "open-", dict(identification_required=0, single_choice=1, skipping=1,
                                                    answer_bars=1, compulsory_questions=5, **settings))
        p = Program(root)
        self.addCleanup(p.__exit__, None, None, None)
        p.main_window()
        p.click("cmdTest(0)")
        p.wait_text("Text_Dru(1)", "№1/1/20")
        # Answered, left open, answered, answered, answered: at position 6.
        for q in range(1, 6):
            if q != 2:
                p.select("Otgowor_E(1)")
            elif not settings.get("go_back"):
                p.click("cmdTest(4)")  # no way back: the box asks whether to leave it open
                p.press(p.box(), "Да")
                p.wait_text("Text_Dru(1)", "№3/3/20")
                continue
            p.next(f"№{q + 1}/{q + 1}/20")
        return p

    def told(self, p):
        """What the program last said through its notification."""
        return next((a.name for a in walk(p.main_frame()) if a.getRoleName() == "notification"), "")

    def menu_item(self, p, caption):
        """A menu item as it is now (the list's items are made anew as it changes)."""
        return wait_for(lambda: next((a for a in walk(p.app()) if a.getRoleName() == "menu item"
                                      and a.name == caption), None), f"menu item {caption!r}")

    def test_the_open_questions_are_said_and_one_is_gone_to(self):
        p = self.start(go_back=1)
        # The answer bars: a progress bar each, named for what it counts, out of 20.
        bars = {a.name: a for a in walk(p.main_frame()) if a.getRoleName() == "progress bar"}
        self.assertEqual(set(bars), {"Неверни отговори", "Верни отговори", "Оставащи въпроси"})
        values = {name: bar.queryValue() for name, bar in bars.items()}
        for name, value in values.items():
            self.assertEqual(value.maximumValue, 20, name)
            self.assertTrue(bars[name].getState().contains(pyatspi.STATE_SHOWING), name)
        self.assertEqual(values["Оставащи въпроси"].currentValue, 15)   # a step for each of 2..6
        self.assertEqual(values["Верни отговори"].currentValue + values["Неверни отговори"].currentValue, 5)
        self.assertGreaterEqual(values["Неверни отговори"].currentValue, 1)  # the one left open

        # Said as F3 says it, from the menu.
        p.click("Кои въпроси са без отговор (F3)")
        wait_for(lambda: self.told(p).startswith("Без отговор са въпроси 2 и 6 до 20"), "the open questions said")
        # The way back is allowed: a reached question without an answer is gone to.
        self.assertFalse(self.menu_item(p, "Към въпрос 7").getState().contains(pyatspi.STATE_ENABLED))
        p.click("Към въпрос 2")
        p.wait_text("Text_Dru(1)", "№2/6/20")
        p.select("Otgowor_E(2)")
        self.menu_item(p, "Към въпрос 6")
        p.click("Кои въпроси са без отговор (F3)")
        wait_for(lambda: self.told(p).startswith("Без отговор са въпроси 6 до 20"), "question 2 no longer open")

    def test_without_the_way_back_the_open_questions_are_only_said(self):
        p = self.start(go_back=0)
        item = self.menu_item(p, "Към въпрос 2")
        self.assertFalse(item.getState().contains(pyatspi.STATE_ENABLED))
        p.click("Кои въпроси са без отговор (F3)")
        wait_for(lambda: self.told(p).startswith("Без отговор са въпроси 2 и 6 до 20"), "the open questions said")
        self.assertEqual(p.position(), "№6/6/20")


class KeyboardComesBack(unittest.TestCase):
    """After a box or dialog opened from the menu bar has closed, the keyboard is on
    the control that had it before: not on the menu bar, nor on the bare window."""

    def test_after_no_in_the_exit_box_and_after_saving_the_colours(self):
        root = configured_drive(self, "back-", {"identification_required": 0, "colour_menu": 1})
        p = Program(root)
        self.addCleanup(p.__exit__, None, None, None)
        p.main_window()
        p.take_keyboard()
        p.tab_to("Text_Dru(0)")

        p.key("F10")
        wait_for(lambda: p.focused_menu_item() == "Изход", "the menu bar at \"Изход\"")
        p.key("Return")
        p.box()
        p.key("Return")  # "Не", the box's default
        p.no_box()
        wait_for(lambda: p.has_focus("Text_Dru(0)"), "the keyboard back in the name box after \"Не\"")
        self.assertIsNone(p.focused_menu_item())
        self.assertTrue(p.running())

        p.key("F10")
        wait_for(lambda: p.focused_menu_item() == "Изход", "the menu bar at \"Изход\"")
        p.key("Right")
        wait_for(lambda: p.focused_menu_item() == "Цвят/шрифт", "the menu bar at \"Цвят/шрифт\"")
        p.key("Return")
        title = "Формиране на цвят/избор на шрифт"
        dialog = wait_for(lambda: next((p.app().getChildAtIndex(i) for i in range(p.app().childCount)
                                        if p.app().getChildAtIndex(i).name == title
                                        and p.app().getChildAtIndex(i).getState().contains(pyatspi.STATE_VISIBLE)),
                                       None), "the colour dialog")
        p.key("alt")  # the dialog's menu bar, at "Запис"
        wait_for(lambda: any(a.getRoleName() == "menu item" and a.name == "Запис"
                             and a.getState().contains(pyatspi.STATE_FOCUSED) for a in walk(dialog)),
                 "the dialog's menu bar at \"Запис\"")
        p.key("Return")
        wait_for(lambda: not dialog.getState().contains(pyatspi.STATE_VISIBLE), "the dialog closed")
        wait_for(lambda: p.has_focus("Text_Dru(0)"), "the keyboard back in the name box after \"Запис\"")
        self.assertIsNone(p.focused_menu_item())


if __name__ == "__main__":
    unittest.main()
