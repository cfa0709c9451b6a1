#pragma once

#include <cstddef>
#include <string>

#include "geometry/work_budget.h"
#include "powder/powder_settings.h"

// Which controls the settings dialog shows for a method.
enum class SettingsKind { Profile = 0, Histogram = 1, Pdf = 2, Powder = 3 };

// The parameters of one similarity command; every command starts from its own defaults.
struct SimilaritySettings {
    double from = 0.0;       // Å, lower end of the compared range, a whole number
    double to = 10.0;        // Å, upper end, a whole number: the cut-off radius
    double step = 0.01;      // Å, sampling step or histogram bin width
    double peakWidth = 0.1;  // Å², w in exp(−x²/w)
    bool writeFingerPrints = false;
    bool includeHydrogens = false;
    bool methodOption = true;  // "use weights" (histograms) or "optimize" (PDF)
    // The powder method's own settings (2θ range, wavelength, peaks, B, the
    // triangle width); the pair methods' range, step and peak width do not apply to it.
    PowderSettings powder;
};

enum class SimilarityMethod { PdfModified, Pdf, DistanceAngle, Histogram, Cumulative, Powder };

// What distinguishes one command from another.
struct SimilarityMethodInfo {
    SimilarityMethod method;
    const char* name;          // command-line name
    const char* menuText;
    int menuId;
    const char* title;         // heading of the matrix and of the diagram
    const char* fileFormat;    // fingerprint file name, "%d" the structure id
    SettingsKind kind;
    SimilaritySettings defaults;
};

const SimilarityMethodInfo& methodInfo(SimilarityMethod method);
// The method of a command-line name, or false.
bool methodFromName(const std::string& name, SimilarityMethod& method);
// Whether the method smears distances with a Gaussian (and so reads peakWidth).
bool usesGaussian(SimilarityMethod method);

// Empty when a command can run with these settings; otherwise what is wrong,
// in a sentence for the user, in terms of the settings: a range or step that
// leaves fewer than two compared samples, a peak narrower than the step can
// sample or wider than the whole range (for the methods with peaks).
std::string validateSettings(SimilarityMethod method, const SimilaritySettings& settings);

// How many samples (rows of the field, for distance-angle) a comparison with
// these settings uses.
std::size_t comparedSampleCount(SimilarityMethod method, const SimilaritySettings& settings);

// What a run holds at its peak besides one method's fingerprints and their
// Gram blocks, for the memory estimate.
struct RunHoldings {
    double residentBytes = 0;    // held already: the program and the structures read
    std::size_t matrices = 1;    // matrices held at once (one per method when every method runs)
    bool clustering = true;      // the dendrogram's working triangle
    bool heatMap = false;        // a heat map made from the matrix (its raster and PNG)
};

// The peak memory of a run of `structures` structures, in bytes, with what it
// is made of ("fingerprints 12 MB, matrix 900 MB, ..."): the fingerprints
// (held twice while they are made), one being built on each thread, each
// thread's Gram blocks in double precision, and with `matrix` the matrices,
// the clustering's triangle and a heat map. Text and CSV outputs are
// written a row at a time and add nothing.
struct MemoryEstimate {
    double bytes = 0;
    std::string parts;
};
MemoryEstimate memoryEstimate(SimilarityMethod method, const SimilaritySettings& settings, std::size_t structures,
                              bool matrix, unsigned threads, const RunHoldings& holdings = {});

// Whether such a run fits in `limitBytes`: empty when it does, else a
// sentence with the estimate and the limit.
std::string resourceProblem(SimilarityMethod method, const SimilaritySettings& settings, std::size_t structures,
                            bool matrix, unsigned threads, double limitBytes, const RunHoldings& holdings = {});


