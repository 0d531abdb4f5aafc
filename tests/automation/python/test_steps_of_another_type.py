"""A standard measured for one calibration type, applied for another, read
against what the virtual instrument connects (a load reflects 0, a pair of
terminations transmits exactly 0): it serves with what its own step read
and no more. An S11 load has no port 2, so ALL without its own load is
incomplete, naming the step; the isolation of an S21 response is the
crosstalk with both ports terminated, which ALL's plain isolation step
measures and its enhanced one (a short and an open) does not. Through the
package's own calls, plain and strict."""

import unittest

import VeskControl2

from test_veskcontrol2 import OpenInstrument

_connect = VeskControl2.library.VeskControl2Sim_Connect

_PLAN = (50, 60, 51, -5, 15000)
# 10 to 6000 MHz at 10 Hz: the noise on a transmission (about -115 dB) lies
# far below the crosstalk (about -110 dB low in the band, -80 dB at the top).
_NARROW_PLAN = (10, 29.95, 201, 0, 10)


class StepsOfAnotherTypeTest(OpenInstrument):
    def measure(self, caltype, standard, device):
        _connect(device)
        self.assertEqual(self.vna.MeasCal(caltype, standard), "OK")

    def worst(self, device, para, mode="ALL"):
        """The largest magnitude of a parameter of the device, corrected,
        read through the strict object (no reason to answer with) and the
        plain one, which agree."""
        _connect(device)
        self.assertEqual(self.vna.Measure(mode), "OK")
        _, values = self.strict.sparameter(para)
        _, plain = self.vna.sparameter(para)
        self.assertEqual(list(values), list(plain))
        return max(abs(v) for v in values)

    def test_all_without_its_own_load_names_the_port_2_load(self):
        vna = self.vna
        self.assertEqual(vna.SetFreqPlan(*_PLAN), "OK")
        self.measure("S11", "LOAD", "load,load")
        for standard, device in (("SHORT", "short,short"), ("OPEN", "open,open"),
                                 ("THRU", "thru")):
            self.measure("ALL", standard, device)
        self.assertEqual(vna.AppCal("ALL"), "Error (incomplete cal)")
        with self.assertRaises(VeskControl2.FailureAnswer) as caught:
            self.strict.AppCal("ALL")
        self.assertEqual(caught.exception.answer, "Error (incomplete cal)")
        self.assertIn("lacks the step(s) LOAD (port-2 load", caught.exception.reason)
        self.assertEqual(vna.GetInfo("CALTYPE"), "UnCal")
        # Measured for ALL, the load completes it: a load on port 2 reads
        # a match (-32.9 dB when port 1's load stood in for it).
        self.measure("ALL", "LOAD", "load,load")
        self.assertEqual(vna.AppCal("ALL"), "OK")
        self.assertLess(self.worst("load,load", "S22"), 10 ** (-60 / 20))
        self.assertLess(self.worst("load,load", "S11"), 10 ** (-60 / 20))
        # The same standards on port 1 serve a one-port calibration.
        for standard, device in (("LOAD", "load,load"), ("SHORT", "short,short"),
                                 ("OPEN", "open,open")):
            self.measure("ALL", standard, device)
        self.assertEqual(self.strict.AppCal("S11"), "OK")
        self.assertLess(self.worst("load,load", "S11", "S11"), 10 ** (-60 / 20))

    def test_the_s21_response_takes_the_isolation_of_terminated_ports_only(self):
        vna = self.vna
        self.assertEqual(vna.SetFreqPlan(*_NARROW_PLAN), "OK")
        readings = {}
        # (the isolation step measured, or none; the pair it terminates with)
        for isolation in (None, ("S21", "ISOLATION", "load,load"),
                          ("ALL", "ISOLATION0", "load,load"), ("ALL", "ISOLATION1", "short,open")):
            with self.subTest(isolation=isolation):
                if isolation:
                    self.measure(*isolation)
                self.measure("S21", "THRU", "thru")
                self.assertEqual(self.strict.AppCal("S21"), "OK")
                readings[isolation and isolation[1]] = self.worst("load,load", "S21", "S21")
        # Measured with the ports terminated, the crosstalk goes, to the
        # noise; without, it stays (-80 dB at the top of the band).
        self.assertLess(readings["ISOLATION"], 10 ** (-105 / 20))
        self.assertLess(readings["ISOLATION0"], 10 ** (-105 / 20))
        self.assertGreater(readings[None], 10 ** (-85 / 20))
        # A short and an open leak otherwise: that step is no S21 isolation,
        # and the response is the one without (not a crosstalk of another
        # pair taken off, which read -87 dB).
        self.assertAlmostEqual(readings["ISOLATION1"], readings[None],
                               delta=0.02 * readings[None])


if __name__ == "__main__":
    unittest.main()
