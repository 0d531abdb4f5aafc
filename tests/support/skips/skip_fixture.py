"""The Python cases FailureBesideASkip.cmake runs through the modules'
runner: VESK_SKIP_FIXTURE=skip skips one and passes the other,
VESK_SKIP_FIXTURE=fail also fails the other."""
import os
import unittest


class SkipFixture(unittest.TestCase):
    def test_skips(self):
        self.skipTest("a case this machine cannot run")

    def test_fails_beside_a_skip(self):
        self.assertNotEqual(os.environ.get("VESK_SKIP_FIXTURE"), "fail",
                            "the other case failed; its output held [  SKIPPED ] and (skipped)")


if __name__ == "__main__":
    unittest.main()
