"""run_module.py FOLDER MODULE: runs the tests of one module (as
`python -m unittest discover -s FOLDER -p MODULE.py -v`); run_module.py FOLDER
--names NAME...: the tests named (module.Class.test), for ctest, which
knows three outcomes: fails (1) where a test failed or erred, passes (0)
where every test passed, and otherwise ends with SKIPPED (77, the tests'
SKIP_RETURN_CODE): a test that skipped did not pass, and the list of skips
at the end of `make test` names it with its reason, as printed here."""
import sys
import unittest

SKIPPED = 77


def main(folder, module, names=()):
    # Which Python ran them: a test that skips for want of a package (numpy)
    # names the interpreter that lacked it (scripts/skipped-tests shows it).
    print("Python: %s %s" % (sys.executable, sys.version.split()[0]), flush=True)
    if names:
        sys.path.insert(0, folder)
        suite = unittest.defaultTestLoader.loadTestsFromNames(names)
    else:
        suite = unittest.defaultTestLoader.discover(folder, pattern=module + ".py")
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful():
        return 1
    if result.skipped:
        print("%d of %d tests skipped" % (len(result.skipped), result.testsRun))
        return SKIPPED
    return 0


if __name__ == "__main__":
    if len(sys.argv) > 3 and sys.argv[2] == "--names":
        sys.exit(main(sys.argv[1], None, sys.argv[3:]))
    if len(sys.argv) != 3:
        sys.exit("usage: run_module.py FOLDER MODULE | FOLDER --names NAME...")
    sys.exit(main(sys.argv[1], sys.argv[2]))
