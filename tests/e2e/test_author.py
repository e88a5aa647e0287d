"""The program kvarelon-author builds, as a student meets it: a whole run
through its accessibility tree to a results file, compared with the file the
run must give; and a program whose test was damaged says so in a box and
starts nothing."""
import os
import pathlib
import subprocess
import unittest

import desktop
import test_results
from desktop import Program, scratch_dir

AUTHOR = os.environ.get("KVARELON_AUTHOR_TOOL", "kvarelon-author")
RUNNER = os.environ.get("KVARELON_RUNNER", "")
REFERENCE = pathlib.Path(__file__).resolve().parents[2] / "content" / "reference"


def build_program(folder, out):
    args = [AUTHOR, "build", str(folder), "-o", str(out)]
    if RUNNER:
        args += ["--runner", RUNNER]
    done = subprocess.run(args, capture_output=True, text=True, timeout=60)
    if done.returncode != 0:
        raise AssertionError(f"kvarelon-author build failed: {done.stderr}")


class BuiltProgram(test_results.ResultsCase):
    """The reference test's folder built into a program by the tool, and the
    run of the compiled-in program's results test, unchanged, on it."""

    def setUp(self):
        super().setUp()
        self.program = self.root / "kvarelon-bulevi"
        build_program(REFERENCE, self.program)
        self._saved = desktop.PROGRAM
        desktop.PROGRAM = str(self.program)

    def tearDown(self):
        desktop.PROGRAM = self._saved
        super().tearDown()

    test_whole_run_to_the_results_file = \
        test_results.FixedOrderRuns.test_whole_run_of_twenty_questions_to_the_compulsory_end_in_text_form


class DamagedProgram(unittest.TestCase):
    def test_a_changed_byte_is_refused_in_a_box_and_nothing_starts(self):
        folder = scratch_dir("author-")
        self.addCleanup(folder.cleanup)
        root = pathlib.Path(folder.name)
        program = root / "kvarelon-bulevi"
        build_program(REFERENCE, program)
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
        self.assertEqual(sorted(f.name for f in root.iterdir()), ["kvarelon-bulevi"])


if __name__ == "__main__":
    unittest.main()
