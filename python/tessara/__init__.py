"""Compares crystal structures by fingerprints of their interatomic geometry.

read(path) reads structures; compare(structures, method, **settings) gives the
dissimilarity matrix; fingerprint, match and Store do the rest. compare,
fingerprint, match and Store take paths, tessara.Structure objects, ASE Atoms,
pymatgen Structure objects and (cell, fractional, elements) tuples.
"""
from ._tessara import (Store, Structure, __version__, compare, fingerprint, match, read,
                       structure)

__all__ = ["Store", "Structure", "compare", "fingerprint", "match", "read", "structure"]
