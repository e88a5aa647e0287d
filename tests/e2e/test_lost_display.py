"""The display goes away in the middle of a run (the X server dies, a remote
session drops): the program ends, and the run counts as broken off, with every
answer in its journal. This suite takes its own display down, so it runs
alone."""
import os
import pathlib
import signal
import unittest

from desktop import Program, build_config, scratch_dir
from test_recovery import SETTINGS, settled, tool


class LostDisplay(unittest.TestCase):
    def test_a_lost_display_leaves_the_run_for_recovery(self):
        xvfb = int(os.environ["KVARELON_E2E_XVFB_PID"])
        with scratch_dir("lostdisplay-") as name:
            root = pathlib.Path(name)
            build_config(root / "TEST" / "BULEVI.CFG", SETTINGS)
            with Program(root) as p:
                p.identify_and_start("Мария Петрова", " 7", "10б")
                p.wait_text("Text_Dru(1)", "№1/1/20")
                p.select("Otgowor_E(1)")
                p.next("№2/2/20")
                p.select("Otgowor_E(2)")
                settled(root / "TEST" / "BULEVI.JNL")
                os.kill(xvfb, signal.SIGKILL)
                p.wait_exit(timeout=30)
            self.assertEqual((root / "TEST" / "BULEVI.0AS").read_bytes(), b"", "a broken-off run's lock")
            self.assertIn("Interrupted", tool("status", root).stdout)
            self.assertEqual(tool("recover", root).returncode, 0)
            lines = (root / "TEST" / "BULEVI03.CSV").read_bytes().decode("cp1251").split("\r\n")
            self.assertTrue(lines[2].startswith("BULEVI,10б, 7,Мария Петрова, 1,1000  , 1_1000  "), lines[2])
            self.assertTrue(lines[3].startswith("BULEVI,10б, 7,Мария Петрова, 2,0100  ,-1_0010  "), lines[3])


if __name__ == "__main__":
    unittest.main()
