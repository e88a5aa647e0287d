"""Driving the real Kvarelon program through its accessibility tree.

Controls carry their names (Text_otg(0), cmdTest(4), ...) as accessible
names; message boxes are found by their title "Кварелон". Every wait is on a
condition, with a deadline, never a bare sleep.
"""
import os
import signal
import subprocess
import time

import pyatspi

PROGRAM = os.environ.get("KVARELON_PROGRAM", "kvarelon")
CONFIG_TOOL = os.environ.get("KVARELON_CONFIG_TOOL", "kvarelon-config")
TITLE = "Кварелон"


def wait_for(condition, what, timeout=15.0, interval=0.05):
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = condition()
        except Exception:  # the tree changes under our feet while a window opens
            value = None
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(interval)


def walk(acc, depth=0, limit=12):
    if acc is None or depth > limit:
        return
    yield acc
    for i in range(acc.childCount):
        try:
            child = acc.getChildAtIndex(i)
        except Exception:
            continue
        yield from walk(child, depth + 1, limit)


class Program:
    """One running instance of the program."""

    def __init__(self, drive_root, *extra):
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1")
        self.process = subprocess.Popen([PROGRAM, "--drive-root", str(drive_root), *extra], env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)

    # -- the application in the accessibility tree
    def app(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == self.process.pid:
                    return app
            except Exception:
                continue
        return None

    def find(self, name, role=None, timeout=15.0):
        def look():
            for acc in walk(self.app()):
                if acc.name == name and (role is None or acc.getRoleName() == role):
                    return acc
            return None
        return wait_for(look, f"control {name!r}", timeout)

    def main_window(self, timeout=20.0):
        return self.find("cmdTest(0)", "push button", timeout)

    # -- message boxes
    def box(self, timeout=15.0):
        def look():
            app = self.app()
            if app is None:
                return None
            for i in range(app.childCount):
                top = app.getChildAtIndex(i)
                if top is not None and top.name == TITLE and top.getRoleName() in ("dialog", "alert"):
                    return top
            return None
        return wait_for(look, "a message box titled Кварелон", timeout)

    @staticmethod
    def box_text(box):
        texts = [acc.name for acc in walk(box) if acc.getRoleName() == "label" and acc.name]
        return "\n".join(texts)

    @staticmethod
    def press(container, caption):
        for acc in walk(container):
            if acc.getRoleName() == "push button" and acc.name.replace("&", "") == caption:
                acc.queryAction().doAction(0)
                return
        raise AssertionError(f"no button {caption!r}")

    def menu(self, caption):
        def look():
            for acc in walk(self.app()):
                if acc.getRoleName() == "menu item" and acc.name == caption:
                    return acc
            return None
        item = wait_for(look, f"menu item {caption!r}")
        item.queryAction().doAction(0)

    # -- the process
    def wait_exit(self, timeout=15.0):
        return self.process.wait(timeout=timeout)

    def running(self):
        return self.process.poll() is None

    def kill(self):
        if self.running():
            self.process.send_signal(signal.SIGKILL)
            self.process.wait(timeout=10)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.kill()
        for stream in (self.process.stdout, self.process.stderr):
            if stream:
                stream.close()
