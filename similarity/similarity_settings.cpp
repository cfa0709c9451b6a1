/*
 * Holds the table of the six similarity commands (command-line name, menu text and id, title,
 * fingerprint file format, dialog kind, default settings) and the lookups into it. It also checks
 * settings before a run, giving each refusal as a sentence for the user, and counts the samples a
 * comparison compares. It estimates a run's peak memory so that resourceProblem can refuse runs
 * beyond a limit. validateSettings relies on comparedSampleCount, and resourceProblem on
 * memoryEstimate.
 */
#include "similarity/similarity_settings.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <thread>
#include <utility>

#include "geometry/work_budget.h"
#include "similarity/distance_angle_field.h"
#include "powder/powder_pattern.h"
#include "similarity/gram_measure.h"
#include "similarity/field_measure.h"
#include "similarity/fingerprint_comparison.h"
#include "similarity/gaussian_window.h"

namespace {

// Only step, peak width and methodOption differ between commands; from, to and the rest keep the
// struct's own defaults (from 0, to 10).
SimilaritySettings defaults(double step, double peakWidth, bool methodOption) {
    SimilaritySettings s;
    s.step = step;
    s.peakWidth = peakWidth;
    s.methodOption = methodOption;
    return s;
}

// The histogram methods carry a peak width of -1, which is never checked because usesGaussian is
// false for them. Powder keeps every struct default. Three methods share the "FP%d.txt" file
// format.
const std::array<SimilarityMethodInfo, 6> methods = {{
    {SimilarityMethod::PdfModified, "pdf-modified", "&Compute PDF-modified similarity", 104, "FingerPrint similarity",
     "FP%d.txt", SettingsKind::Profile, defaults(0.01, 0.1, true)},
    {SimilarityMethod::Pdf, "pdf", "&Compute PDF similarity", 105, "PDF similarity", "PDF%d.txt", SettingsKind::Pdf,
     defaults(0.01, 0.1, false)},
    {SimilarityMethod::DistanceAngle, "distance-angle", "&Compute Distance-Angle similarity", 106,
     "FingerPrintAngle similarity", "FPa%d.txt", SettingsKind::Profile, defaults(0.1, 1.0, true)},
    {SimilarityMethod::Histogram, "histogram", "&Compute distance-histogram similarity", 108, "Histogram similarity",
     "FP%d.txt", SettingsKind::Histogram, defaults(0.2, -1.0, true)},
    {SimilarityMethod::Cumulative, "cumulative", "&Compute cumulative distance-histogram similarity", 109,
     "Cumulative histogram similarity", "FP%d.txt", SettingsKind::Histogram, defaults(0.2, -1.0, true)},
    {SimilarityMethod::Powder, "powder", "&Compute powder-pattern similarity", 117, "Powder pattern similarity",
     "XRD%d.txt", SettingsKind::Powder, SimilaritySettings{}},
}};

}  // namespace

// A method missing from the table falls back to the first entry (pdf-modified) instead of failing.
const SimilarityMethodInfo& methodInfo(SimilarityMethod method) {
    for (const SimilarityMethodInfo& info : methods)
        if (info.method == method) return info;
    return methods[0];
}

// The match is exact and case-sensitive, and `method` is left untouched when nothing matches.
bool methodFromName(const std::string& name, SimilarityMethod& method) {
    for (const SimilarityMethodInfo& info : methods)
        if (name == info.name) {
            method = info.method;
            return true;
        }
    return false;
}

bool usesGaussian(SimilarityMethod method) {
    return method == SimilarityMethod::PdfModified || method == SimilarityMethod::Pdf ||
           method == SimilarityMethod::DistanceAngle;
}

namespace {

// %g gives the short form the messages show: 0.01 prints as "0.01" and 1e7 as "1e+07".
std::string amount(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

// The upper bound on to/step checked in validateSettings: 'to' 10 with a step of 1e-6 gives 1e7
// samples, which still passes, while any smaller step is refused.
constexpr double kMostSamples = 1e7;

// A peak amplitude·exp(−x² / peak width) is this wide at half its height.
double halfHeightWidth(double peakWidth) { return 2 * std::sqrt(std::log(2.0) * peakWidth); }

}  // namespace

// Returns 0 when the powder settings are refused, or when the compared range is empty.
std::size_t comparedSampleCount(SimilarityMethod method, const SimilaritySettings& s) {
    // The moving sums of the pattern: every window that overlaps the grid.
    if (method == SimilarityMethod::Powder)
        return validatePowderSettings(s.powder).empty() ? powderGridSize(s.powder) + deGelderPoints(s.powder) - 1 : 0;
    // The clamp to 1000 keeps the int cast defined even when the settings have not been validated
    // yet.
    const int radius = static_cast<int>(std::trunc(std::min(s.to, 1000.0)));
    std::size_t first = 0, end = 0;
    if (method == SimilarityMethod::DistanceAngle) {
        comparedRows(distanceAngleRows(radius, float(s.step)), s.from, s.to, s.step, first, end);
    } else {
        const float step = float(s.step);
        // A negative sample count becomes 0 here rather than wrapping to a huge size_t.
        const std::size_t size = static_cast<std::size_t>(std::max(0, sampleCount(radius, step)));
        comparedSamples(size, float(std::max(0.0, s.from)), float(s.to), step, first, end);
    }
    return end > first ? end - first : 0;
}

// The order of the checks matters. Non-finite values are refused before any comparison uses them,
// 'to' is bounded before to/step is taken, and whole numbers are required before samples are
// counted.
std::string validateSettings(SimilarityMethod method, const SimilaritySettings& s) {
    if (method == SimilarityMethod::Powder) return validatePowderSettings(s.powder);
    if (!std::isfinite(s.from) || !std::isfinite(s.to)) return "the range must be given by two numbers";
    // Written as !(step > 0) so that a NaN step is refused as well.
    if (!(s.step > 0) || !std::isfinite(s.step)) return "the step must be a positive number";
    if (usesGaussian(method) && (!(s.peakWidth > 0) || !std::isfinite(s.peakWidth)))
        return "the peak width must be a positive number";
    if (s.to < s.from) return "the upper end of the range ('to') must not be below its lower end ('from')";
    // The cut-off radius is an int and every cell range grows with it.
    if (s.to > 1000) return "the upper end of the range ('to') must not exceed 1000 \xc3\x85";
    // Samples are counted in ints, and each costs memory in every structure.
    if (s.to / s.step > kMostSamples)
        return "the step (" + amount(s.step) + " \xc3\x85) makes " + amount(std::floor(s.to / s.step)) +
               " samples up to 'to' (" + amount(s.to) + " \xc3\x85), more than " + amount(kMostSamples) +
               ": make the step larger";
    // Below 1 Å the truncated cut-off radius would be 0.
    if (s.to < 1)
        return "the upper end of the range ('to', " + amount(s.to) +
               " \xc3\x85) must be at least 1 \xc3\x85: distances are taken up to its whole number of \xc3\x85ngstr\xc3\xb6m";
    // Distances are taken and compared between whole ångströms: any other
    // value would be rounded without a word (7.01 to 7.99 all giving 7).
    for (const auto& [name, value] : {std::pair<const char*, double>{"from", s.from}, {"to", s.to}})
        if (value != std::round(value))
            return std::string("'") + name + "' (" + amount(value) +
                   " \xc3\x85) must be a whole number of \xc3\x85ngstr\xc3\xb6m: distances are taken and "
                   "compared between whole \xc3\x85ngstr\xc3\xb6m; use " +
                   amount(std::floor(value)) + " or " + amount(std::ceil(value));
    // Fewer than two compared samples make every structure look alike.
    const std::size_t compared = comparedSampleCount(method, s);
    // Compares the count after cutting to from..to, so a wide grid with a narrow range can still
    // be refused.
    if (compared < 2)
        return "the step (" + amount(s.step) + " \xc3\x85) leaves " + std::to_string(compared) +
               " compared sample" + (compared == 1 ? "" : "s") + " between 'from' (" + amount(s.from) +
               " \xc3\x85) and 'to' (" + amount(s.to) + " \xc3\x85): make the step smaller or the range wider";
    // The half-height width is 2·sqrt(ln 2 · w). The default w of 0.1 Å² gives about 0.53 Å, well
    // above the 0.01 Å step.
    if (usesGaussian(method)) {
        const double width = halfHeightWidth(s.peakWidth);
        // Setting the width equal to the step gives the smallest allowed w, step²/(4 ln 2). For a
        // step of 0.1 Å that is about 0.0036 Å².
        if (width < s.step)
            return "the peak width (" + amount(s.peakWidth) + " \xc3\x85\xc2\xb2) makes peaks " + amount(width) +
                   " \xc3\x85 wide at half height, narrower than the step (" + amount(s.step) +
                   " \xc3\x85) can sample: use a peak width of at least " +
                   amount(s.step * s.step / (4 * std::log(2.0))) + " \xc3\x85\xc2\xb2 or a smaller step";
        // The same relation bounds w from above: 'to' 10 Å allows at most 100/(4 ln 2), about 36
        // Å².
        if (width > s.to)
            return "the peak width (" + amount(s.peakWidth) + " \xc3\x85\xc2\xb2) makes peaks " + amount(width) +
                   " \xc3\x85 wide at half height, wider than the whole range up to 'to' (" + amount(s.to) +
                   " \xc3\x85): use a peak width of at most " + amount(s.to * s.to / (4 * std::log(2.0))) +
                   " \xc3\x85\xc2\xb2";
    }
    return std::string();
}

namespace {

// Decimal gigabytes: 2.5e9 bytes prints as "2.5 GB".
std::string gigabytes(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
    return text;
}

}  // namespace

// The step goes through float, as in the sampling itself. 'to' 10 with a step of 0.01 counts about
// 1001 samples per structure, and each thread builds one fingerprint at 12 bytes per sample.
MemoryEstimate memoryEstimate(SimilarityMethod method, const SimilaritySettings& s, std::size_t structures,
                              bool matrix, unsigned threads, const RunHoldings& holdings) {
    const double radius = std::trunc(s.to), step = float(s.step);
    double samples = std::floor(radius / step) + 1, building = 12 * samples;
    // The distance-angle build sums every angle column in double precision, while only the columns
    // a triangle reaches are held per structure.
    if (method == SimilarityMethod::DistanceAngle) {
        DistanceAngleSettings field;
        field.step = field.angleStep = float(s.step);
        field.sharpness = 1 / s.peakWidth;
        // Summed over every column in double precision; compared over those a triangle reaches.
        building = 8 * samples * double(distanceAngleColumns(field.angleStep));
        samples *= double(distanceAngleReachedColumns(field));
    } else if (method == SimilarityMethod::Powder) {
        samples = double(comparedSampleCount(method, s));
        building = 24 * samples;  // the pattern in double precision and its moving sums
    }
    const double n = double(structures);
    // A threads value of 0 means one worker per core, and the max keeps at least one worker when
    // hardware_concurrency reports 0.
    const double workers = double(std::max(1u, threads ? threads : std::thread::hardware_concurrency()));
    MemoryEstimate estimate;
    // Zero and negative parts are skipped, so they add neither bytes nor text to the list.
    const auto add = [&](const char* what, double bytes) {
        if (bytes <= 0) return;
        estimate.bytes += bytes;
        estimate.parts += (estimate.parts.empty() ? "" : ", ") + std::string(what) + " " + byteAmount(bytes);
    };
    add("held already", holdings.residentBytes);
    // Written straight into their rows; each thread sums one in double precision.
    add("fingerprints", n * samples * 4 + workers * building);
    // Each thread works on one pair of row blocks at a time.
    const double blockRows = std::max(1.0, std::min(n, double(gramBlockRows(static_cast<std::size_t>(samples)))));
    const double blocks = std::ceil(n / blockRows);
    const double chunk = std::min(samples, double(gramChunkColumns(static_cast<std::size_t>(blockRows))));
    // Block pairs, a block with itself included, number blocks·(blocks+1)/2, which is 6 for 3
    // blocks. At most one pair is counted per worker, each holding two double panels and a
    // 12-byte-per-cell square.
    add("Gram blocks",
        std::min(workers, blocks * (blocks + 1) / 2) * (2 * blockRows * chunk * 8 + blockRows * blockRows * 12));
    if (matrix) {
        // Rows of floats, each a vector of its own.
        add(holdings.matrices > 1 ? "matrices" : "matrix", double(std::max<std::size_t>(holdings.matrices, 1)) * n * (4 * n + 48));
        if (holdings.clustering) add("clustering", 2 * n * n + 64 * n);
        // The percentile's copy of the values with the raster, then the raster with its PNG.
        if (holdings.heatMap) add("heat map", 3 * n * n);
    }
    return estimate;
}

// When the estimate fits, returns empty; otherwise a sentence with the per-structure grid, counted
// as memoryEstimate counts samples.
std::string resourceProblem(SimilarityMethod method, const SimilaritySettings& s, std::size_t structures, bool matrix,
                            unsigned threads, double limitBytes, const RunHoldings& holdings) {
    const MemoryEstimate estimate = memoryEstimate(method, s, structures, matrix, threads, holdings);
    if (estimate.bytes <= limitBytes) return std::string();
    const double step = float(s.step);
    std::string grid = std::to_string(static_cast<long long>(std::floor(std::trunc(s.to) / step) + 1)) + " samples";
    // The second distance-angle figure is floor(70/step)+1, as the code computes it.
    if (method == SimilarityMethod::DistanceAngle)
        grid = "a grid of " + std::to_string(static_cast<long long>(std::floor(std::trunc(s.to) / step) + 1)) + " x " +
               std::to_string(static_cast<long long>(std::floor(70 / step) + 1));
    return "these settings need about " + gigabytes(estimate.bytes) + " (" + grid + " per structure" +
           (matrix ? ", and the " + std::to_string(structures) + " x " + std::to_string(structures) + " matrix" : "") +
           "; " + estimate.parts + "), more than the " + gigabytes(limitBytes) + " this machine allows";
}


