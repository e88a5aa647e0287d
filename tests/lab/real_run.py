"""A student's real run on one workstation of the lab test.

  real_run.py config CFG
      writes the exam's configuration (no identification: the run starts by
      a key) with the teacher's tool, as the end-to-end tests make one.
  real_run.py run DRIVE-ROOT READY-FILE
      under desktop-session.sh: starts the program on that drive, starts the
      test with Enter and answers questions 1 and 2 (answers 2 and 3) with the
      arrow keys and Space through the X server, then writes the program's
      process id to READY-FILE and waits. The lab test kills the program
      (SIGKILL, a run broken off); exit 0 only when that is how it ended.
"""
import pathlib
import sys

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "e2e"))
from desktop import Program, build_config, wait_for  # noqa: E402

ANSWERS = {1: 2, 2: 3}   # question -> the answer chosen


def answer_by_keys(p, q, target):
    """Tab into the answers (at the first one), the arrow key to the chosen
    one, Space; Space on "Напред" goes on to the next question."""
    p.tab_to_role("radio button")
    wait_for(lambda: p.has_focus("Otgowor_E(1)"), f"question {q}: Tab into the answers at the first")
    for _ in range(target - 1):
        p.key("Down")
    wait_for(lambda: p.has_focus(f"Otgowor_E({target})"), f"question {q}: answer {target} focused")
    p.key("space")
    wait_for(lambda: p.checked(f"Otgowor_E({target})"), f"question {q}: answer {target} selected")
    p.tab_to("cmdTest(4)", backwards=True)
    p.key("space")
    p.wait_text("Text_Dru(1)", f"№{q + 1}/{q + 1}/20")


def run(drive, ready):
    with Program(drive) as p:
        p.main_window(timeout=30)
        p.take_keyboard()
        p.tab_to("cmdTest(0)")
        p.key("Return")
        p.wait_text("Text_Dru(1)", "№1/1/20")
        for q, target in ANSWERS.items():
            answer_by_keys(p, q, target)
        pathlib.Path(ready).write_text(f"{p.process.pid}\n")
        status = p.process.wait(timeout=300)
        if status != -9:
            print(f"the program ended with {status}, not by the lab test's SIGKILL", file=sys.stderr)
            print(p.process.stderr.read().decode("utf-8", "replace"), file=sys.stderr)
            return 1
    return 0


def main():
    if sys.argv[1:2] == ["config"] and len(sys.argv) == 3:
        build_config(sys.argv[2], {"identification_required": 0, "single_choice": 1, "help_menu": 0,
                                   "teaching_mode": 0, "hint_button": 0, "evaluation": 0, "mark_answers": 0,
                                   "go_back": 0, "skipping": 0, "results_file": 1,
                                   "results_file_number": 7})
        return 0
    if sys.argv[1:2] == ["run"] and len(sys.argv) == 4:
        return run(sys.argv[2], sys.argv[3])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
