"""python3 -m tessara [options] PATH...: tessara-cli compare, from Python."""
import sys

from ._tessara import _main

sys.exit(_main(sys.argv[1:]))
