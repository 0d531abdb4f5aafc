"""The time-domain figures docs/Python.md gives, measured here on the
virtual instrument the way the guide describes them: a flush thru in S21
through an S21 calibration on the plan named. The test reads the guide and
finds each figure in its sentence, so a change of the transform that moves
a figure fails here until the guide says the new one."""

import math
import os
import re
import unittest

import VeskControl2
from leftovers import temp_folder

SOURCE_DIR = os.environ.get("VESK_SOURCE_DIR", "")
_connect = VeskControl2.library.VeskControl2Sim_Connect


def flat(text):
    """The text with every run of blanks and line ends as one blank."""
    return re.sub(r"\s+", " ", text)


class GuideTimeDomainFiguresTest(unittest.TestCase):
    def setUp(self):
        if not SOURCE_DIR:
            self.skipTest("VESK_SOURCE_DIR not set")
        self.home = temp_folder(self)
        os.environ["HOME"] = self.home
        with open(os.path.join(SOURCE_DIR, "docs", "Python.md")) as f:
            self.guide = flat(f.read())

    def thru(self, start, step, tdp=None):
        """(times in ns, values) of a flush thru's "TD" on a 1024-point plan."""
        with VeskControl2.VeskVNA_2(strict=True) as vna:
            vna.set_message_callback(lambda *box: None)
            self.assertEqual(vna.FND(), 1234)
            self.assertEqual(vna.SetFreqPlan(start, step, 1024, 0, 140000), "OK")
            _connect("thru")
            self.assertEqual(vna.MeasCal("S21", "THRU"), "OK")
            self.assertEqual(vna.AppCal("S21"), "OK")
            if tdp:
                self.assertEqual(vna.SetEnhance("TDP", tdp), "OK")
            self.assertEqual(vna.Measure("S21"), "OK")
            t, v = vna.trace("S21", "TD")
            return list(t), list(v)

    def says(self, sentence):
        if flat(sentence) not in self.guide:
            self.fail("docs/Python.md does not say, as the library reads: " + sentence)

    def edge(self, t, v, step):
        """Where the guide puts the edge on a step of `step` MHz (ns), after
        checking that the thru passes half its height half a sample before."""
        sample = 1e3 / (2048 * step)
        k = next(k for k, x in enumerate(v) if x >= 0.5)
        half = t[k - 1] + (t[k] - t[k - 1]) * (0.5 - v[k - 1]) / (v[k] - v[k - 1])
        edge = 5.09 - 5 - sample
        self.assertAlmostEqual(half, edge - sample / 2, delta=sample / 10)
        return edge

    def test_the_guide_gives_the_figures_the_library_reads(self):
        # A plan that is not harmonic: just after the edge, and at the end.
        t, v = self.thru(0.3, 5.86)
        first = next(k for k, tk in enumerate(t) if tk >= 0)
        self.says("`SetFreqPlan(0.3, 5.86, 1024, 0, 140000)` reads %.2f at %.2f ns, just after "
                  "the edge, and falls to %.2f at 57.5 ns" % (v[first], t[first], v[-1]))

        # RECT on a 1 MHz step: its edge, the overshoot, the ripple after
        # 10 ns and what is left of it from 40 ns on.
        t, v = self.thru(1, 1)
        edge1 = self.edge(t, v, 1)
        peak = max(v)
        after10 = max(abs(x - 1) for tk, x in zip(t, v) if tk >= 10)
        after40 = max(abs(x - 1) for tk, x in zip(t, v) if tk >= 40)
        self.says("overshoots to %.2f (%d %%) just after the edge, and the ripple dies away "
                  "slowly (up to %.1f %% from 1 after 10 ns)"
                  % (peak, round((peak - 1) * 100), math.ceil(after10 * 1000) / 10))
        self.says("within %.1f %% of 1 from 40 ns on, on a 1 MHz step"
                  % (math.ceil(after40 * 1000) / 10))

        # The same thru through a Kaiser window: its highest value, and from
        # when on (a whole tenth of a ns) it reads 1.000.
        t, v = self.thru(1, 1, "AUTO,KAISERB,6")
        settled = next(k / 10 for k in range(-50, 576)
                       if all(abs(x - 1) < 0.0005 for tk, x in zip(t, v) if tk >= k / 10))
        self.says("the same thru rises to at most %.3f and reads 1.000 from %.1f ns on"
                  % (max(v), settled))

        # A harmonic plan of 5.86 MHz steps: the edges of both steps, where
        # it settles, and what it reads from 7 ns on, to three places.
        t, v = self.thru(5.86, 5.86)
        self.says("at %.2f ns on a 5.86 MHz step, at %.2f ns on a 1 MHz step"
                  % (self.edge(t, v, 5.86), edge1))
        tail = [x for tk, x in zip(t, v) if tk >= 40]
        self.says("settles at %.2f on a 5.86 MHz step" % (sum(tail) / len(tail)))
        late = [x for tk, x in zip(t, v) if tk >= 7]
        self.says("(the library reads %.3f to %.3f from 7 ns on, scikit-rf 1.000, on a 5.86 "
                  "MHz step)" % (min(late), max(late)))


if __name__ == "__main__":
    unittest.main()
