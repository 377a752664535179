#!/usr/bin/env python3
"""The shipped sounds: what the generator makes, matched in loudness, and
never clipping, alone or in the busiest moment the game plays.

    sound_levels_test.py REPO
"""
import contextlib
import io
import os
import sys
import tempfile
import unittest

REPO = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), os.pardir, os.pardir)
sys.path.insert(0, os.path.join(REPO, "tools"))
import make_sounds  # noqa: E402

SOUNDS_DIR = os.path.join(REPO, "assets", "sounds")
LOOPING = "sndAlarm"


def shipped():
    return {name: make_sounds.read_wav(os.path.join(SOUNDS_DIR, name + ".wav")) for name in make_sounds.SOUNDS}


class SoundLevels(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.sounds = shipped()
        cls.loudness = {name: make_sounds.loudness(x) for name, x in cls.sounds.items()}

    def test_a_rerun_of_the_generator_writes_the_shipped_files_byte_for_byte(self):
        with tempfile.TemporaryDirectory() as out:
            with contextlib.redirect_stdout(io.StringIO()):
                make_sounds.main(["--out", out])
            made = sorted(os.listdir(out))
            self.assertEqual(made, sorted(f for f in os.listdir(SOUNDS_DIR) if f.endswith(".wav")))
            for f in made:
                with open(os.path.join(out, f), "rb") as a, open(os.path.join(SOUNDS_DIR, f), "rb") as b:
                    self.assertTrue(a.read() == b.read(), f + " differs from what the generator makes")

    def test_every_sound_but_the_loop_is_equally_loud_and_the_loop_a_little_lower(self):
        others = [v for name, v in self.loudness.items() if name != LOOPING]
        table = ", ".join("%s %.1f" % item for item in sorted(self.loudness.items()))
        self.assertLessEqual(max(others) - min(others), 0.5, table)
        below = min(others) - self.loudness[LOOPING]
        self.assertTrue(1.0 <= below <= 6.0, "the alarm is %.1f LU below the rest: %s" % (below, table))

    def test_no_sound_peaks_above_minus_one_dbfs(self):
        for name, x in self.sounds.items():
            self.assertLessEqual(make_sounds.peak_db(x), -1.0 + 1e-6, name)

    def test_the_busiest_moment_does_not_clip_when_mixed(self):
        self.assertLess(make_sounds.busy_peak(self.sounds), 0.0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
