"""The program kvarelon-author builds, as a student meets it: a whole run
through its accessibility tree to a results file, compared with the file the
run must give; a program whose test was damaged says so in a box and starts
nothing; and the author's preview opens the real window straight from the
folder, says so in its caption and leaves nothing behind, however the tool
ends."""
import os
import pathlib
import shutil
import subprocess
import unittest

import desktop
import test_results
from desktop import Program, scratch_dir

AUTHOR = os.environ.get("KVARELON_AUTHOR_TOOL", "kvarelon-author")
RUNNER = os.environ.get("KVARELON_RUNNER", "")
REFERENCE = pathlib.Path(__file__).resolve().parents[2] / "content" / "reference"
SMALL = REFERENCE.parent / "small"


def build_program(folder, out):
    """Builds a teacher's copy of the folder beside the program (the build
    keeps the test's key in it) and returns the copy."""
    copy = pathlib.Path(out).parent / pathlib.Path(folder).name
    shutil.copytree(folder, copy, dirs_exist_ok=True)
    args = [AUTHOR, "build", str(copy), "-o", str(out)]
    if RUNNER:
        args += ["--runner", RUNNER]
    done = subprocess.run(args, capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        raise AssertionError(f"kvarelon-author build failed: {done.stderr}")
    return copy


class BuiltProgram(test_results.ResultsCase):
    """The reference test's folder built into a program by the tool, and the
    run of the compiled-in program's results test, unchanged, on it."""

    def setUp(self):
        super().setUp()
        self.program = self.root / "kvarelon-bulevi"
        folder = build_program(REFERENCE, self.program)
        self._saved = desktop.PROGRAM, desktop.KEY_TEST
        desktop.PROGRAM, desktop.KEY_TEST = str(self.program), folder

    def tearDown(self):
        desktop.PROGRAM, desktop.KEY_TEST = self._saved
        super().tearDown()

    test_whole_run_to_the_results_file = \
        test_results.FixedOrderRuns.test_whole_run_of_twenty_questions_to_the_compulsory_end_in_text_form


class DamagedProgram(unittest.TestCase):
    def test_a_changed_byte_is_refused_in_a_box_and_nothing_starts(self):
        folder = scratch_dir("author-")
        self.addCleanup(folder.cleanup)
        root = pathlib.Path(folder.name)
        program = root / "kvarelon-bulevi"
        folder = build_program(REFERENCE, program)
        saved_key, desktop.KEY_TEST = desktop.KEY_TEST, folder
        self.addCleanup(setattr, desktop, "KEY_TEST", saved_key)
        desktop.build_config(root / "TEST" / "BULEVI.CFG", {})   # with the key: the damage is found
        data = bytearray(program.read_bytes())
        data[len(data) - 2000] ^= 0x20        # inside the sealed test
        program.write_bytes(bytes(data))
        saved, desktop.PROGRAM = desktop.PROGRAM, str(program)
        self.addCleanup(setattr, desktop, "PROGRAM", saved)
        with Program(root) as p:
            box = p.box()
            self.assertEqual(p.box_text(box),
                             "Тестът в програмата „kvarelon-bulevi“ е повреден или променен и не може да бъде "
                             "зареден. Копирайте програмата отново или я направете наново с „kvarelon-author build“.")
            p.press(box, "OK")
            self.assertEqual(p.wait_exit(), 3)
        self.assertEqual(sorted(f.name for f in root.iterdir()), ["TEST", "kvarelon-bulevi", "reference"])
        self.assertEqual(sorted(f.name for f in (root / "TEST").iterdir()), ["BULEVI.CFG"])

    def test_without_the_exams_configuration_it_says_so_in_a_box_and_nothing_starts(self):
        folder = scratch_dir("author-")
        self.addCleanup(folder.cleanup)
        root = pathlib.Path(folder.name)
        program = root / "kvarelon-bulevi"
        build_program(REFERENCE, program)
        saved, desktop.PROGRAM = desktop.PROGRAM, str(program)
        self.addCleanup(setattr, desktop, "PROGRAM", saved)
        with Program(root) as p:
            box = p.box()
            self.assertEqual(p.box_text(box),
                             "Липсва конфигурацията на изпита с ключа на теста в програмата „kvarelon-bulevi“ "
                             "(\\TEST\\BULEVI.CFG): копирайте файла, направен с „kvarelon-config build … --test“ "
                             "от папката на теста.")
            p.press(box, "OK")
            self.assertEqual(p.wait_exit(), 4)
        self.assertEqual(sorted(f.name for f in root.iterdir()), ["kvarelon-bulevi", "reference"])



class ChildProcess:
    """The program the preview started, as Program needs its process."""

    def __init__(self, pid):
        self.pid = pid
        self.stdout = self.stderr = None

    def poll(self):
        return None if pathlib.Path(f"/proc/{self.pid}").exists() else 0


def preview_window(author):
    """The process of the preview's window: the tool's child named
    kvarelon-preview (its other child is the watcher of the drive)."""
    try:
        for children in pathlib.Path(f"/proc/{author.pid}/task").glob("*/children"):
            for pid in children.read_text().split():
                if pathlib.Path(f"/proc/{pid}/comm").read_text().startswith("kvarelon-previe"):
                    return int(pid)
    except OSError:
        pass
    return None


class Preview(unittest.TestCase):
    def test_the_preview_runs_the_folder_on_its_own_drive_and_says_it_is_a_preview(self):
        args = [AUTHOR, "preview", str(SMALL)]
        if RUNNER:
            args += ["--runner", RUNNER]
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        author = subprocess.Popen(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(author.kill)
        line = author.stdout.readline()
        self.assertTrue(line.startswith("preview of MALAK-TEST_1 on the temporary drive "), line)
        drive = pathlib.Path(line.rsplit(" ", 1)[1].strip())

        # The window is the preview program's, a child of the tool.
        p = Program.__new__(Program)
        p.process = ChildProcess(desktop.wait_for(lambda: preview_window(author), "the preview's program"))
        p._app, p._index, p._controls = None, {}, {}
        p.main_window()
        self.assertEqual(p.main_frame().name, "ПРЕГЛЕД – Проба. Версия 1.36")
        self.assertTrue((drive / "TEST" / "MALAK-TEST_1.CFG").is_file())
        p.click("cmdTest(0)")                  # no name needed in a preview
        p.wait_text("Text_Dru(1)", "№1/1/5")
        desktop.wait_for(lambda: p.main_frame().name == "ПРЕГЛЕД – Множества и числа", "the run's caption")
        p.exit("Да")
        self.assertEqual(author.wait(timeout=30), 0)
        self.assertFalse(drive.exists())

    def test_the_window_and_the_drive_end_with_the_tool_killed(self):
        """SIGKILL leaves the tool no time: the kernel ends the window
        (PR_SET_PDEATHSIG) and the watcher removes the drive; nothing of the
        preview is left in TMPDIR."""
        tmp = scratch_dir("preview-tmp-")
        self.addCleanup(tmp.cleanup)
        args = [AUTHOR, "preview", str(SMALL)]
        if RUNNER:
            args += ["--runner", RUNNER]
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", TMPDIR=tmp.name)
        author = subprocess.Popen(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.addCleanup(author.kill)
        line = author.stdout.readline()
        drive = pathlib.Path(line.rsplit(" ", 1)[1].strip())

        window = desktop.wait_for(lambda: preview_window(author), "the preview's program")
        p = Program.__new__(Program)
        p.process = ChildProcess(window)
        p._app, p._index, p._controls = None, {}, {}
        p.main_window()
        author.kill()
        author.wait(timeout=30)

        def ended():
            try:
                stat = pathlib.Path(f"/proc/{window}/stat").read_text()
            except OSError:
                return True
            return stat[stat.rindex(")") + 2] == "Z"
        desktop.wait_for(ended, "the window's end")
        desktop.wait_for(lambda: not drive.exists() and not any(pathlib.Path(tmp.name).iterdir()),
                         "the drive's removal")


if __name__ == "__main__":
    unittest.main()
