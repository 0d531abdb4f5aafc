"""leftovers_remover.py REMOVER: the remover of a killed test's folders
(LeftoversRemover.cpp) removes a folder the test left unwritable, 0555 with
a file in it and 0000 below it as a save's test leaves them, by making each
folder of the user's own writable on the way down; it follows no link: a
folder outside that a link in the test's folder names keeps its mode and
what it holds. As root it runs the remover as `nobody` too, the user whose
folders those are, where root can change user."""
import os
import stat
import subprocess
import sys
import tempfile

NOBODY = 65534


def make(top, owner, group):
    """The test's folder `top/test` and a folder outside `top/outside`,
    both `owner`'s and `group`'s; the test's folder holds a locked folder with a file, a
    folder below it without any permission and links to the outside."""
    test, outside = os.path.join(top, "test"), os.path.join(top, "outside")
    os.makedirs(os.path.join(test, "locked", "shut"))
    os.makedirs(os.path.join(outside, "kept"))
    for folder in (test, outside):
        with open(os.path.join(folder, "data"), "wb") as f:
            f.write(b"x" * 700000)
    with open(os.path.join(test, "locked", "w.dat"), "wb") as f:
        f.write(b"an older and longer text")
    os.symlink(outside, os.path.join(test, "locked", "to-outside"))
    os.symlink(os.path.join(outside, "kept"), os.path.join(test, "to-kept"))
    for root, folders, files in os.walk(top):
        for name in folders + files + [""]:
            os.lchown(os.path.join(root, name), owner, group)
    os.chmod(os.path.join(outside, "kept"), 0o555)
    os.chmod(os.path.join(test, "locked", "shut"), 0)
    os.chmod(os.path.join(test, "locked"), 0o555)
    return test, outside


def remove(remover, folder, user):
    """Names `folder` to the remover, run as `user` (None: this one), and
    ends its input; the remover's first process ends once the second, which
    does the work, is started, so this waits for the folder to go."""
    def become():
        if user is not None:
            os.setgroups([])
            os.setgid(user)
            os.setuid(user)
    run = subprocess.run([remover], input=("+%s\n" % folder).encode(),
                         preexec_fn=become, check=False)
    return run.returncode


def main(remover):
    problems = []
    users = [None]
    if os.geteuid() == 0:
        users.append(NOBODY)
    for user in users:
        # Root's own temporary folder may be one other users cannot enter.
        base = tempfile.gettempdir()
        if user is not None and not os.stat(base).st_mode & stat.S_IXOTH:
            base = "/tmp"
        with tempfile.TemporaryDirectory(prefix="vesk_remover_test_", dir=base) as top:
            os.chmod(top, 0o755)
            # This user's own group, whose number need not be the user's.
            owner, group = (os.geteuid(), os.getegid()) if user is None else (user, user)
            test, outside = make(top, owner, group)
            status = remove(remover, test, user)
            who = "as %s" % ("this user" if user is None else "nobody")
            if status != 0:
                problems.append("%s: the remover ended %d" % (who, status))
            if os.path.lexists(test):
                problems.append("%s: the test's folder is left: %s" % (who, sorted(
                    os.path.relpath(os.path.join(r, n), test)
                    for r, d, f in os.walk(test) for n in d + f)))
            kept = os.path.join(outside, "kept")
            if not os.path.isdir(kept) or stat.S_IMODE(os.lstat(kept).st_mode) != 0o555:
                problems.append("%s: the folder outside a link names changed" % who)
            if not os.path.isfile(os.path.join(outside, "data")):
                problems.append("%s: the file outside a link names went" % who)
            for root, folders, _ in os.walk(top):
                for name in folders:
                    os.chmod(os.path.join(root, name), 0o755)
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
