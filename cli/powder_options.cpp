/*
 * Parses the powder-pattern options shared by the commands. A fixed list of option names gates the
 * parsing, a helper splits comma-separated numbers, and readPowderOption writes the matching
 * PowderSettings field. A caller calls readPowderOption first for each argument. It returns true
 * for every listed option, even when the value is bad, so the argument is never mistaken for a
 * file, and it puts any fault into problem. Values are only checked here to be finite numbers.
 */
#include "cli/powder_options.h"

#include <cmath>
#include <cstdlib>

namespace {

// readPowderOption accepts only the names listed here. An option handled below but missing from
// this list would never be reached.
const char* const kNames[] = {"--wavelength", "--two-theta-min", "--two-theta-max", "--two-theta-step", "--fwhm",
                              "--caglioti",   "--pseudo-voigt",  "--b",             "--monochromator",   "--alpha2",
                              "--zero-shift", "--triangle"};

// Comma-separated numbers, exactly `count` of them.
bool numbers(const std::string& text, std::size_t count, double* out) {
    // Walks the text comma by comma. Each part must parse as a finite double with nothing left
    // over; an empty part, trailing characters, inf or nan fail.
    std::size_t at = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t comma = text.find(',', at);
        const std::string part = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        char* end = nullptr;
        out[k] = std::strtod(part.c_str(), &end);
        if (part.empty() || !end || *end != '\0' || !std::isfinite(out[k])) return false;
        // The last number must have no comma after it, and every earlier one must. With count 3,
        // "1,2" fails at k = 1 because no comma follows, and "1,2,3,4" fails at k = 2 because one
        // does.
        if ((comma == std::string::npos) != (k + 1 == count)) return false;
        // When comma is npos, npos + 1 wraps to 0. This happens only on the last pass, so the loop
        // has already ended.
        at = comma + 1;
    }
    return true;
}

}  // namespace

const char* const powderOptionsUsage =
    "  --wavelength L          X-ray wavelength in angstrom (1.5406, Cu K-alpha1)\n"
    "  --two-theta-min A, --two-theta-max B, --two-theta-step S\n"
    "                          the pattern's 2-theta grid in degrees (5, 50, 0.01)\n"
    "  --fwhm F                peak width at half height, degrees (0.1)\n"
    "  --caglioti U,V,W        widths from FWHM^2 = U tan^2(theta) + V tan(theta) + W instead\n"
    "  --pseudo-voigt ETA      pseudo-Voigt peaks, ETA the Lorentzian part (Gaussian by default)\n"
    "  --b B                   isotropic displacement factor of every atom, A^2 (1.0)\n"
    "  --monochromator A       the monochromator's 2-theta for the polarisation (none)\n"
    "  --alpha2 R              add the K-alpha2 doublet (1.54439 A) at R times the intensity\n"
    "  --zero-shift Z          added to every peak's 2-theta, degrees (0)\n"
    "  --triangle L            de Gelder's triangle weight, half-width in degrees (1.0)\n";

bool isPowderOption(const std::string& arg) {
    for (const char* name : kNames)
        if (arg == name) return true;
    return false;
}

bool readPowderOption(const std::vector<std::string>& args, std::size_t& i, PowderSettings& s, std::string& problem) {
    const std::string& arg = args[i];
    // Returning false lets the caller try its own options on this argument.
    if (!isPowderOption(arg)) return false;
    if (i + 1 >= args.size()) {
        problem = arg + " takes a value";
        return true;
    }
    // The value is consumed even if it turns out to be bad, so i always ends past it.
    const std::string& text = args[++i];
    double v[3] = {0, 0, 0};
    if (arg == "--caglioti") {
        // On bad text the fields below are still written from v, so a caller must not use the
        // settings once problem is set.
        if (!numbers(text, 3, v)) problem = "--caglioti takes three numbers U,V,W";
        s.caglioti = true;
        s.u = v[0];
        s.v = v[1];
        s.w = v[2];
        return true;
    }
    if (!numbers(text, 1, v)) {
        problem = arg + " takes a number";
        return true;
    }
    if (arg == "--wavelength") s.wavelength = v[0];
    else if (arg == "--two-theta-min") s.twoThetaMin = v[0];
    else if (arg == "--two-theta-max") s.twoThetaMax = v[0];
    else if (arg == "--two-theta-step") s.step = v[0];
    else if (arg == "--fwhm") s.fwhm = v[0];
    else if (arg == "--pseudo-voigt") {
        // --pseudo-voigt both switches the peak shape and sets its Lorentzian fraction.
        s.shape = PeakShape::PseudoVoigt;
        s.eta = v[0];
    } else if (arg == "--b") s.b = v[0];
    else if (arg == "--monochromator") s.monochromator = v[0];
    else if (arg == "--alpha2") s.alpha2Ratio = v[0];
    else if (arg == "--zero-shift") s.zeroShift = v[0];
    else if (arg == "--triangle") s.triangleWidth = v[0];
    return true;
}
