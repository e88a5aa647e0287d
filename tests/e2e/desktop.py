"""Driving the real Kvarelon program through its accessibility tree.

Tests name controls by their control names (Text_otg(0), cmdTest(4), ...);
find() turns a control name into what a screen reader user meets there: a
role and the accessible name a student reads (CONTROLS), or, for the answer
buttons and labels, whose names are their changing texts, the n-th control of
that role (ORDERED). Message boxes are found by their title "Кварелон". Every
wait is on a condition, with a deadline, never a bare sleep.
"""
import os
import pathlib
import signal
import subprocess
import tempfile
import time

import pyatspi
from gi.repository import GLib

PROGRAM = os.environ.get("KVARELON_PROGRAM", "kvarelon")
CONFIG_TOOL = os.environ.get("KVARELON_CONFIG_TOOL", "kvarelon-config")
TITLE = "Кварелон"
# Control name -> (role, accessible names it may carry).
CONTROLS = {
    "cmdTest(0)": ("push button", ("Въведи", "Помощ")),
    "cmdTest(1)": ("push button", ("Оцени",)),
    "cmdTest(2)": ("push button", ("Обясни",)),
    "cmdTest(3)": ("push button", ("Назад",)),
    "cmdTest(4)": ("push button", ("Напред",)),
    "cmdTest(5)": ("push button", ("Подсказка",)),
    "Text_otg(0)": ("text", ("Въпрос",)),
    **{f"Text_otg({i})": ("text", (f"Отговор {i}",)) for i in range(1, 7)},
    "Text_otg(7)": ("text", ("Аргумент", "Обяснение", "Помощ", "Указания")),
    "Text_Dru(0)": ("text", ("Име, презиме, фамилия",)),
    "Text_Dru(1)": ("text", ("Номер на въпроса",)),
    "Text_Dru(2)": ("text", ("Процент",)),
    "Text_Dru(3)": ("text", ("Оценка",)),
    "Text_Dru(4)": ("text", ("Указание",)),
    "klas(0)": ("combo box", ("№ в клас",)),
    "klas(1)": ("combo box", ("Клас",)),
    # The picture is an image named by what it shows, whatever that is.
    "Picture_T": ("image", None),
    "HScroll_T": ("scroll bar", ("Картина хоризонтално",)),
    "VScroll_T": ("scroll bar", ("Картина вертикално",)),
}


def named(name, names):
    """Whether an accessible name is one of these, or one of them followed by what
    changes with the run ("Въпрос от общо 20", "Номер на въпроса, текущ, стигнат, общо");
    any name when names is None (the role alone tells the control)."""
    if names is None:
        return True
    return name in names or any(name.startswith(n + " ") or name.startswith(n + ",") for n in names)


# Control family -> the role whose n-th control in the window (tree order, from 1
# for the answers and from 0 for the labels) it is.
ORDERED = {"Otgowor_E": ("radio button", 1), "Otgowor_M": ("check box", 1), "Label1": ("label", 0),
           "Frame": ("frame", 1)}
# Qt's Bulgarian translation names the OK button "Добре".
BUTTON_ALIASES = {"OK": ("OK", "Добре"), "Да": ("Да", "Yes"), "Не": ("Не", "No")}


def wait_for(condition, what, timeout=15.0, interval=0.05):
    deadline = time.monotonic() + timeout
    while True:
        try:
            value = condition()
        except (GLib.Error, LookupError, AttributeError, RuntimeError):
            value = None  # the tree changes under our feet while a window opens or closes
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError(f"timed out waiting for {what}")
        time.sleep(interval)


def walk(acc, depth=0, limit=12):
    if acc is None or depth > limit:
        return
    yield acc
    try:
        role = acc.getRoleName()
    except GLib.Error:
        return
    if role == "list":  # the choices of a combo box: long and never needed by name
        return
    for i in range(acc.childCount):
        try:
            child = acc.getChildAtIndex(i)
        except GLib.Error:
            continue
        yield from walk(child, depth + 1, limit)


def act(acc, index=0):
    """Runs an accessible action. An action that opens a modal box answers only
    when the box is closed; the box is then driven through the tree meanwhile."""
    try:
        acc.queryAction().doAction(index)
    except GLib.Error as error:
        if "reply" not in str(error):
            raise


def scratch_dir(prefix):
    """A temporary folder on the real disk: the build tree, not /tmp."""
    base = pathlib.Path(os.environ.get("KVARELON_E2E_DRIVES", os.getcwd()))
    base.mkdir(parents=True, exist_ok=True)
    return tempfile.TemporaryDirectory(prefix=prefix, dir=base)


def configured_drive(case, prefix, settings):
    """A drive of its own for one test (a program that was stopped leaves its
    restart lock), with the teacher's configuration of settings; removed when
    the test ends. Returns its root."""
    scratch = scratch_dir(prefix)
    case.addCleanup(scratch.cleanup)
    root = pathlib.Path(scratch.name)
    build_config(root / "TEST" / "BULEVI.CFG", settings)
    return root


# The test folder whose key the configurations carry, for a program that
# kvarelon-author built (the compiled-in demo needs none).
KEY_TEST = None


def build_config(path, settings, identifier="BULEVI", grades=None):
    """Writes a configuration file with the teacher's tool."""
    grades = grades if grades is not None else [
        (0, "Слаб (2.00)"), (50, "Среден (3.00)"), (62, "Добър (4.00)"),
        (75, "Много добър (5.00)"), (88, "Отличен (6.00)")]
    lines = [f'identifier = "{identifier}"', 'version = "1.36"', "grades = ["]
    lines += [f'  {{ from = {f}, label = "{label}" }},' for f, label in grades]
    lines += ["]", "[settings]"]
    lines += [f"{key} = {value}" for key, value in settings.items()]
    path = pathlib.Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    source = path.with_name(path.name + ".toml")
    source.write_text("\n".join(lines) + "\n", encoding="utf-8")
    key = ["--test", str(KEY_TEST)] if KEY_TEST else []
    subprocess.run([CONFIG_TOOL, "build", str(source), "-o", str(path), *key], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    source.unlink()


# -- the X server itself: real input, window geometry and the selections
def xdo(*args):
    """Runs xdotool; real key presses and mouse clicks go through the X server."""
    return subprocess.run(["xdotool", *map(str, args)], check=True, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, text=True, timeout=30).stdout


def read_selection(which):
    """The text another program gets from the X selection "primary" or "clipboard";
    "" when nobody holds it or it holds no text."""
    run = subprocess.run(["xclip", "-o", "-selection", which], stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, timeout=15)
    return run.stdout.decode("utf-8", "replace") if run.returncode == 0 else ""


def own_selection(which, text):
    """Another program (xclip) takes the selection with this text."""
    subprocess.run(["xclip", "-i", "-selection", which], input=text.encode("utf-8"), check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=15)
    wait_for(lambda: read_selection(which) == text, f"{which} to hold {text!r}")


def x_geometry(window):
    """Left, top, width, height of a window's client area on the screen, and whether it is viewable."""
    out = subprocess.run(["xwininfo", "-id", str(window)], check=True, stdout=subprocess.PIPE,
                         text=True, timeout=15).stdout
    values = {}
    for line in out.splitlines():
        key, _, value = line.strip().partition(":")
        values[key] = value.strip()
    return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
            int(values["Width"]), int(values["Height"]), values["Map State"] == "IsViewable")


def root_property(name, window="-root"):
    args = ["xprop", window, name] if window == "-root" else ["xprop", "-id", str(window), name]
    out = subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True,
                         timeout=15).stdout
    if "=" not in out:
        return None
    return [int(v) for v in out.split("=", 1)[1].replace(",", " ").split()]


class Program:
    """One running instance of the program."""

    def __init__(self, drive_root, *extra, env=None):
        env = dict(os.environ, QT_LINUX_ACCESSIBILITY_ALWAYS_ON="1", **(env or {}))
        self.started = time.monotonic()
        self.process = subprocess.Popen([PROGRAM, "--drive-root", str(drive_root), *extra], env=env,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self._app = None
        self._index = {}
        self._controls = {}

    # -- the application in the accessibility tree
    def app(self):
        if self._app is not None:
            return self._app
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            app = desktop.getChildAtIndex(i)
            try:
                if app is not None and app.get_process_id() == self.process.pid:
                    self._app = app
                    return app
            except GLib.Error:
                continue
        return None

    def find(self, name, role=None, timeout=15.0):
        """A control by its control name, as a screen reader meets it; any other name
        (a menu item, a box) is looked up as an accessible name."""
        family, _, index = name.partition("(")
        if name in CONTROLS or (family in ORDERED and index[:-1].isdigit()):
            return wait_for(lambda: self._control(name, role), f"control {name!r}", timeout)

        def look():
            acc = self._index.get(name)
            if acc is not None and (role is None or acc.getRoleName() == role):
                return acc
            for acc in walk(self.app()):
                if acc.name:
                    self._index.setdefault(acc.name, acc)
            acc = self._index.get(name)
            if acc is not None and (role is None or acc.getRoleName() == role):
                return acc
            return None
        return wait_for(look, f"control {name!r}", timeout)

    def main_frame(self):
        """The main window's frame: the top-level window that is not a message box."""
        app = self.app()
        for i in range(app.childCount if app is not None else 0):
            top = app.getChildAtIndex(i)
            if top is not None and top.getRoleName() == "frame" and top.name != TITLE:
                return top
        return None

    def _control(self, name, role):
        acc = self._controls.get(name)
        if acc is not None:
            return acc
        family, _, index = name.partition("(")
        frame = self.main_frame()
        if frame is None:
            return None
        if name in CONTROLS:
            wanted_role, names = CONTROLS[name]
            wanted_role = role or wanted_role
            found = next((a for a in walk(frame) if named(a.name, names)
                          and (wanted_role is None or a.getRoleName() == wanted_role)), None)
        else:
            wanted_role, first = ORDERED[family]
            n = int(index[:-1]) - first
            inside = list(walk(frame))[1:]  # the window itself is a frame too
            of_role = [a for a in inside if a.getRoleName() == wanted_role]
            found = of_role[n] if 0 <= n < len(of_role) else None
        if found is not None:
            self._controls[name] = found
        return found

    def main_window(self, timeout=20.0):
        return self.find("cmdTest(0)", "push button", timeout)

    def text(self, name):
        acc = self.find(name)
        if acc.getRoleName() == "label":  # a label is read by its name
            return acc.name
        if acc.getRoleName() == "combo box":  # an editable combo box by its text part
            acc = next(acc.getChildAtIndex(i) for i in range(acc.childCount)
                       if acc.getChildAtIndex(i).getRoleName() == "text")
        return acc.queryText().getText(0, -1)

    def wait_text(self, name, expected, timeout=10.0):
        try:
            wait_for(lambda: self.text(name) == expected, f"{name} to read {expected!r}", timeout)
        except AssertionError as error:
            try:
                now = repr(self.text(name))
            except Exception:  # noqa: BLE001 - the message only
                now = "nothing readable"
            raise AssertionError(f"{error}; it reads {now}") from None

    def set_text(self, name, text):
        """Types into a text box, or into the text part of an editable combo box."""
        acc = self.find(name)
        if acc.getRoleName() == "combo box":
            acc = next(acc.getChildAtIndex(i) for i in range(acc.childCount)
                       if acc.getChildAtIndex(i).getRoleName() == "text")
        acc.queryEditableText().setTextContents(text)
        wait_for(lambda: acc.queryText().getText(0, -1) == text, f"{name} to take the text")

    def showing(self, name):
        """True when the control is on screen. A hidden control is either left out
        of the tree or there without the 'showing' state."""
        wanted_role, names = CONTROLS.get(name, (None, (name,)))
        for acc in walk(self.app()):
            try:
                if (named(acc.name, names) and (wanted_role is None or acc.getRoleName() == wanted_role)
                        and acc.getState().contains(pyatspi.STATE_SHOWING)):
                    return True
            except GLib.Error:
                continue
        return False

    def click(self, name):
        acc = self.find(name)
        wait_for(lambda: acc.getState().contains(pyatspi.STATE_ENABLED), f"{name} enabled")
        act(acc)

    def checked(self, name):
        return self.find(name).getState().contains(pyatspi.STATE_CHECKED)

    def select(self, name, state=True):
        """Selects an option button or ticks/clears a check box, as a screen reader would."""
        self.click(name)
        wait_for(lambda: self.checked(name) == state, f"{name} checked={state}")

    def position(self):
        return self.text("Text_Dru(1)")

    def next(self, expected_position=None):
        self.click("cmdTest(4)")
        if expected_position:
            self.wait_text("Text_Dru(1)", expected_position)

    def back(self, expected_position):
        self.click("cmdTest(3)")
        self.wait_text("Text_Dru(1)", expected_position)

    def identify_and_start(self, name, number, klass):
        self.main_window()
        self.set_text("Text_Dru(0)", name)
        self.set_text("klas(0)", number)
        self.set_text("klas(1)", klass)
        self.click("cmdTest(0)")

    # -- message boxes
    def top_boxes(self):
        app = self.app()
        if app is None:
            return []
        found = []
        for i in range(app.childCount):
            top = app.getChildAtIndex(i)
            if top is not None and top.name == TITLE and top.getRoleName() in ("dialog", "alert"):
                found.append(top)
        return found

    def box(self, timeout=15.0, unlike=None):
        """A message box; with unlike, one whose text differs from it (the box before it may
        still be closing)."""
        def look():
            for box in self.top_boxes():
                if unlike is None or self.box_text(box) != unlike:
                    return box
            return None
        return wait_for(look, "a message box titled Кварелон", timeout)

    def no_box(self, timeout=10.0):
        wait_for(lambda: not self.top_boxes(), "the message box to close", timeout)

    @staticmethod
    def box_text(box):
        texts = [acc.name for acc in walk(box) if acc.getRoleName() == "label" and acc.name]
        return "\n".join(texts)

    @staticmethod
    def press(container, caption):
        captions = BUTTON_ALIASES.get(caption, (caption,))
        for acc in walk(container):
            if acc.getRoleName() == "push button" and acc.name.replace("&", "") in captions:
                act(acc)
                return
        raise AssertionError(f"no button {caption!r}")

    def menu(self, caption):
        def look():
            for acc in walk(self.app()):
                if acc.getRoleName() == "menu item" and acc.name == caption:
                    return acc
            return None
        item = wait_for(look, f"menu item {caption!r}")
        act(item)

    def exit(self, answer):
        """The exit menu and the answer to its question; returns the question's text."""
        self.menu("Изход")
        box = self.box()
        text = self.box_text(box)
        self.press(box, answer)
        return text

    # -- the program's windows on the X server
    def x_windows(self):
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(self.process.pid)],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True).stdout
        return [int(w) for w in out.split()]

    def x_main_window(self, timeout=15.0):
        """The X window of the main window: the program's largest visible window."""
        def look():
            windows = [(x_geometry(w), w) for w in self.x_windows()]
            windows = [(g[2] * g[3], w) for g, w in windows if g[4]]
            return max(windows)[1] if windows else None
        return wait_for(look, "the main window on the X server", timeout)

    # -- the keyboard, through the X server
    def take_keyboard(self):
        """Gives the main window the X input focus, as a click on it or a window manager would."""
        window = self.x_main_window()
        xdo("windowfocus", "--sync", window)
        return window

    def key(self, *keys):
        """Presses keys as a person does (xdotool names: Tab, shift+Tab, space, Return, F10)."""
        xdo("key", "--delay", "30", *keys)

    def type(self, text):
        xdo("type", "--delay", "30", text)

    def has_focus(self, name):
        return self.find(name).getState().contains(pyatspi.STATE_FOCUSED)

    def tab_to(self, name, backwards=False, limit=40):
        """Presses Tab (or Shift+Tab) until the control has the keyboard focus."""
        self._tab_until(lambda: self.has_focus(name), name, backwards, limit)

    def tab_to_role(self, role, backwards=False, limit=40):
        """Presses Tab until a control of this role has the focus (a group of answers)."""
        def there():
            acc = self.focused()
            return acc is not None and acc.getRoleName() == role
        self._tab_until(there, f"a {role}", backwards, limit)

    def _tab_until(self, there, what, backwards, limit):
        def where():
            acc = self.focused()
            return None if acc is None else (acc.getRoleName(), acc.name, acc.getIndexInParent())
        visited = []
        for _ in range(limit):
            if there():
                return
            before = where()
            visited.append(before)
            self.key("shift+Tab" if backwards else "Tab")
            try:
                wait_for(lambda: where() not in (None, before), "the focus to move", 3)
            except AssertionError:
                pass
        raise AssertionError(f"Tab never reached {what}; the focus went {visited}")

    def focused_menu_item(self):
        """The caption of the menu item the keyboard is on, None when none is."""
        for acc in walk(self.app()):
            if acc.getRoleName() == "menu item" and acc.getState().contains(pyatspi.STATE_FOCUSED):
                return acc.name
        return None

    def focused(self):
        frame = self.main_frame()
        if frame is None:
            return None
        return next((a for a in walk(frame) if a.getState().contains(pyatspi.STATE_FOCUSED)), None)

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
