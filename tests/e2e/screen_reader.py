"""Orca, the screen reader, with its speech written to a file.

Orca speaks through speech-dispatcher; here speech-dispatcher's generic output
module appends every text it is given to a file instead of a voice, one line
per utterance. A test presses keys (xdotool) and reads back what was spoken
since its last look. Runs inside desktop-session.sh, which gives it its own
D-Bus session, accessibility bus and XDG_RUNTIME_DIR."""
import os
import pathlib
import shutil
import signal
import subprocess
import time

from desktop import wait_for

CAPTURE = """GenericExecuteSynth "printf '%s\\\\n' \\'$DATA\\' >> {spoken}"
GenericCmdDependency "printf"
GenericStripPunctChars ""
GenericLanguage "bg" "bg" "utf-8"
GenericLanguage "en" "en" "utf-8"
AddVoice "bg" "MALE1" "bg"
AddVoice "en" "MALE1" "en"
DefaultVoice "bg"
AudioOutputMethod "alsa"
AudioALSADevice "null"
"""
SPEECHD = """AddModule "capture" "sd_generic" "{modules}/capture.conf"
DefaultModule capture
DefaultLanguage "bg"
LogLevel 2
LogDir "{logs}"
# Leaves 10 seconds after its last client (Orca) did, also when Orca started it.
Timeout 10
AudioOutputMethod "alsa"
AudioALSADevice "null"
"""
# Orca's preferences: speak, echo nothing per key (the keys pressed would be
# spoken too), no sounds, no braille.
ORCA_SETTINGS = """{
  "general": {
    "enableSpeech": true, "enableBraille": false, "enableSound": false,
    "enableKeyEcho": false, "enableEchoByCharacter": false, "enableEchoByWord": false,
    "enableEchoBySentence": false, "enableTutorialMessages": false, "enableMnemonicSpeaking": false,
    "speechServerFactory": "orca.speechdispatcherfactory", "verbalizePunctuationStyle": 3,
    "onlySpeakDisplayedText": false, "speakDescription": true, "startingProfile": ["Default", "default"],
    "activeProfile": ["Default", "default"], "profile": ["Default", "default"],
    "firstStart": false
  },
  "pronunciations": {}, "keybindings": {},
  "profiles": {"default": {"profile": ["Default", "default"]}}
}
"""


def available():
    return shutil.which("orca") is not None and pathlib.Path(
        "/usr/lib/speech-dispatcher-modules/sd_generic").exists()


class ScreenReader:
    """Orca running on the session's display, its speech kept in a file."""

    def __init__(self, workdir):
        self.dir = pathlib.Path(workdir)
        self.dir.mkdir(parents=True, exist_ok=True)
        self.spoken_file = self.dir / "spoken.txt"
        self.spoken_file.write_text("", encoding="utf-8")
        config = self.dir / "config"
        speechd = config / "speech-dispatcher"
        modules = speechd / "modules"
        modules.mkdir(parents=True, exist_ok=True)
        (self.dir / "logs").mkdir(exist_ok=True)
        (modules / "capture.conf").write_text(CAPTURE.format(spoken=self.spoken_file), encoding="utf-8")
        (speechd / "speechd.conf").write_text(SPEECHD.format(modules=modules, logs=self.dir / "logs"),
                                              encoding="utf-8")
        prefs = self.dir / "orca"
        prefs.mkdir(exist_ok=True)
        (prefs / "user-settings.conf").write_text(ORCA_SETTINGS, encoding="utf-8")
        env = dict(os.environ, XDG_CONFIG_HOME=str(config), LANG="C.UTF-8", LANGUAGE="C")
        self.speechd = subprocess.Popen(
            ["speech-dispatcher", "--spawn", "-C", str(speechd), "-t", "10", "-P", str(self.dir / "speechd.pid")],
            env=env,
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Orca starts a speech-dispatcher of its own when it finds none listening:
        # two would race for the socket. It starts once ours listens.
        socket = pathlib.Path(os.environ.get("XDG_RUNTIME_DIR", "/tmp")) / "speech-dispatcher" / "speechd.sock"
        wait_for(socket.exists, "speech-dispatcher to listen", timeout=30)
        debug = ["--debug-file", os.environ["KVARELON_ORCA_DEBUG"]] if os.environ.get("KVARELON_ORCA_DEBUG") else []
        self.orca = subprocess.Popen(["orca", "--replace", "--user-prefs", str(prefs)] + debug, env=env,
                                     stdout=subprocess.DEVNULL, stderr=(self.dir / "orca.log").open("w"))
        self.read_to = 0
        # Orca says that it is up once it has found speech.
        wait_for(lambda: self.lines_since(0), "Orca's first words", timeout=60)

    def lines_since(self, start):
        text = self.spoken_file.read_text(encoding="utf-8", errors="replace")
        return [line for line in text.splitlines()[start:] if line.strip()]

    def all_lines(self):
        return self.spoken_file.read_text(encoding="utf-8", errors="replace").splitlines()

    def settle(self, quiet=0.8, timeout=15.0):
        """Waits until Orca has said nothing new for a moment (it is done with the
        last change), at most timeout seconds."""
        deadline = time.monotonic() + timeout
        last, since = len(self.all_lines()), time.monotonic()
        while time.monotonic() < deadline:
            now = len(self.all_lines())
            if now != last:
                last, since = now, time.monotonic()
            elif time.monotonic() - since >= quiet:
                return
            time.sleep(0.05)

    def mark(self):
        """From here on: what is spoken after this call."""
        self.read_to = len(self.all_lines())

    def heard(self):
        return "\n".join(self.all_lines()[self.read_to:])

    def wait_heard(self, *parts, timeout=20.0):
        """Waits until every part has been spoken since the last mark; returns what was."""
        try:
            wait_for(lambda: all(part in self.heard() for part in parts), f"Orca to say {parts}", timeout)
        except AssertionError as error:
            raise AssertionError(f"{error}; it said {self.heard()!r}") from None
        return self.heard()

    def stop(self):
        # speech-dispatcher goes on as a daemon of its own: stopped by the number
        # it wrote down (its output module leaves with it).
        pid_file = self.dir / "speechd.pid"
        try:
            os.kill(int(pid_file.read_text().split()[0]), signal.SIGTERM)
        except (OSError, ValueError, IndexError):
            pass
        for process in (self.orca, self.speechd):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait(timeout=10)
