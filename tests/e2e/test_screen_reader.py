"""A run with Orca itself, by the keyboard alone, checked by what Orca said;
and a picture reached with Tab, heard by the words its author wrote for it.

Keys go through the X server (xdotool); what Orca would have spoken comes
from speech-dispatcher's output module as text (screen_reader.py). The
accessibility tree is only looked at to know where the keyboard is."""
import pathlib
import re
import shutil
import time
import unittest

import desktop
from desktop import Program, build_config, configured_drive, scratch_dir, wait_for
from screen_reader import ScreenReader, available
from test_author import SMALL, build_program


@unittest.skipUnless(available(), "Orca or speech-dispatcher's generic module is missing")
class WithOrca(unittest.TestCase):
    def setUp(self):
        root = configured_drive(self, "orca-",
                                {"identification_required": 0, "single_choice": 1, "evaluation": 1,
                                 "mark_answers": 1, "skipping": 1, "compulsory_questions": 5,
                                 "minutes_per_test": 6, "clock": 1})
        self.orca = ScreenReader(root / "orca")
        self.addCleanup(self.orca.stop)
        self.p = Program(root)
        self.addCleanup(self.p.__exit__, None, None, None)

    def press(self, *keys, hear=(), timeout=20.0):
        """Presses keys, once Orca is done with what came before, and waits until it
        has said every part of hear."""
        self.orca.settle()
        self.orca.mark()
        self.p.key(*keys)
        return self.orca.wait_heard(*hear, timeout=timeout) if hear else ""

    def test_a_run_heard(self):
        p, orca = self.p, self.orca
        p.main_window()
        p.take_keyboard()
        p.tab_to("cmdTest(0)")
        started = time.monotonic()
        # The question that comes takes the keyboard: the count in words from its name,
        # its number from its text, each once.
        self.press("Return", hear=("Въпрос от общо 20",))
        for q in range(1, 6):
            if q > 1:
                p.tab_to("cmdTest(4)")
                self.press("Return", hear=("Въпрос от общо 20",))
            # Read where the keyboard landed, and only there: once.
            orca.settle()
            heard = orca.heard()
            self.assertEqual(heard.count("Въпрос от общо 20"), 1, heard)
            self.assertEqual(len(re.findall(rf"(?<![\d№/]){q}\.(?!\d)", heard)), 1, heard)
            self.assertNotIn(f"Въпрос {q} от", heard)
            # The answers: Tab lands on the first one, heard with its role and its place,
            # which Space then selects.
            heard = self.press("Tab", hear=("radio button", "1 от 4"))
            self.assertIn("not selected", heard)
            self.assertTrue(p.has_focus("Otgowor_E(1)"), q)
            if q == 1:
                # Here the keyboard goes on to the second answer; the next question
                # still starts at its first.
                self.press("Down", hear=("2 от 4",))
                self.press("space", hear=("selected",))
                wait_for(lambda: p.checked("Otgowor_E(2)"), "the second answer selected")
                continue
            self.press("space", hear=("selected",))
            wait_for(lambda: p.checked("Otgowor_E(1)"), "the first answer selected")

        # The explanation, and the marks in words on the answers.
        p.tab_to("cmdTest(2)")
        self.press("Return", hear=("Обяснение",))
        p.tab_to_role("radio button")
        orca.settle()
        orca.mark()
        p.key("Down")
        p.key("Up")
        heard = orca.wait_heard("заключен")
        self.assertTrue("верен отговор" in heard or "грешно избран" in heard, heard)

        # The percent and the grade at the compulsory count.
        p.tab_to("cmdTest(1)")
        self.press("Return", hear=("Успеваемост", "оценка"))

        # The position box: its name and its text, the place said once.
        orca.settle()
        orca.mark()
        p.tab_to("Text_Dru(1)")
        orca.wait_heard("Номер на въпроса, текущ, стигнат, общо", "5/5/20")
        orca.settle()
        heard = orca.heard()
        self.assertEqual(heard.count("5/5/20"), 1, heard)
        self.assertNotIn("от 20", heard)
        # Home in the position box: no freeze, the time left is still said.
        self.press("Home")
        self.press("F2", hear=("До края на времето за теста остават",))
        # The clock, reached with Tab, says the time left too.
        self.orca.settle()
        self.orca.mark()
        p.tab_to("Label1(0)")
        self.orca.wait_heard("До края на времето за теста остават")

        # The warning five minutes before the end of the test's six minutes.
        orca.mark()
        wait_for(lambda: time.monotonic() - started > 55, "a minute of the run", timeout=90)
        orca.wait_heard("Внимание: до края на времето за теста остават 5 минути", timeout=30)

        # The exit from the menu bar: the box's question is read once, then the
        # end says why the window closes.
        self.press("F10", hear=("Изход",))
        heard = self.press("Return", hear=("Желаете ли",))
        question = next(line for line in heard.splitlines() if "Желаете ли" in line)
        self.assertEqual(heard.count(question.strip()), 1, heard)
        self.press("shift+Tab")                   # from "Не" to "Да"
        self.press("Return", hear=("Тестът е прекратен",))
        self.assertEqual(p.wait_exit(timeout=20), 0)


# The small test's first question, written on four lines.
FOUR_LINES = ["Първият ред на въпроса описва множествата.", "Вторият ред дава едно условие.",
              "Третият ред дава друго условие.", "Кое от числата е просто?"]


def run_small_with_orca(case, folder, settings, root):
    """The small test built from `folder` by kvarelon-author, its configuration
    from `settings`, and the program and Orca started for `case`."""
    program = root / "kvarelon-malak"
    keyed = build_program(folder, program)
    saved = desktop.PROGRAM, desktop.KEY_TEST
    desktop.PROGRAM, desktop.KEY_TEST = str(program), keyed
    case.addCleanup(lambda: (setattr(desktop, "PROGRAM", saved[0]), setattr(desktop, "KEY_TEST", saved[1])))
    build_config(root / "TEST" / "MALAK-TEST_1.CFG", settings, identifier="MALAK-TEST_1")
    case.orca = ScreenReader(root / "orca")
    case.addCleanup(case.orca.stop)
    case.p = Program(root)
    case.addCleanup(case.p.__exit__, None, None, None)


def start_test(p, orca):
    """From the start screen into the first question by the keyboard."""
    p.main_window()
    p.take_keyboard()
    p.tab_to("cmdTest(0)")
    orca.settle()
    orca.mark()
    p.key("Return")


@unittest.skipUnless(available(), "Orca or speech-dispatcher's generic module is missing")
class LongQuestionWithOrca(unittest.TestCase):
    """A question of four lines, read with the Down key: every line is heard."""

    def setUp(self):
        scratch = scratch_dir("orca-long-")
        self.addCleanup(scratch.cleanup)
        root = pathlib.Path(scratch.name)
        folder = root / "source" / SMALL.name
        shutil.copytree(SMALL, folder)
        toml = folder / "test.toml"
        text = toml.read_text(encoding="utf-8")
        text = text.replace('text = "Кое от числата е просто?"', 'text = "' + "\\n".join(FOUR_LINES) + '"', 1)
        toml.write_text(text, encoding="utf-8")
        run_small_with_orca(self, folder, {"identification_required": 0, "single_choice": 1, "skipping": 1,
                                           "compulsory_questions": 5}, root)

    def test_down_through_a_four_line_question_hears_every_line(self):
        p, orca = self.p, self.orca
        start_test(p, orca)
        orca.wait_heard("Въпрос от общо 5", FOUR_LINES[0])
        self.assertTrue(p.has_focus("Text_otg(0)"))
        for line in FOUR_LINES[1:]:
            orca.settle()
            orca.mark()
            p.key("Down")
            orca.wait_heard(line)


@unittest.skipUnless(available(), "Orca or speech-dispatcher's generic module is missing")
class PictureHeard(unittest.TestCase):
    """The small test, built by kvarelon-author: its first question has a
    picture whose test.toml gives it words (alt). Tab from the question
    reaches the picture, and Orca says those words."""

    def setUp(self):
        scratch = scratch_dir("orca-picture-")
        self.addCleanup(scratch.cleanup)
        root = pathlib.Path(scratch.name)
        run_small_with_orca(self, SMALL, {"identification_required": 0, "single_choice": 1, "skipping": 1}, root)

    def test_tab_reaches_the_picture_and_its_words_are_heard(self):
        p, orca = self.p, self.orca
        start_test(p, orca)
        orca.wait_heard("Въпрос от общо")
        wait_for(lambda: p.has_focus("Text_otg(0)"), "the question to take the keyboard")
        orca.settle()
        orca.mark()
        p.key("Tab")
        heard = orca.wait_heard("Диаграма на Вен: множествата A и B се пресичат")
        self.assertTrue(p.has_focus("Picture_T"), heard)
        self.assertEqual(p.find("Picture_T").name,
                         "Диаграма на Вен: множествата A и B се пресичат, сечението им е оцветено")
        # On from the picture to the answers, back to it with Shift+Tab.
        orca.settle()
        orca.mark()
        p.key("Tab")
        orca.wait_heard("radio button")
        orca.settle()
        orca.mark()
        p.key("shift+Tab")
        orca.wait_heard("Диаграма на Вен")


if __name__ == "__main__":
    unittest.main()
