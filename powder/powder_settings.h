#pragma once

#include <string>

// How a powder pattern is simulated and compared. Angles in degrees 2-theta,
// lengths in angstrom.
enum class PeakShape { Gaussian, PseudoVoigt };

struct PowderSettings {
    double wavelength = 1.5406;  // Cu K-alpha1
    double twoThetaMin = 5, twoThetaMax = 50, step = 0.01;
    // Peak width at half height: fixed, or Caglioti's FWHM² = U tan²θ + V tanθ + W.
    double fwhm = 0.1;
    bool caglioti = false;
    double u = 0, v = 0, w = 0.01;
    PeakShape shape = PeakShape::Gaussian;
    double eta = 0.5;            // pseudo-Voigt: the Lorentzian part
    double b = 1.0;              // isotropic displacement factor B of every atom, Å²
    double monochromator = 0;    // the monochromator's 2θ; 0 for none (unpolarised beam)
    double alpha2Ratio = 0;      // K-alpha2 intensity over K-alpha1; 0 for no doublet
    double alpha2Wavelength = 1.54439;
    double zeroShift = 0;        // added to every reflection's 2θ
    double triangleWidth = 1.0;  // de Gelder's triangle weight: its half-width l
};

// Empty when the settings can simulate a pattern; otherwise why not, for the user.
std::string validatePowderSettings(const PowderSettings& settings);
