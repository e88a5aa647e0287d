"""A run stopped dead (SIGKILL) at several points, its results recovered or
the run resumed with the teacher's tool, compared byte for byte with the file
a run ended through "Изход" at the same point writes."""
import os
import pathlib
import re
import shutil
import signal
import subprocess
import time
import unittest

from desktop import Program, build_config, scratch_dir, wait_for

RESULTS_TOOL = os.environ.get("KVARELON_RESULTS_TOOL", "kvarelon-results")
MARKER = "ПРЕКЪСНАТ ТЕСТ - ВЪЗСТАНОВЕН"
SETTINGS = {"identification_required": 0, "single_choice": 1, "help_menu": 0, "teaching_mode": 0,
            "hint_button": 0, "evaluation": 0, "mark_answers": 0, "go_back": 1, "skipping": 1,
            "compulsory_questions": 5, "results_file": 1, "results_file_number": 3}

# The steps of one scripted run; each leaves the window in a known state.
STEPS = [
    lambda p: p.select("Otgowor_E(1)"),
    lambda p: p.next("№2/2/20"),
    lambda p: (p.select("Otgowor_E(2)"), p.select("Otgowor_E(3)")),
    lambda p: p.next("№3/3/20"),
    lambda p: p.next("№4/4/20"),          # question 3 left unanswered
    lambda p: p.select("Otgowor_E(4)"),
    lambda p: p.back("№3/4/20"),
]


def settled(journal):
    """Waits until the journal's last event is on the disk: the program
    syncs it off its event thread, gathering what comes during a sync."""
    last = [-1, time.monotonic()]

    def steady():
        size = journal.stat().st_size
        if size != last[0]:
            last[:] = [size, time.monotonic()]
        return time.monotonic() - last[1] > 0.2
    wait_for(steady, "the journal to settle", timeout=5)


def tool(command, root):
    return subprocess.run([RESULTS_TOOL, command, "--drive-root", str(root)], capture_output=True,
                          text=True, env=dict(os.environ, LANG="C"))


def comparable(data):
    """The results file with what differs between two runs of the same steps
    taken out: the header's date and time, the marker field, the seconds."""
    lines = data.decode("cp1251").split("\r\n")
    header = lines[0].split(",")
    header[4] = ""
    header[6] = header[8] = "*"
    lines[0] = ",".join(header)
    for n, line in enumerate(lines[1:], start=1):
        fields = line.split(",")
        if len(fields) == 11 and fields[0] == "BULEVI" and re.fullmatch(r" \d+", fields[4]):
            fields[8] = " 0"
            lines[n] = ",".join(fields)
    return lines


class Recovery(unittest.TestCase):
    maxDiff = None

    def setUp(self):
        self._dirs = []
        self.programs = []

    def tearDown(self):
        for program in self.programs:
            program.__exit__(None, None, None)
        for d in self._dirs:
            d.cleanup()

    def drive(self, settings=SETTINGS):
        d = scratch_dir("recovery-")
        self._dirs.append(d)
        root = pathlib.Path(d.name)
        build_config(root / "TEST" / "BULEVI.CFG", settings)
        return root

    def start(self, root, name="Мария Петрова"):
        p = Program(root)
        self.programs.append(p)
        p.identify_and_start(name, " 7", "10б")
        p.wait_text("Text_Dru(1)", "№1/1/20")
        return p

    def exit_after(self, steps):
        root = self.drive()
        p = self.start(root)
        for step in STEPS[:steps]:
            step(p)
        p.exit("Да")
        self.assertEqual(p.wait_exit(), 0)
        return (root / "TEST" / "BULEVI03.CSV").read_bytes()

    def kill_after(self, steps):
        root = self.drive()
        p = self.start(root)
        for step in STEPS[:steps]:
            step(p)
        settled(root / "TEST" / "BULEVI.JNL")
        p.process.send_signal(signal.SIGKILL)
        p.wait_exit()
        test = root / "TEST"
        self.assertEqual((test / "BULEVI.0AS").read_bytes(), b"", "a broken-off run's lock")
        self.assertTrue((test / "BULEVI.JNL").exists())
        return root

    def test_recovered_file_is_the_file_an_exit_at_that_moment_writes(self):
        for steps in (1, 3, 6, 7):
            with self.subTest(steps=steps):
                expected = self.exit_after(steps)
                root = self.kill_after(steps)
                status = tool("status", root)
                self.assertEqual(status.returncode, 0, status.stderr)
                self.assertIn("Interrupted", status.stdout)
                recovered = tool("recover", root)
                self.assertEqual(recovered.returncode, 0, recovered.stderr)
                self.assertIn("Мария Петрова", recovered.stdout)
                data = (root / "TEST" / "BULEVI03.CSV").read_bytes()
                self.assertEqual(data.decode("cp1251").split("\r\n")[0].split(",")[4], MARKER)
                self.assertEqual(comparable(data), comparable(expected))
                self.assertEqual((root / "TEST" / "BULEVI.0AS").read_bytes(), b" \r\n")
                self.assertIn("Recovered", tool("status", root).stdout)
                # A second recovery is refused and the next start is a new run.
                self.assertEqual(tool("recover", root).returncode, 1)
                p = self.start(root, "Следващ Ученик")
                p.exit("Да")
                self.assertEqual(p.wait_exit(), 0)

    def test_a_journal_changed_in_place_under_the_program_is_written_anew(self):
        expected = self.exit_after(6)
        for change in ("emptied", "an older copy written over it"):
            with self.subTest(change=change):
                root = self.drive()
                journal = root / "TEST" / "BULEVI.JNL"
                p = self.start(root)
                for step in STEPS[:2]:
                    step(p)
                settled(journal)
                older = journal.read_bytes()
                for step in STEPS[2:5]:
                    step(p)
                settled(journal)
                with open(journal, "r+b") as f:   # in place: the same file, other contents
                    if change != "emptied":
                        f.write(older)
                    f.truncate()
                STEPS[5](p)
                wait_for(lambda: "questions answered: 3 of 20" in tool("status", root).stdout,
                         "the journal written anew", timeout=10)
                settled(journal)
                status = tool("status", root)
                self.assertNotIn("torn", status.stdout)
                self.assertNotIn("damaged", status.stdout)
                p.process.send_signal(signal.SIGKILL)
                p.wait_exit()
                recovered = tool("recover", root)
                self.assertEqual(recovered.returncode, 0, recovered.stderr)
                data = (root / "TEST" / "BULEVI03.CSV").read_bytes()
                self.assertEqual(comparable(data), comparable(expected))

    def test_recover_and_resume_at_once_end_in_one_state_with_a_way_out(self):
        root = self.kill_after(3)
        test = root / "TEST"
        saved = {f.name: f.read_bytes() for f in test.iterdir()}
        for trial in range(30):
            with self.subTest(trial=trial):
                for f in test.iterdir():
                    f.unlink()
                for name, data in saved.items():
                    (test / name).write_bytes(data)
                env = dict(os.environ, LANG="C")
                commands = ["recover", "resume"] if trial % 2 == 0 else ["resume", "recover"]
                running = [subprocess.Popen([RESULTS_TOOL, c, "--drive-root", str(root)], env=env, text=True,
                                            stdout=subprocess.PIPE, stderr=subprocess.PIPE) for c in commands]
                said = [r.communicate(timeout=60) for r in running]
                for out, err in said:
                    self.assertNotIn("No such file", out + err)
                    self.assertNotIn("cannot be written", out + err)
                # Whichever came first, the run is recovered and the next start is free.
                self.assertTrue((test / "BULEVI03.CSV").exists(), said)
                self.assertEqual((test / "BULEVI.0AS").read_bytes(), b" \r\n", said)
                self.assertFalse((test / "BULEVI.RSM").exists(), said)
                status = tool("status", root)
                self.assertEqual(status.returncode, 0)
                self.assertIn("Recovered", status.stdout)

    def test_resumed_run_ends_with_the_file_of_an_unbroken_run(self):
        expected = self.exit_after(len(STEPS))
        root = self.kill_after(4)
        # Without the teacher, a restart is refused as before.
        refused = Program(root)
        self.programs.append(refused)
        box = refused.box()
        self.assertIn("стартирате повторно същия тест", refused.box_text(box))
        refused.press(box, "OK")
        refused.wait_exit()

        allowed = tool("resume", root)
        self.assertEqual(allowed.returncode, 0, allowed.stderr)
        p = Program(root)
        self.programs.append(p)
        p.wait_text("Text_Dru(1)", "№3/3/20")
        self.assertEqual(p.text("Text_Dru(0)"), "Мария Петрова")
        p.back("№2/3/20")
        self.assertTrue(p.checked("Otgowor_E(3)"))
        p.next("№3/3/20")
        for step in STEPS[4:]:
            step(p)
        p.exit("Да")
        self.assertEqual(p.wait_exit(), 0)
        data = (root / "TEST" / "BULEVI03.CSV").read_bytes()
        # The steps differ by one back-and-forth: answer changes on question 2
        # count the selection shown again, as any return to a question does.
        got, want = comparable(data), comparable(expected)
        q2 = next(n for n, line in enumerate(want) if line.startswith("BULEVI,10б, 7,Мария Петрова, 2,"))
        fields = want[q2].split(",")
        fields[9] = f" {int(fields[9]) + 1}"
        want[q2] = ",".join(fields)
        self.assertEqual(got, want)
        # One resume per permission.
        self.assertFalse((root / "TEST" / "BULEVI.RSM").exists())

    def test_a_stop_inside_the_end_write_then_resume_ends_with_one_whole_file(self):
        shim = os.environ.get("KVARELON_PAUSE_SHIM")
        if not shim:
            self.skipTest("KVARELON_PAUSE_SHIM is not set")
        expected = self.exit_after(len(STEPS))
        # Killed with half the results written, and with all of them written
        # but not yet renamed into place.
        for at in ("write", "rename"):
            with self.subTest(at=at):
                root = self.drive()
                marker = root / "paused"
                p = Program(root, env={"LD_PRELOAD": shim, "KV_PAUSE_AT": at, "KV_PAUSE_SUFFIX": ".CSV.new",
                                       "KV_PAUSE_MARKER": str(marker)})
                self.programs.append(p)
                p.identify_and_start("Мария Петрова", " 7", "10б")
                p.wait_text("Text_Dru(1)", "№1/1/20")
                for step in STEPS:
                    step(p)
                p.exit("Да")
                wait_for(marker.exists, "the end to stop inside its write", timeout=30)
                p.process.send_signal(signal.SIGKILL)
                p.wait_exit()
                test = root / "TEST"
                self.assertEqual((test / "BULEVI03.CSV").read_bytes().count(b"\r\n"), 1, "the header alone")
                self.assertIn("Interrupted", tool("status", root).stdout)
                allowed = tool("resume", root)
                self.assertEqual(allowed.returncode, 0, allowed.stderr)
                again = Program(root)
                self.programs.append(again)
                again.wait_text("Text_Dru(1)", "№3/4/20")
                again.exit("Да")
                self.assertEqual(again.wait_exit(), 0)
                data = (test / "BULEVI03.CSV").read_bytes()
                self.assertEqual(data.count("% успеваемост".encode("cp1251")), 1)
                self.assertEqual(comparable(data), comparable(expected))
                self.assertFalse((test / "BULEVI.JNL").exists())
                self.assertFalse((test / "BULEVI03.CSV.new").exists())

    def test_a_kill_right_after_typing_loses_at_most_the_last_keystroke(self):
        if shutil.which("xdotool") is None:
            self.skipTest("xdotool is missing")
        root = self.drive(dict(SETTINGS, arguments_required=1))
        p = Program(root)
        self.programs.append(p)
        p.identify_and_start("Мария Петрова", " 7", "10б")
        p.press(p.box(), "OK")                    # the notice that an argument is asked for
        p.no_box()
        p.wait_text("Text_Dru(1)", "№1/1/20")
        p.select("Otgowor_E(1)")
        p.take_keyboard()
        p.tab_to("Text_otg(7)")
        p.key("ctrl+a")
        typed = "Because the truth table of f shows it"
        p.type(typed)
        p.wait_text("Text_otg(7)", typed)
        # No waiting for the journal: the kill comes as soon as the field holds the text.
        p.process.send_signal(signal.SIGKILL)
        p.wait_exit()
        recovered = tool("recover", root)
        self.assertEqual(recovered.returncode, 0, recovered.stderr)
        lines = (root / "TEST" / "BULEVI03.CSV").read_bytes().decode("cp1251").split("\r\n")
        argument = lines[3].strip('"')
        self.assertIn(argument, (typed, typed[:-1]), "at most the keystroke in flight is lost")

    def test_a_journal_of_another_test_is_refused(self):
        root = self.kill_after(2)
        journal = root / "TEST" / "BULEVI.JNL"
        data = bytearray(journal.read_bytes())
        at = data.index(b"BULEVI")
        data[at:at + 6] = b"OTHERS"          # a frame of another test, its checksum made to match
        import zlib
        length = int.from_bytes(data[0:4], "little")
        data[4:8] = zlib.crc32(bytes(data[8:8 + length])).to_bytes(4, "little")
        journal.write_bytes(bytes(data))
        for command in ("recover", "resume"):
            result = tool(command, root)
            self.assertEqual(result.returncode, 1)
            self.assertIn("another test or another version", result.stderr)
            self.assertIn("BULEVI.JNL", result.stderr)
        self.assertEqual((root / "TEST" / "BULEVI.0AS").read_bytes(), b"")

    def test_sigterm_keeps_the_run_for_recovery(self):
        root = self.drive()
        p = self.start(root)
        STEPS[0](p)
        STEPS[1](p)
        settled(root / "TEST" / "BULEVI.JNL")
        p.process.send_signal(signal.SIGTERM)
        self.assertEqual(p.wait_exit(), 0)
        self.assertEqual((root / "TEST" / "BULEVI.0AS").read_bytes(), b"")
        self.assertEqual(tool("recover", root).returncode, 0)
        lines = (root / "TEST" / "BULEVI03.CSV").read_bytes().decode("cp1251").split("\r\n")
        self.assertTrue(lines[2].startswith("BULEVI,10б, 7,Мария Петрова, 1,1000  , 1_1000  "), lines[2])


class LoopDisk:
    """A small ext4 disk image of its own, loop-mounted: a real disk that
    fills up. Only where this process may mount."""

    def __init__(self, where, megabytes=4):
        self.where = pathlib.Path(where)
        self.image = self.where.with_suffix(".img")
        self.mounted = False
        if os.geteuid() != 0:
            return
        self.where.mkdir(parents=True, exist_ok=True)
        with open(self.image, "wb") as f:
            f.truncate(megabytes * 1024 * 1024)
        made = subprocess.run(["mkfs.ext4", "-q", "-F", str(self.image)], capture_output=True)
        mounted = made.returncode == 0 and subprocess.run(
            ["mount", "-o", "loop", str(self.image), str(self.where)], capture_output=True).returncode == 0
        self.mounted = mounted

    def fill(self):
        """Takes every free byte: large writes first, then ever smaller ones
        into what is left."""
        with open(self.where / "filler", "wb", buffering=0) as f:
            for size in (65536, 4096, 512, 1):
                block = b"\0" * size
                try:
                    while f.write(block) == size:
                        pass
                except OSError:
                    pass
        os.sync()

    def free(self):
        (self.where / "filler").unlink()
        os.sync()

    def close(self):
        if self.mounted:
            subprocess.run(["umount", "-l", str(self.where)], capture_output=True)
        if self.image.exists():
            self.image.unlink()


class FullDisk(unittest.TestCase):
    """The disk fills up during the run: the room set aside at the start
    takes the results; where it cannot, nothing is lost either."""

    def setUp(self):
        self._dir = scratch_dir("fulldisk-")
        self.disk = LoopDisk(pathlib.Path(self._dir.name) / "drive")
        if not self.disk.mounted:
            self._dir.cleanup()
            self.skipTest("a loop disk cannot be mounted here")
        self.root = self.disk.where
        self.programs = []

    def tearDown(self):
        for program in self.programs:
            program.__exit__(None, None, None)
        self.disk.close()
        self._dir.cleanup()

    def run_to_exit(self, settings, argument=None):
        build_config(self.root / "TEST" / "BULEVI.CFG", settings)
        p = Program(self.root)
        self.programs.append(p)
        p.identify_and_start("Мария Петрова", " 7", "10б")
        if argument is not None:
            p.press(p.box(), "OK")            # the notice that an argument is asked for
            p.no_box()
        p.wait_text("Text_Dru(1)", "№1/1/20")
        self.disk.fill()
        p.select("Otgowor_E(1)")
        if argument is not None:
            p.set_text("Text_otg(7)", argument)
        p.next()
        if argument is not None:
            p.press(p.box(), "OK")
            p.no_box()
        p.wait_text("Text_Dru(1)", "№2/2/20")
        p.select("Otgowor_E(2)")
        p.menu("Изход")
        p.press(p.box(), "Да")
        return p

    def test_the_room_set_aside_takes_the_results_on_a_full_disk(self):
        p = self.run_to_exit(SETTINGS)
        self.assertEqual(p.wait_exit(), 0)
        lines = (self.root / "TEST" / "BULEVI03.CSV").read_bytes().decode("cp1251").split("\r\n")
        self.assertEqual(len(lines), 1 + 1 + 20 + 1, "header, summary, 20 questions, the last line break")
        self.assertFalse((self.root / "TEST" / "BULEVI.JNL").exists())
        self.assertFalse((self.root / "TEST" / "BULEVI.0AS").exists())

    def test_results_that_do_not_fit_are_kept_for_recovery(self):
        long_argument = "Защото " * 2800            # far more than the room set aside, within the limit
        p = self.run_to_exit(dict(SETTINGS, arguments_required=1), long_argument)
        box = p.box(unlike="Желаете ли изход от теста?")
        text = p.box_text(box)
        self.assertIn("BULEVI03.CSV", text)
        self.assertIn("kvarelon-results recover", text)
        p.press(box, "OK")
        p.wait_exit()
        test = self.root / "TEST"
        self.assertEqual((test / "BULEVI.0AS").read_bytes(), b"", "a broken-off run's lock, not a lock-out")
        self.assertIn("Interrupted", tool("status", self.root).stdout)
        self.disk.free()
        recovered = tool("recover", self.root)
        self.assertEqual(recovered.returncode, 0, recovered.stderr)
        lines = (test / "BULEVI03.CSV").read_bytes().decode("cp1251").split("\r\n")
        self.assertEqual(lines[0].split(",")[4], MARKER)
        self.assertTrue(lines[2].startswith("BULEVI,10б, 7,Мария Петрова, 1,1000  , 1_1000  "), lines[2])
        self.assertTrue(lines[3].startswith('"Защото Защото'), lines[3][:40])


if __name__ == "__main__":
    unittest.main()
