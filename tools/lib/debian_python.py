"""Modules that come from Debian's python3-* packages, seen by the system
interpreter only. A different python3 may come first on PATH (pyenv, a
virtualenv): when the import fails there, the script starts again under
/usr/bin/python3, once."""

import importlib
import os
import sys

DEBIAN_PYTHON = "/usr/bin/python3"


def import_debian_modules(tool, package, *names):
    """The modules `names`, imported; `tool` is the calling script's name for
    messages and `package` the Debian package that provides them."""
    try:
        return [importlib.import_module(name) for name in names]
    except ImportError:
        flag = "LUMEN_DEBIAN_PYTHON_REEXEC"
        if (os.path.exists(DEBIAN_PYTHON)
                and os.path.realpath(sys.executable) != os.path.realpath(DEBIAN_PYTHON)
                and not os.environ.get(flag)):
            os.environ[flag] = "1"
            script = os.path.abspath(sys.argv[0])
            os.execv(DEBIAN_PYTHON, [DEBIAN_PYTHON, script] + sys.argv[1:])
        sys.exit(f"{tool}: the Python module {names[0]} is missing "
                 f"(install the Debian package {package})")
