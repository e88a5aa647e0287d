"""The test clock of the real program: it counts the seconds that really pass,
under an open box, after the process was stopped, and ends the run on time;
and one modal window at a time, also for a screen reader's actions."""
import pathlib
import signal
import subprocess
import time
import unittest

import pyatspi

from desktop import Program, build_config, scratch_dir, wait_for

MOVE_ON = "Да премина ли към следващия въпрос?"
BASE = {"identification_required": 0, "single_choice": 1, "help_menu": 0, "teaching_mode": 0,
        "hint_button": 0, "evaluation": 0, "mark_answers": 0, "go_back": 1, "skipping": 1,
        "clock": 1, "minutes_per_question": 1, "results_file": 1, "results_file_number": 5}


def question_seconds(path):
    """The seconds column of the question lines of a results file, by question."""
    seconds = {}
    for line in path.read_bytes().decode("cp1251").split("\r\n"):
        fields = line.split(",")
        if len(fields) == 11 and fields[0] == "BULEVI" and fields[4].strip().isdigit():
            seconds[int(fields[4])] = int(fields[8])
    return seconds


def shown_dialogs(program):
    """The names of the program's dialogs and boxes on screen."""
    app = program.app()
    names = []
    for i in range(app.childCount):
        top = app.getChildAtIndex(i)
        if top is not None and top.getRoleName() in ("dialog", "alert") and \
                top.getState().contains(pyatspi.STATE_SHOWING):
            names.append(top.name)
    return names


class DriveCase(unittest.TestCase):
    def setUp(self):
        self._dir = scratch_dir("clock-")
        self.root = pathlib.Path(self._dir.name)
        self.test_dir = self.root / "TEST"
        self.program = None

    def tearDown(self):
        if self.program is not None:
            self.program.__exit__(None, None, None)
        self._dir.cleanup()

    def open(self, **settings):
        build_config(self.test_dir / "BULEVI.CFG", dict(BASE, **settings))
        self.program = Program(self.root)
        # The first program of a desktop session can take long to appear in the tree.
        self.program.main_window(timeout=60)
        return self.program


class TestClock(DriveCase):
    def start_on_second_question(self, **settings):
        """Starts a run, answers question 1 and moves on; returns the monotonic
        time just before "Въведи" was pressed."""
        p = self.open(**settings)
        p.set_text("Text_Dru(0)", "Мария Петрова")
        p.set_text("klas(0)", " 7")
        p.set_text("klas(1)", "10б")
        began = time.monotonic()
        p.click("cmdTest(0)")
        p.wait_text("Text_Dru(1)", "№1/1/20")
        p.select("Otgowor_E(1)")
        p.next("№2/2/20")
        return began

    def test_the_test_time_ends_the_run_while_the_move_on_question_is_open(self):
        # One minute for the question and one for the test: message 8 comes at
        # the question's 60th second and the run ends at its 61st, under the box.
        self.start_on_second_question(minutes_per_test=1)
        p = self.program
        box = p.box(timeout=90)
        self.assertEqual(p.box_text(box), MOVE_ON)
        self.assertEqual(p.wait_exit(timeout=20), 0)   # nobody answered the box
        seconds = question_seconds(self.test_dir / "BULEVI05.CSV")
        self.assertEqual(seconds[2], 61)

    def test_seconds_under_an_open_box_and_of_a_stopped_process_are_counted(self):
        began = self.start_on_second_question()
        p = self.program
        # Stopped for eight seconds: no tick can come meanwhile.
        p.process.send_signal(signal.SIGSTOP)
        time.sleep(8)  # the stall itself, not a wait for the program
        p.process.send_signal(signal.SIGCONT)
        box = p.box(timeout=90)
        self.assertEqual(p.box_text(box), MOVE_ON)
        # The box is left open for twenty seconds; the clock goes on under it.
        time.sleep(20)
        p.press(box, "Не")
        p.no_box()
        p.wait_text("Text_Dru(1)", "№2/2/20")   # "No": the student stays
        p.exit("Да")
        self.assertEqual(p.wait_exit(), 0)
        wall = time.monotonic() - began
        seconds = question_seconds(self.test_dir / "BULEVI05.CSV")
        self.assertGreaterEqual(seconds[2], 80)
        # Every second of the run is someone's, the stopped ones included.
        total = sum(seconds.values())
        self.assertLessEqual(total, wall)
        self.assertGreaterEqual(total, wall - 5)  # the stopped 8 s are not lost


class OneModalWindow(DriveCase):
    def test_actions_past_an_open_box_change_nothing_and_open_nothing(self):
        p = self.open(minutes_per_question=0, colour_menu=1)
        p.identify_and_start("Мария Петрова", " 7", "10б")
        p.wait_text("Text_Dru(1)", "№1/1/20")
        p.menu("Изход")
        box = p.box()
        self.assertEqual(p.box_text(box), "Желаете ли изход от теста?")
        # A screen reader's actions on the window behind the box.
        p.click("Otgowor_E(1)")
        p.click("cmdTest(4)")
        p.menu("Цвят/шрифт")
        p.press(box, "Не")
        p.no_box()
        self.assertEqual(shown_dialogs(p), [])
        self.assertFalse(p.checked("Otgowor_E(1)"))
        self.assertEqual(p.position(), "№1/1/20")
        # The window itself still works.
        p.select("Otgowor_E(1)")
        p.next("№2/2/20")


def x_window_title(text_in_title, timeout=15.0):
    """The title the X server holds for the window whose title contains the
    text, as a window manager or a task bar shows it (_NET_WM_NAME)."""
    def look():
        tree = subprocess.run(["xwininfo", "-root", "-tree"], capture_output=True, text=True).stdout
        for line in tree.splitlines():
            if text_in_title in line:
                window = line.split()[0]
                prop = subprocess.run(["xprop", "-id", window, "_NET_WM_NAME"], capture_output=True,
                                      text=True).stdout
                return prop.split(" = ", 1)[1].strip().strip('"') if " = " in prop else None
        return None
    return wait_for(look, f"a window titled with {text_in_title!r}", timeout)


class WindowCaption(DriveCase):
    def test_the_title_on_the_screen_is_the_caption_and_nothing_more(self):
        self.open()
        self.assertEqual(x_window_title("Версия"), "Дискретна математика. Версия 1.36")


if __name__ == "__main__":
    unittest.main()
