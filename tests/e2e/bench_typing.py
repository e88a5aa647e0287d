"""Typing on a slow disk, measured on the real program (not a test: it prints
figures). The program runs with the answers journal's syncs slowed by the
write shim, as on a worn USB stick or a network home folder; xdotool types a
written argument at a fast typist's pace; the time until the field holds the
whole text is measured, then the program is killed at once and the teacher's
tool recovers the run, to count the keystrokes the stop lost.

Run through tools/bench-typing.sh."""
import os
import pathlib
import signal
import subprocess
import sys
import time

from desktop import Program, build_config, scratch_dir, wait_for

RESULTS_TOOL = os.environ["KVARELON_RESULTS_TOOL"]
SHIM = os.environ["KVARELON_PAUSE_SHIM"]
SETTINGS = {"identification_required": 0, "single_choice": 1, "help_menu": 0, "teaching_mode": 0,
            "hint_button": 0, "evaluation": 0, "mark_answers": 0, "results_file": 1,
            "results_file_number": 3, "arguments_required": 1}
TEXT = "The truth table shows it: f=1"  # 29 keystrokes


def one_run(slow_ms, rounds):
    scratch = scratch_dir("bench-typing-")
    root = pathlib.Path(scratch.name)
    build_config(root / "TEST" / "BULEVI.CFG", SETTINGS)
    env = {"LD_PRELOAD": SHIM, "KV_SLOW_SYNC_SUFFIX": ".JNL", "KV_SLOW_MS": str(slow_ms)}
    p = Program(root, env=env)
    try:
        p.identify_and_start("Мария Петрова", " 7", "10б")
        p.press(p.box(), "OK")
        p.no_box()
        p.wait_text("Text_Dru(1)", "№1/1/20")
        p.select("Otgowor_E(1)")
        p.take_keyboard()
        p.tab_to("Text_otg(7)")
        field = p.find("Text_otg(7)")
        times = []
        for k in range(rounds):
            p.key("ctrl+a")
            text = f"{k}{TEXT[1:]}"
            started = time.monotonic()
            p.type(text)
            typed = time.monotonic() - started
            wait_for(lambda: field.queryText().getText(0, -1) == text, "the text in the field", timeout=60)
            times.append((typed, time.monotonic() - started))
        p.process.send_signal(signal.SIGKILL)
        p.wait_exit()
        subprocess.run([RESULTS_TOOL, "recover", "--drive-root", str(root)], check=True, capture_output=True)
        lines = (root / "TEST" / "BULEVI03.CSV").read_bytes().decode("cp1251").split("\r\n")
        kept = lines[3].strip('"')
        lost = len(text) - len(kept) if text.startswith(kept) else None
        return times, lost
    finally:
        p.__exit__(None, None, None)
        scratch.cleanup()


def main():
    rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 3
    print(f"{len(TEXT)} keystrokes typed 30 ms apart, {rounds} rounds; then a kill and recover")
    print("sync delay | xdotool typing | until the field holds it (worst) | keystrokes lost to the kill")
    for slow in (0, 300):
        times, lost = one_run(slow, rounds)
        typing = max(t for t, _ in times)
        held = max(h for _, h in times)
        print(f"{slow:7d} ms | {typing:11.2f} s | {held:28.2f} s | {lost if lost is not None else 'text differs'}")


if __name__ == "__main__":
    main()
