#pragma once

#include <string>
#include <vector>

#include "model/crystal_structure.h"
#include "powder/powder_settings.h"

// The reflections of one d-spacing, merged: every hkl of that spacing
// (symmetry equivalents and Friedel mates, and any that coincide by accident)
// counted in `multiplicity`, `squaredF` their mean |F|², `intensity` their
// sum times the Lorentz-polarisation factor. `hkl` is the one with the largest
// (h, k, l) in lexical order.
struct Reflection {
    int h = 0, k = 0, l = 0;
    double d = 0;
    double twoTheta = 0;  // Bragg's law for the settings' wavelength, without the zero shift
    int multiplicity = 0;
    double squaredF = 0;
    double intensity = 0;
};

struct ReflectionList {
    std::vector<Reflection> reflections;  // by 2θ, increasing
    std::string problem;                  // why there are none: no usable cell, an element without form factors
};

// The reflections within a 2θ range (those absent by symmetry left out), from the structure's cell
// atoms with their occupancies, each scattering with its element's X-ray form
// factor and the settings' B.
// Reflections from `lowTwoTheta` to `highTwoTheta` for `wavelength`.
ReflectionList powderReflections(CrystalStructure& structure, const PowderSettings& settings, double wavelength,
                                 double lowTwoTheta, double highTwoTheta);

// |F|² of one hkl over the structure's cell atoms with their occupancies and
// a common B; -1 when an atom's element has no form factor or the cell no volume.
double squaredStructureFactor(CrystalStructure& structure, double b, int h, int k, int l);

// (1 + cos²2θ cos²2θm) / (sin²θ cosθ (1 + cos²2θm)): Lorentz and polarisation
// for an unpolarised beam and a monochromator at 2θm (0: none).
double lorentzPolarisation(double twoThetaDegrees, double monochromatorDegrees);
