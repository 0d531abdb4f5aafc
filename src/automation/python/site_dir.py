"""Prints where the Python running it looks for packages under an install
prefix, relative to that prefix: python3 site_dir.py <prefix>.

The first folder of the interpreter's own path that lies in <prefix>/lib...
(/usr/lib/python3/dist-packages for /usr on Debian,
/usr/local/lib/python3.11/dist-packages for /usr/local); for any other
prefix the standard site-packages folder of that prefix, which a virtual
environment made at the prefix uses and anyone else adds to PYTHONPATH. A
second line "not on the path" says so in that case.
"""

import os
import sys
import sysconfig

prefix = os.path.abspath(sys.argv[1])
for entry in sys.path:
    if not entry or os.path.basename(entry) not in ("site-packages", "dist-packages"):
        continue
    relative = os.path.relpath(os.path.abspath(entry), prefix)
    if relative.split(os.sep)[0] in ("lib", "lib64"):
        print(relative)
        break
else:
    standard = sysconfig.get_path("purelib", "posix_prefix",
                                  vars={"base": prefix, "platbase": prefix})
    print(os.path.relpath(standard, prefix))
    print("not on the path")
