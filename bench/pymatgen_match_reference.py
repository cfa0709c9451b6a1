#!/usr/bin/python3
"""Times pymatgen's StructureMatcher pair by pair on the same pairs as
run_match_pairs (fit and get_rms_dist, as our match gives both), with the
same tolerances; prints "A B verdict median_cpu_ms" per pair and the median
and 95th percentile. Structures are read before timing.
  pymatgen_match_reference.py PAIRS_FILE FOLDER [REPEAT]
"""
import sys
import time
import warnings

import numpy as np
from pymatgen.analysis.structure_matcher import StructureMatcher
from pymatgen.io.cif import CifParser

warnings.simplefilter("ignore")
pairs_file, folder = sys.argv[1], sys.argv[2]
repeat = int(sys.argv[3]) if len(sys.argv) > 3 else 5
pairs = [line.split()[:2] for line in open(pairs_file) if line.strip() and not line.startswith("#")]
structures = {}
for a, b in pairs:
    for name in (a, b):
        if name not in structures:
            s = CifParser("%s/%s" % (folder, name)).get_structures(primitive=False)[0]
            s.remove_species(["H"])
            structures[name] = s
matcher = StructureMatcher(ltol=0.2, stol=0.3, angle_tol=5, primitive_cell=True, scale=True, attempt_supercell=True)
per_pair = []
for a, b in pairs:
    times = []
    for _ in range(repeat):
        start = time.process_time()
        same = matcher.fit(structures[a], structures[b])
        if same:
            matcher.get_rms_dist(structures[a], structures[b])
        times.append((time.process_time() - start) * 1e3)
    per_pair.append(float(np.median(times)))
    print("%s %s %s %.4f" % (a, b, "same" if same else "different", per_pair[-1]))
print("# %d pairs: median %.4f ms, 95th percentile %.4f ms CPU per pair"
      % (len(per_pair), np.median(per_pair), np.percentile(per_pair, 95, method="nearest")))
