"""Whole test runs through the accessibility tree, and the results files they
leave, compared byte for byte with files written out here by hand."""
import datetime
import os
import pathlib
import re
import shutil
import subprocess
import sys
import time
import unittest

from desktop import Program, build_config, scratch_dir

# The first four characters of each key of the reference test, questions 1..20.
KEYS = ["1000", "0010", "0010", "0010", "0100", "0010", "0100", "0010", "1000", "0010",
        "1000", "0101", "0100", "0001", "0001", "0001", "0010", "1000", "0100", "0010"]
ARGUMENT_NOTICE = ("Нужно е да аргументирате отговора си като напишете\n"
                   "в текстовото поле кратък текст за обяснение.\n"
                   "Липсата на доводи ще намали оценката Ви!")
RESULTS_TOOL = os.environ.get("KVARELON_RESULTS_TOOL", "kvarelon-results")
BASE = {"identification_required": 0, "single_choice": 1, "help_menu": 0, "teaching_mode": 0,
        "hint_button": 0, "evaluation": 0, "mark_answers": 0}


def question_line(sep, who, q, given="0000", validity=0, changes=0):
    """One question line. The seconds come from the real clock: they are
    written here as " 0" and checked apart (see assert_results)."""
    key = KEYS[q - 1]
    number = lambda n: f" {n}" if n >= 0 else str(n)
    return sep.join([*who, number(q), given + "  ", number(validity) + "_" + key + "  ",
                     " 1", " 0", number(changes), "_00000"])


def summary_line(sep, percent, grade):
    return sep.join(["% успеваемост: ", f" {percent}%", "Словесна оценка ", grade, " Въпрос ",
                     " Отговор ", " Валидност ", "Тежест ", " Секунди ", "Опити", " указания"])



def csv_argument(text):
    """A written argument as the comma-separated file keeps it: one quoted cell
    (inner quotes doubled, line breaks inside), never read as a formula."""
    cell = text.replace("\n", "\r\n")
    if cell[:1] in ("=", "+", "-", "@", "\t", "\r"):
        cell = "'" + cell
    return '"' + cell.replace('"', '""') + '"'

class ResultsCase(unittest.TestCase):
    maxDiff = None
    def setUp(self):
        self._dir = scratch_dir("results-")
        self.root = pathlib.Path(self._dir.name)
        self.test_dir = self.root / "TEST"
        self.programs = []

    def tearDown(self):
        for program in self.programs:
            program.__exit__(None, None, None)
        self._dir.cleanup()

    def start(self, name, number, klass):
        program = Program(self.root)
        self.programs.append(program)
        self.run_began = datetime.datetime.now().replace(microsecond=0)
        program.identify_and_start(name, number, klass)
        return program

    def assert_results(self, path, sep, body_lines, permutation="1234"):
        """The header by pattern for its date and time, everything else exactly."""
        data = path.read_bytes()
        header, crlf, rest = data.partition(b"\r\n")
        self.assertEqual(crlf, b"\r\n")
        header_pattern = sep.join(["Име на теста", "клас", "№ в клас", "Име презиме фамилия", "",
                                   " Дата ", r"(\d\d-\d\d-\d{4})", " Час ", r"(\d\d:\d\d:\d\d)",
                                   " Вид пермутация ", re.escape(permutation), " Допълнителни "])
        match = re.fullmatch(header_pattern, header.decode("cp1251"))
        self.assertIsNotNone(match, header.decode("cp1251"))
        stamp = datetime.datetime.strptime(" ".join(match.groups()[:2]), "%m-%d-%Y %H:%M:%S")
        self.assertLessEqual(self.run_began - datetime.timedelta(seconds=1), stamp)
        self.assertLessEqual(stamp, datetime.datetime.now())
        expected = "".join(line + "\r\n" for line in body_lines).encode("cp1251")
        rest = self.mask_seconds(rest, sep)
        self.assertEqual(rest.decode("cp1251").splitlines(), expected.decode("cp1251").splitlines())
        self.assertEqual(rest, expected)
        self.assert_report_reads(path)

    def assert_report_reads(self, path):
        """The teacher's class report reads the file the program wrote as one
        student's whole run."""
        folder = self.root / "class"
        folder.mkdir(exist_ok=True)
        shutil.copy(path, folder)
        env = dict(os.environ, LANG="C", LC_ALL="C", LANGUAGE="")
        done = subprocess.run([RESULTS_TOOL, "report", str(folder), "-o", ""], capture_output=True, text=True,
                              env=env, timeout=60)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertIn("Files found: 1; in the report: 1 student of 1 test; left out: 0.", done.stdout)
        shutil.rmtree(folder)

    def mask_seconds(self, body, sep):
        """The seconds column of the question lines, checked against the run's
        length and then written as " 0", so that the rest compares byte for byte."""
        run_seconds = (datetime.datetime.now() - self.run_began).total_seconds() + 1
        lines = body.decode("cp1251").split("\r\n")
        total = 0
        for n, line in enumerate(lines):
            fields = line.split(sep)
            if len(fields) == 11 and fields[0] == "BULEVI" and re.fullmatch(r" \d+", fields[4]):
                self.assertRegex(fields[8], r"^ \d+$", line)
                total += int(fields[8])
                fields[8] = " 0"
                lines[n] = sep.join(fields)
        self.assertLessEqual(total, run_seconds)
        return "\r\n".join(lines).encode("cp1251")


class FixedOrderRuns(ResultsCase):
    def test_right_wrong_and_unanswered_then_exit(self):
        build_config(self.test_dir / "BULEVI.CFG",
                     dict(BASE, go_back=1, skipping=1, compulsory_questions=5,
                          results_file=1, results_file_number=3))
        p = self.start("Мария Петрова", " 7", "10б")
        p.wait_text("Text_Dru(1)", "№1/1/20")
        p.select("Otgowor_E(1)")            # right
        p.next("№2/2/20")
        p.select("Otgowor_E(2)")
        p.select("Otgowor_E(1)")            # wrong, after a change of mind
        p.next("№3/3/20")
        p.next("№4/4/20")                   # question 3 left unanswered
        p.back("№3/4/20")
        p.back("№2/4/20")                   # showing 2 again selects its answer: one more event
        self.assertTrue(p.checked("Otgowor_E(1)"))
        p.exit("Да")
        self.assertEqual(p.wait_exit(), 0)

        who = ["BULEVI", "10б", " 7", "Мария Петрова"]
        lines = [summary_line(",", 20, "Слаб (2.00)"),   # 1 of the 5 compulsory questions
                 question_line(",", who, 1, "1000", 1, 1),
                 question_line(",", who, 2, "1000", -1, 3),
                 question_line(",", who, 3),
                 *(question_line(",", who, q) for q in range(4, 21))]
        self.assert_results(self.test_dir / "BULEVI03.CSV", ",", lines)
        self.assertEqual(sorted(f.name for f in self.test_dir.iterdir()), ["BULEVI.CFG", "BULEVI03.CSV"])

    def test_whole_run_of_twenty_questions_to_the_compulsory_end_in_text_form(self):
        build_config(self.test_dir / "BULEVI.CFG",
                     dict(BASE, go_back=0, skipping=0, end_at_compulsory=1, compulsory_questions=20,
                          results_file=3, results_file_number=0))
        began = time.monotonic()
        p = self.start("Георги Димитров", "12", "11в")
        choices = {q: [KEYS[q - 1].index("1") + 1] for q in range(1, 21)}
        choices[3] = [1, 3]                   # a change of mind that ends on the right answer
        choices[7] = [1]                      # wrong
        for q in range(1, 21):
            p.wait_text("Text_Dru(1)", f"№{q}/{q}/20")
            if q == 12:                       # two right answers: check boxes
                p.select("Otgowor_M(2)")
                p.select("Otgowor_M(4)")
            else:
                for i in choices[q]:
                    p.select(f"Otgowor_E({i})")
            p.next()
        self.assertEqual(p.wait_exit(), 0)
        elapsed = time.monotonic() - began
        print(f"\nwhole run of 20 questions, program start to exit: {elapsed:.1f} s", file=sys.stderr)

        who = ["BULEVI", "11в", "12", "Георги Димитров"]
        lines = [summary_line("\t", 95, "Отличен (6.00)")]
        for q in range(1, 21):
            if q == 7:
                lines.append(question_line("\t", who, 7, "1000", -1, 1))
            else:
                lines.append(question_line("\t", who, q, KEYS[q - 1], 1, 2 if q in (3, 12) else 1))
        self.assert_results(self.test_dir / "BULEVI00.TXT", "\t", lines)
        self.assertEqual((self.test_dir / "BULEVI.0AS").read_bytes(), b" \r\n")

    def test_each_written_argument_is_one_safe_cell(self):
        build_config(self.test_dir / "BULEVI.CFG",
                     dict(BASE, go_back=0, skipping=0, end_at_compulsory=1, compulsory_questions=5,
                          arguments_required=1, results_file=1, results_file_number=7))
        arguments = {1: "Има 2^(2^2) = 16 функции, а не 8, 4 или 2",
                     2: 'По закона на Де Морган: "¬(A ^ B)" е \'¬A v ¬B\'',
                     3: "Първи ред\nвтори ред,\n\nи трети",
                     4: "=1+1"}               # question 5 keeps the text it was shown with
        answers = {1: 1, 2: 3, 3: 1, 4: 3, 5: 2}
        p = self.start("Петров, Иван", "12", "11,в")
        for q in range(1, 6):
            box = p.box()
            self.assertEqual(p.box_text(box), ARGUMENT_NOTICE)
            p.press(box, "OK")
            p.no_box()
            p.wait_text("Text_Dru(1)", f"№{q}/{q}/20")
            self.assertEqual(p.text("Text_otg(7)"), "?")
            p.select(f"Otgowor_E({answers[q]})")
            if q in arguments:
                p.set_text("Text_otg(7)", arguments[q])
            p.next()
        self.assertEqual(p.wait_exit(), 0)

        who = ["BULEVI", "11 в", "12", "Петров  Иван"]
        lines = [summary_line(",", 80, "Много добър (5.00)")]
        for q in range(1, 21):
            if q in answers:
                given = "1000" if q == 3 else KEYS[q - 1]
                lines.append(question_line(",", who, q, given, -1 if q == 3 else 1, 1))
            else:
                lines.append(question_line(",", who, q))
            lines.append(csv_argument(arguments.get(q, "?")))
        self.assert_results(self.test_dir / "BULEVI07.CSV", ",", lines)

    def test_a_second_run_replaces_the_first_runs_file(self):
        build_config(self.test_dir / "BULEVI.CFG",
                     dict(BASE, go_back=1, skipping=1, compulsory_questions=5,
                          results_file=2, results_file_number=12))
        results = self.test_dir / "BULEVI012.CSV"
        first = self.start("Първи Ученик", " 1", " 9а")
        first.wait_text("Text_Dru(1)", "№1/1/20")
        first.select("Otgowor_E(1)")
        first.next("№2/2/20")
        first.exit("Да")
        self.assertEqual(first.wait_exit(), 0)
        self.assertIn("Първи Ученик".encode("cp1251"), results.read_bytes())
        self.assertFalse((self.test_dir / "BULEVI.0AS").exists())

        second = self.start("Втори Ученик", " 2", " 9б")
        second.wait_text("Text_Dru(1)", "№1/1/20")
        second.select("Otgowor_E(2)")
        second.next("№2/2/20")
        second.select("Otgowor_E(3)")
        second.next("№3/3/20")
        # The question on screen when leaving through the menu is recorded as it stands.
        second.select("Otgowor_E(2)")
        second.exit("Да")
        self.assertEqual(second.wait_exit(), 0)

        who = ["BULEVI", " 9б", " 2", "Втори Ученик"]
        lines = [summary_line(",", 20, "Слаб (2.00)"),
                 question_line(",", who, 1, "0100", -1, 1),
                 question_line(",", who, 2, "0010", 1, 1),
                 question_line(",", who, 3, "0100", -1, 1),
                 *(question_line(",", who, q) for q in range(4, 21))]
        self.assert_results(results, ",", lines)


def reference_questions():
    """Question texts and answers of the reference test, from its source."""
    import tomllib
    source = pathlib.Path(__file__).resolve().parents[2] / "content" / "reference" / "test.toml"
    with open(source, "rb") as f:
        return [(q["text"], q["answers"], q["key"]) for q in tomllib.load(f)["question"]]


class ShuffledRuns(ResultsCase):
    def test_shuffled_run_records_answers_in_content_order(self):
        build_config(self.test_dir / "BULEVI.CFG",
                     dict(BASE, shuffle_questions=1, shuffle_answers=1, go_back=0, skipping=0,
                          end_at_compulsory=1, compulsory_questions=5, answer_numbering=0,
                          results_file=1, results_file_number=5))
        questions = reference_questions()
        p = self.start("Иван Иванов", " 3", "12а")
        shown = {}                             # question -> display position -> content answer
        given = {}                             # question -> content answers chosen
        for position in range(1, 6):
            p.wait_text("Text_Dru(1)", f"№{position}/{position}/20")
            prefix = f" {position}. "
            title = p.text("Text_otg(0)")
            self.assertTrue(title.startswith(prefix), title)
            q = 1 + [text for text, _, _ in questions].index(title[len(prefix):])
            _, answers, key = questions[q - 1]
            on_screen = [p.text(f"Text_otg({i})")[5:] for i in range(1, 5)]   # five blanks of label
            shown[q] = {i: answers.index(text) + 1 for i, text in enumerate(on_screen, start=1)}
            right = [a for a in range(1, 5) if key[a - 1] == "1"]
            if position == 3:                  # one wrong answer
                wrong = next(a for a in range(1, 5) if a not in right)
                chosen = [wrong]
            else:
                chosen = right
            control = "Otgowor_M" if len(right) > 1 else "Otgowor_E"
            for i, a in shown[q].items():
                if a in chosen:
                    p.select(f"{control}({i})")
            given[q] = chosen
            p.next()
        self.assertEqual(p.wait_exit(), 0)

        # Every question used the same permutation: display position i shows answer digit i.
        orders = {tuple(order[i] for i in range(1, 5)) for order in shown.values()}
        self.assertEqual(len(orders), 1)
        permutation = "".join(str(a) for a in orders.pop())

        who = ["BULEVI", "12а", " 3", "Иван Иванов"]
        lines = [summary_line(",", 80, "Много добър (5.00)")]   # 4 of 5 right
        for q in range(1, 21):
            if q in given:
                answer = "".join("1" if a in given[q] else "0" for a in range(1, 5))
                right = answer == KEYS[q - 1]
                lines.append(question_line(",", who, q, answer, 1 if right else -1, len(given[q])))
            else:
                lines.append(question_line(",", who, q))
        self.assert_results(self.test_dir / "BULEVI05.CSV", ",", lines, permutation)


if __name__ == "__main__":
    unittest.main()
