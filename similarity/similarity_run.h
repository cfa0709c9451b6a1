#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "io/atomic_file.h"
#include "model/loaded_structure.h"
#include "similarity/clustering.h"
#include "similarity/duplicate_groups.h"
#include "similarity/gram_measure.h"
#include "similarity/nearest_neighbours.h"
#include "similarity/similarity_matrix.h"
#include "similarity/similarity_settings.h"

// Where a running command stands, for a progress display on another thread,
// and the user's request to stop.
struct SimilarityProgress {
    std::atomic<int> fingerprintsDone{0};
    std::atomic<int> rowsDone{0};
    std::atomic<bool> cancel{false};
};

// The fingerprints of several pair methods made in one pass: the methods
// that describe a structure by its pair distances (pdf-modified, pdf and the
// two histograms) share one pair list per structure when their cut-off and
// hydrogen settings agree and no fingerprint files are asked for. Handed to
// each method's run in turn, over one list of structures: the first pair
// method to run also makes the rows of the planned ones, which take them when
// their turn comes (and only for the same list: ids, names and paths).
class SharedPairFingerprints {
public:
    // The methods and settings the runs will ask for, in any order.
    explicit SharedPairFingerprints(std::vector<std::pair<SimilarityMethod, SimilaritySettings>> planned);
    ~SharedPairFingerprints();
    SharedPairFingerprints(const SharedPairFingerprints&) = delete;
    SharedPairFingerprints& operator=(const SharedPairFingerprints&) = delete;

private:
    struct Made;
    std::vector<std::pair<SimilarityMethod, SimilaritySettings>> planned_;
    std::vector<Made> made_;
    friend struct FingerprintSet computeFingerprints(const std::vector<LoadedStructure>&, SimilarityMethod,
                                                     const SimilaritySettings&, const struct SimilarityOptions&);
};

struct SimilarityOptions {
    unsigned threads = 0;                    // 0: one per core
    SimilarityProgress* progress = nullptr;  // optional
    // The id in each structure's fingerprint file name, when it is not the
    // structure's place in the list (a share of a larger run).
    std::vector<int> fileIds;
    // Where the fingerprint files asked for are staged, to land with the
    // run's other outputs; none: each is written as it is made.
    OutputBatch* fingerprintFiles = nullptr;
    // Pair lists shared with the methods that follow; none: each method its own.
    SharedPairFingerprints* sharedPairs = nullptr;
};

// What a comparison should produce besides (or instead of) the matrix.
struct ComparisonRequest {
    bool matrix = true;           // false: never hold n × n; neighbours and groups computed blockwise
    bool clustering = false;      // the dendrogram's merges (needs the matrix)
    std::size_t neighbours = 0;   // K nearest per structure, 0 for none
    bool duplicates = false;      // groups below duplicateBelow
    float duplicateBelow = 0;
    // A fingerprint row to measure every structure against (a measured powder
    // pattern's), of the method's compared length; empty for none.
    std::vector<float> reference;
};

struct SimilarityResult {
    std::string error;                  // settings refused: nothing was computed
    bool cancelled = false;             // stopped by the user: no matrix, nothing logged
    SimilarityMatrix matrix;            // n × n, row and column k for structure k
    std::vector<std::string> problems;  // structures that could not be described, one line each
    std::vector<std::string> writeFailures;  // fingerprint files asked for and not written, with the reasons
    Clustering clustering;              // when asked for
    std::vector<std::vector<Neighbour>> neighbours;  // when asked for, per structure
    // When asked for: with the matrix, the groups the dendrogram joins below the
    // threshold; without it, the connected components of the pairs below it.
    std::vector<DuplicateGroup> duplicates;
    // With duplicates asked for: every pair (i < j) below the threshold, in order.
    std::vector<std::pair<std::size_t, std::size_t>> pairsBelow;
    // With a reference row: each structure's distance to it, in structure order.
    std::vector<float> toReference;
};

// One structure's fingerprint as a command compares it: a sampled curve
// (samples at j·step), or for distance-angle a field of perimeter rows and
// mean-angle columns. `problem` says why a structure has no environment.
struct StructureFingerprint {
    std::vector<float> curve;
    std::vector<std::vector<float>> field;
    std::string problem;
};
// Nothing is written or logged; settings are not checked (see validateSettings).
StructureFingerprint computeFingerprint(const LoadedStructure& structure, SimilarityMethod method,
                                        const SimilaritySettings& settings);

// The fingerprints of one command, each cut to the samples its measure
// compares, one row per structure in list order.
struct FingerprintSet {
    MeasureForm form = MeasureForm::Ratio;
    FingerprintRows rows;
    std::vector<std::string> problems;  // structures that could not be described, one line each
    std::vector<std::string> writeFailures;  // fingerprint files not written, with the reasons
    std::vector<std::string> logLines;  // the run-log lines of the descriptions, in structure order
    // The structure (list index) each of those lines is about.
    std::vector<std::size_t> problemOwners, writeFailureOwners, logLineOwners;
    bool cancelled = false;
};
FingerprintSet computeFingerprints(const std::vector<LoadedStructure>& structures, SimilarityMethod method,
                                   const SimilaritySettings& settings, const SimilarityOptions& options = {});
MeasureForm measureForm(SimilarityMethod method);
// How many samples every row of a FingerprintSet of this method and these settings has.
std::size_t fingerprintRowLength(SimilarityMethod method, const SimilaritySettings& settings);

// One similarity command over every structure, in list order: a fingerprint
// per structure (written to its file when asked), then every pair compared.
// Fingerprints and matrix rows are computed in parallel with results that do
// not depend on the thread count. The run-log lines of the command are written
// at the end, in structure order; a cancelled run writes none.
SimilarityResult runSimilarity(const std::vector<LoadedStructure>& structures, SimilarityMethod method,
                               const SimilaritySettings& settings, const SimilarityOptions& options = {});

// The same with more to produce: neighbours, duplicate groups, the clustering,
// or no matrix at all (then neighbours and groups come from the blocks).
SimilarityResult runComparison(const std::vector<LoadedStructure>& structures, SimilarityMethod method,
                               const SimilaritySettings& settings, const ComparisonRequest& request,
                               const SimilarityOptions& options = {});

// What follows the matrix entries: the clustering, neighbours and groups the
// request asks for (from the matrix in `result`, or from the lists filled
// block by block without it), the problems, and the run-log lines. `set`
// holds every structure's row; its problems and lines move into the result.
// Each row's distance to `reference` (NaN for all when the lengths differ).
std::vector<float> distancesToReference(const FingerprintSet& set, const std::vector<float>& reference);

void completeComparison(FingerprintSet& set, SimilarityMethod method, const ComparisonRequest& request,
                        const NeighbourLists& neighbours, const PairsBelow& pairs,
                        std::chrono::steady_clock::time_point started, SimilarityResult& result);
