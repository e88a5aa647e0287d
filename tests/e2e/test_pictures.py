"""The picture viewer as a screen reader meets it: the reference test has no
pictures, so no picture box stands on its start screen or beside a question,
also not after "Обясни"."""
import pathlib
import unittest

from desktop import Program, build_config, scratch_dir, wait_for

SETTINGS = {"identification_required": 0, "skipping": 1, "single_choice": 1, "go_back": 1,
            "teaching_mode": 1, "reveal_effect": 1}
PICTURE_CONTROLS = ("Picture_T", "HScroll_T", "VScroll_T")


class ReferenceTestPictures(unittest.TestCase):
    def setUp(self):
        self._dir = scratch_dir("pictures-")
        self.root = pathlib.Path(self._dir.name)
        build_config(self.root / "TEST" / "BULEVI.CFG", SETTINGS)

    def tearDown(self):
        self._dir.cleanup()

    def assert_no_picture_box(self, program, where):
        # The argument field is found by the same look-up, so a hidden box is
        # not merely a control the look-up cannot see.
        self.assertTrue(program.showing("Text_otg(7)"), where)
        for name in PICTURE_CONTROLS:
            self.assertFalse(program.showing(name), f"{name} is on screen {where}")

    def test_no_picture_box_on_the_start_screen_nor_beside_the_questions(self):
        with Program(self.root) as program:
            program.main_window()
            self.assert_no_picture_box(program, "on the start screen")

            program.identify_and_start("Иван Петров", " 3", "10а")
            program.wait_text("Text_Dru(1)", "№1/1/20")
            self.assert_no_picture_box(program, "beside question 1")

            program.select("Otgowor_E(1)")
            program.click("cmdTest(2)")  # "Обясни"
            wait_for(lambda: "Верен отговор" in program.text("Text_otg(7)"), "the explanation")
            self.assert_no_picture_box(program, "after the explanation")
            program.next("№2/2/20")
            self.assert_no_picture_box(program, "beside question 2")


if __name__ == "__main__":
    unittest.main()
