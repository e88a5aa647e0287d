"""The guards at start-up, across real processes: the restart lock, the repeat
cooldown, the medium check and the configuration checks."""
import os
import pathlib
import tempfile
import time
import unittest

from desktop import Program, build_config, scratch_dir, wait_for

LOCK_IN_USE = ("Opitwate se neregllamentirano da\n"
               "startirate powtorno syshiq test!\n"
               "Опитвате се нерегламентирано да \n"
               "стартирате повторно същия тест!!")
QUIT_QUESTION = "Желаете ли изход от теста?"
TOO_OFTEN = ("Прекалено честото повтаряне на един и същ материал\n"
             "не довежда до разбиране на материята, а до наизустяване му!")
MEDIUM_WARNING = "Програмата работи коректно, само ако е инсталирана на твърд диск!"

# Identity is optional here: these tests are about the guards, not about the identity check.
PLAIN = {"identification_required": 0, "go_back": 1, "skipping": 1, "single_choice": 1}


class DriveCase(unittest.TestCase):
    def setUp(self):
        self._dir = scratch_dir("guards-")
        self.root = pathlib.Path(self._dir.name)
        self.test_dir = self.root / "TEST"
        self.lock = self.test_dir / "BULEVI.0AS"
        self.programs = []

    def tearDown(self):
        for program in self.programs:
            program.__exit__(None, None, None)
        self._dir.cleanup()

    def start(self, root=None):
        program = Program(root or self.root)
        self.programs.append(program)
        return program

    def refused_with(self, expected_text, root=None):
        """Starts the program, expects one fatal box with this text, closes it."""
        program = self.start(root)
        box = program.box()
        text = program.box_text(box)
        program.press(box, "OK")
        self.assertEqual(program.wait_exit(), 0)
        self.assertEqual(text, expected_text)
        return program

    def lock_bytes(self):
        return self.lock.read_bytes()


class RestartLock(DriveCase):
    def setUp(self):
        super().setUp()
        build_config(self.test_dir / "BULEVI.CFG", PLAIN)

    def test_second_start_is_refused_and_the_first_run_goes_on_until_exit_yes(self):
        first = self.start()
        first.main_window()
        self.assertEqual(self.lock_bytes(), b"")
        first.identify_and_start("Иван Петров", " 3", "10а")
        first.wait_text("Text_Dru(1)", "№1/1/20")

        self.refused_with(LOCK_IN_USE)
        self.assertTrue(first.running())
        self.assertEqual(self.lock_bytes(), b"")
        self.assertEqual(first.position(), "№1/1/20")

        # "No" keeps the run going, with its lock.
        self.assertEqual(first.exit("Не"), QUIT_QUESTION)
        first.no_box()
        first.select("Otgowor_E(2)")
        first.next("№2/2/20")
        self.assertTrue(first.running())
        self.assertEqual(self.lock_bytes(), b"")

        self.assertEqual(first.exit("Да"), QUIT_QUESTION)
        self.assertEqual(first.wait_exit(), 0)
        self.assertFalse(self.lock.exists())
        self.assertEqual(sorted(p.name for p in self.test_dir.iterdir()), ["BULEVI.CFG"])

    def test_exit_before_the_run_starts_removes_the_lock(self):
        program = self.start()
        program.main_window()
        self.assertEqual(program.exit("Да"), QUIT_QUESTION)
        self.assertEqual(program.wait_exit(), 0)
        self.assertFalse(self.lock.exists())

    def test_a_killed_program_leaves_an_empty_lock_that_refuses_every_later_start(self):
        program = self.start()
        program.main_window()
        program.kill()
        self.assertEqual(self.lock_bytes(), b"")
        for _ in range(2):
            self.refused_with(LOCK_IN_USE)
            self.assertEqual(self.lock_bytes(), b"")

    def test_the_end_at_the_compulsory_count_leaves_a_stale_lock_the_next_start_replaces(self):
        build_config(self.test_dir / "BULEVI.CFG",
                     dict(PLAIN, go_back=0, end_at_compulsory=1, compulsory_questions=5))
        program = self.start()
        program.identify_and_start("Иван Петров", " 3", "10а")
        for k in range(1, 6):
            program.wait_text("Text_Dru(1)", f"№{k}/{k}/20")
            program.select("Otgowor_E(1)")
            program.next()
        self.assertEqual(program.wait_exit(), 0)
        self.assertEqual(self.lock_bytes(), b" \r\n")

        again = self.start()
        again.main_window()
        wait_for(lambda: self.lock.stat().st_size == 0, "a fresh empty lock")
        self.assertTrue(again.running())
        self.assertEqual(again.top_boxes(), [])


class RepeatCooldown(DriveCase):
    def test_a_results_file_younger_than_forty_minutes_refuses_the_start(self):
        build_config(self.test_dir / "BULEVI.CFG",
                     dict(PLAIN, results_file=1, results_file_number=1, repeat_cooldown=1))
        results = self.test_dir / "BULEVI01.CSV"
        results.write_bytes(b"earlier run\r\n")
        for minutes, refused in ((39, True), (41, False)):
            with self.subTest(minutes=minutes):
                stamp = time.time() - minutes * 60
                os.utime(results, (stamp, stamp))
                if refused:
                    self.refused_with(TOO_OFTEN)
                    self.assertFalse(self.lock.exists())
                else:
                    program = self.start()
                    program.main_window()
                    self.assertEqual(self.lock_bytes(), b"")
                    # Only a new run replaces the earlier results.
                    self.assertEqual(results.read_bytes(), b"earlier run\r\n")
                    program.kill()

    def test_without_results_there_is_no_cooldown(self):
        build_config(self.test_dir / "BULEVI.CFG",
                     dict(PLAIN, results_file=0, results_file_number=1, repeat_cooldown=1))
        (self.test_dir / "BULEVI01.CSV").write_bytes(b"earlier run\r\n")
        program = self.start()
        program.main_window()
        self.assertEqual(program.top_boxes(), [])


    def test_leaving_before_the_start_keeps_the_last_students_results(self):
        build_config(self.test_dir / "BULEVI.CFG",
                     dict(PLAIN, results_file=1, results_file_number=1, repeat_cooldown=1))
        results = self.test_dir / "BULEVI01.CSV"
        for earlier in (None, b"the last student's run\r\n"):
            with self.subTest(earlier=earlier):
                if earlier is None:
                    results.unlink(missing_ok=True)
                else:
                    results.write_bytes(earlier)
                    stamp = time.time() - 3 * 3600
                    os.utime(results, (stamp, stamp))
                program = self.start()
                program.main_window()
                program.set_text("Text_Dru(0)", "Само погледнах")
                self.assertEqual(program.exit("Да"), QUIT_QUESTION)
                self.assertEqual(program.wait_exit(), 0)
                if earlier is None:
                    self.assertFalse(results.exists())
                else:
                    self.assertEqual(results.read_bytes(), earlier)
                self.assertEqual(sorted(p.name for p in self.test_dir.iterdir()),
                                 ["BULEVI.CFG"] + (["BULEVI01.CSV"] if earlier else []))
                # The next student is not kept waiting by a run that never was.
                after = self.start()
                after.main_window()
                self.assertEqual(after.top_boxes(), [])
                after.exit("Да")
                after.wait_exit()


class SlowDisk(DriveCase):
    """Two starts at once on a disk whose opens of the lock take their time."""

    def test_two_starts_at_once_run_one_test(self):
        build_config(self.test_dir / "BULEVI.CFG", PLAIN)
        env = {"LD_PRELOAD": os.environ["KVARELON_PAUSE_SHIM"], "KV_SLOW_OPEN_SUFFIX": ".0AS",
               "KV_SLOW_MS": "700"}
        first = Program(self.root, env=env)
        second = Program(self.root, env=env)
        self.programs += [first, second]
        # One of them says a run is in progress and ends; the other runs.
        refused = wait_for(lambda: next((p for p in (first, second) if p.top_boxes()), None),
                           "the box of a run in progress", timeout=30)
        running = second if refused is first else first
        box = refused.box()
        self.assertEqual(refused.box_text(box), LOCK_IN_USE)
        refused.press(box, "OK")
        self.assertEqual(refused.wait_exit(), 0)
        running.main_window()
        self.assertEqual(running.top_boxes(), [])
        self.assertEqual(self.lock_bytes(), b"")
        running.identify_and_start("Иван Петров", " 3", "10а")
        running.wait_text("Text_Dru(1)", "№1/1/20")
        self.assertTrue(running.running())


class Configuration(DriveCase):
    def test_missing_configuration(self):
        self.test_dir.mkdir()
        self.refused_with("1\n"
                          "Липсва конфигурационният файл  \\TEST\\BULEVI.CFG\n"
                          "Моля, копирайте изпълнимия и конфигурационния файл\n"
                          "в основната директория C:\\TEST \n"
                          f"(на този компютър: {self.test_dir})")
        self.assertEqual(list(self.test_dir.iterdir()), [])

    def test_an_oversized_configuration_is_no_configuration(self):
        # A good configuration grown to just under 50 MiB of whole records:
        # only its size is wrong, and the program neither reads it all nor
        # takes it for a configuration.
        config = self.test_dir / "BULEVI.CFG"
        build_config(config, PLAIN)
        with open(config, "r+b") as f:
            f.truncate(1092266 * 48)
        self.refused_with("1\n"
                          "Липсва конфигурационният файл  \\TEST\\BULEVI.CFG\n"
                          "Моля, копирайте изпълнимия и конфигурационния файл\n"
                          "в основната директория C:\\TEST \n"
                          f"(на този компютър: {self.test_dir})")
        self.assertFalse(self.lock.exists())

    def test_configuration_of_another_test(self):
        build_config(self.test_dir / "BULEVI.CFG", PLAIN, identifier="BIO2")
        self.refused_with("54\n"
                          "Моля, възстановете оригиналния конфигурационен файл\n"
                          "BULEVI.CFG и едва след това стартирайте теста")
        self.assertFalse(self.lock.exists())

    def test_required_identity_once_complete_starts_the_run(self):
        build_config(self.test_dir / "BULEVI.CFG", dict(PLAIN, identification_required=1))
        program = self.start()
        program.main_window()
        program.set_text("Text_Dru(0)", "Иван Петров")
        program.set_text("klas(1)", "10а")
        program.click("cmdTest(0)")  # the number is missing
        box = program.box()
        self.assertEqual(program.box_text(box), "Липсват пълни данни за име, клас и номер!")
        program.press(box, "OK")
        program.no_box()
        program.set_text("klas(0)", " 3")
        program.click("cmdTest(0)")
        program.wait_text("Text_Dru(1)", "№1/1/20")


class RamDisk(unittest.TestCase):
    """A drive that is not a fixed disk: warned about, no lock, no results."""

    def setUp(self):
        if not os.path.isdir("/dev/shm"):
            self.skipTest("no /dev/shm")
        self._dir = tempfile.TemporaryDirectory(prefix="kvarelon-ram-", dir="/dev/shm")
        self.root = pathlib.Path(self._dir.name)
        self.test_dir = self.root / "TEST"
        build_config(self.test_dir / "BULEVI.CFG", dict(PLAIN, results_file=1, results_file_number=1))
        self.programs = []

    def tearDown(self):
        for program in self.programs:
            program.__exit__(None, None, None)
        self._dir.cleanup()

    def start(self):
        program = Program(self.root)
        self.programs.append(program)
        box = program.box()
        self.assertEqual(program.box_text(box), MEDIUM_WARNING)
        program.press(box, "OK")
        return program

    def test_warning_then_a_run_that_writes_nothing(self):
        program = self.start()
        program.main_window()
        program.identify_and_start("Иван Петров", " 3", "10а")
        program.wait_text("Text_Dru(1)", "№1/1/20")
        program.select("Otgowor_E(1)")
        program.next("№2/2/20")
        self.assertEqual(program.exit("Да"), QUIT_QUESTION)
        self.assertEqual(program.wait_exit(), 0)
        self.assertEqual(sorted(p.name for p in self.test_dir.iterdir()), ["BULEVI.CFG"])

    def test_an_empty_lock_still_refuses_the_start(self):
        (self.test_dir / "BULEVI.0AS").write_bytes(b"")
        program = self.start()
        box = program.box(unlike=MEDIUM_WARNING)
        self.assertEqual(program.box_text(box), LOCK_IN_USE)
        program.press(box, "OK")
        self.assertEqual(program.wait_exit(), 0)
        self.assertEqual((self.test_dir / "BULEVI.0AS").read_bytes(), b"")


if __name__ == "__main__":
    unittest.main()
