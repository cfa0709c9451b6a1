/*
 * Runs a similarity command: it validates the settings, computes one row of compared samples per
 * structure, then measures those rows pairwise into a matrix, neighbour lists or duplicate groups,
 * and reports problems and log lines. computeFingerprints describes the structures in parallel and
 * writes each one's samples straight into its preallocated row of a FingerprintSet. Pair methods
 * with the same truncated cut-off and hydrogen setting can share one pair list per structure; the
 * extra sets are parked in SharedPairFingerprints until their own commands ask for them.
 * runComparison feeds gramMeasures blocks either into a full matrix or into NeighbourLists and
 * PairsBelow, and completeComparison derives clustering, neighbours and duplicates from whichever
 * was kept.
 */
#include "similarity/similarity_run.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>

#include "io/run_log.h"
#include "io/run_log_capture.h"
#include "similarity/field_measure.h"
#include "similarity/fingerprint.h"
#include "similarity/fingerprint_angle.h"
#include "similarity/fingerprint_comparison.h"
#include "similarity/fingerprint_files.h"
#include "similarity/gaussian_window.h"
#include "similarity/gram_measure.h"
#include "similarity/histogram_fingerprint.h"
#include "similarity/parallel_for.h"
#include "similarity/pdf_fingerprint.h"
#include "similarity/stop_request.h"
#include "similarity/triangle_environment.h"
#include "powder/powder_pattern.h"

namespace {

// The settings as one command uses them: single-precision parameters, the
// cut-off radius, the Gaussian's sharpness.
struct Parameters {
    SimilarityMethod method;
    SimilaritySettings settings;
    int cutoffRadius;
    float step;
    float sharpness;
    OutputBatch* files = nullptr;  // where fingerprint files are staged; none: written at once
};

// What a structure contributes to the matrix: a sampled curve or a 2-D field.
struct Described {
    std::vector<float> curve;
    std::vector<std::vector<float>> field;
    // finishSet reports this text against the structure's file name.
    std::string problem;
    std::string writeFailure;  // the fingerprint file's, when asked for and not written
    // These are the lines the run log received while this structure was described.
    // completeComparison appends them later, in structure order.
    std::vector<std::string> logLines;
};

// Distances up to here can still reach a compared sample (a little margin on top).
double profileReach(int cutoffRadius, float step, float halfWindow) {
    // Example: 1000 samples, a half window of 30 and a step of 0.01 give a reach of (1000 + 30 +
    // 1) · 0.01 = 10.31.
    return (sampleCount(cutoffRadius, step) + double(halfWindow) + 1) * double(step);
}

// These four methods all describe a structure from a PairEnvironment, which is why only they can
// share one.
bool isPairMethod(SimilarityMethod m) {
    return m == SimilarityMethod::PdfModified || m == SimilarityMethod::Pdf || m == SimilarityMethod::Histogram ||
           m == SimilarityMethod::Cumulative;
}

// How far a pair method's pairs must reach.
double pairReach(const Parameters& p) {
    // Each Gaussian method uses the half window of its own fingerprint class, at unit amplitude
    // and the command's sharpness, so the reach matches what that class will sample.
    switch (p.method) {
        case SimilarityMethod::PdfModified:
            return profileReach(p.cutoffRadius, p.step, FingerPrint::halfWindow(p.step, 1.0f, p.sharpness));
        case SimilarityMethod::Pdf:
            return profileReach(p.cutoffRadius, p.step, PdfFingerPrint::halfWindow(p.step, 1.0f, p.sharpness));
        case SimilarityMethod::Histogram:
        case SimilarityMethod::Cumulative: return HistogramFingerPrint::reachFor(p.cutoffRadius, p.step);
        default: return p.cutoffRadius;
    }
}

// The pair list one structure is described by: `shared` when several methods
// use one (made with the largest reach among them; pairs beyond a method's
// reach add nothing to its samples), or one of its own.
std::shared_ptr<PairEnvironment> pairEnvironment(const LoadedStructure& s, const Parameters& p,
                                                 std::shared_ptr<PairEnvironment> shared) {
    // A shared list is used as it is; its reach was set by the caller to cover every method that
    // shares it.
    if (shared) return shared;
    return std::make_shared<PairEnvironment>(s, p.cutoffRadius, p.settings.includeHydrogens, pairReach(p));
}

// Where a structure's compared samples go: `length` floats, zero already,
// the final row of its fingerprint.
struct RowTarget {
    float* row;
    std::size_t length;
};

// The field uses one step for both distance and angle, and unit amplitude.
DistanceAngleSettings fieldSettings(const Parameters& p) {
    DistanceAngleSettings field;
    field.step = field.angleStep = p.step;
    field.amplitude = 1.0;
    field.sharpness = p.sharpness;
    return field;
}

// The triangles that can touch the field: perimeters below the field's reach
// as well as below L, found in an environment only as wide as they need.
std::unique_ptr<TriangleEnvironment> fieldTriangles(const LoadedStructure& structure, const Parameters& p) {
    const float limit =
        std::min(trianglePerimeterLimit(p.cutoffRadius), distanceAngleFieldReach(p.cutoffRadius, fieldSettings(p)));
    return std::make_unique<TriangleEnvironment>(structure, p.cutoffRadius, p.settings.includeHydrogens, 0.0, limit);
}

void describeByTriangles(const LoadedStructure& structure, const Parameters& p, const std::string& file,
                         Described& out, const RowTarget* target) {
    const DistanceAngleSettings field = fieldSettings(p);
    // With a target row and no file to write, the full field is never needed.
    if (target && file.empty()) {
        // Straight into the row: the compared rows of the field, nothing else kept.
        std::unique_ptr<TriangleEnvironment> environment = fieldTriangles(structure, p);
        environment->buildEnvironment();
        out.problem = environment->problem();
        const std::size_t rows = distanceAngleRows(p.cutoffRadius, field.step);
        const std::size_t width = distanceAngleReachedColumns(field);
        std::size_t first, end;
        comparedRows(rows, p.settings.from, p.settings.to, p.settings.step, first, end);
        // If the compared rows do not fit the target, the row is left all zero.
        if ((end - first) * width <= target->length)
            distanceAngleFieldRows(environment->triangles(), p.cutoffRadius, field, first, end, width, target->row);
        return;
    }
    // The whole field is built here, either because a fingerprint file is wanted or because there
    // is no target row, as in computeFingerprint.
    FingerPrintAngle fp(fieldTriangles(structure, p));
    fp.setStep(field.step);
    fp.setAngleStep(field.angleStep);
    fp.setAmplitude(field.amplitude);
    fp.setSharpness(field.sharpness);
    fp.compute();
    out.problem = fp.environment().problem();
    if (!file.empty()) out.writeFailure = writeAngleFieldFile(file, fp.field(), p.files);
    out.field = fp.field();
}

void appendSamples(const Described& d, const Parameters& p, std::vector<float>& rows);

// The compared samples of a curve or field into the row; the rest goes.
void intoTarget(Described& d, const Parameters& p, const RowTarget& target) {
    // The buffer is thread_local, so each worker reuses one buffer across all its structures
    // instead of allocating one per call.
    thread_local std::vector<float> samples;
    samples.clear();
    appendSamples(d, p, samples);
    // Samples beyond the row's length are dropped, and a shorter result leaves the row's tail at
    // zero.
    std::copy_n(samples.begin(), std::min(samples.size(), target.length), target.row);
    // The row now holds the samples, so the curve and field are freed and no fingerprint is held
    // twice.
    d.curve = {};
    d.field = {};
}

Described describe(const LoadedStructure& structure, int id, const Parameters& p, const RowTarget* target = nullptr,
                   std::shared_ptr<PairEnvironment> shared = nullptr) {
    Described out;
    // An entry whose file failed is no structure: say the file's reason, not what its empty cell lacks.
    if (!structure.unreadReason.empty()) {
        out.problem = "not read (" + structure.unreadReason + "), so it has no fingerprint";
        return out;
    }
    // Captures the log lines written while this structure is described, so they can be replayed
    // later in structure order.
    RunLogCapture capture;
    const SimilarityMethodInfo& info = methodInfo(p.method);
    // The name is computed even when no file is written.
    const std::string file = fingerPrintFileName(info.fileFormat, id);
    const bool write = p.settings.writeFingerPrints;
    switch (p.method) {
        case SimilarityMethod::PdfModified: {
            // With a shared environment, this fingerprint and the other pair methods read the same
            // pair list.
            FingerPrint fp(pairEnvironment(structure, p, shared));
            fp.setParameters(p.step, 1.0f, p.sharpness);
            fp.compute();
            out.problem = fp.environment().problem();
            if (write) out.writeFailure = writeProfileFile(file, fp.profile(), fp.step(), p.files);
            out.curve = fp.profile();
            break;
        }
        case SimilarityMethod::Pdf: {
            PdfFingerPrint fp(pairEnvironment(structure, p, shared));
            fp.setParameters(p.step, 1.0f, p.sharpness);
            // methodOption selects the baseline fit here; for the histogram methods it selects
            // mass weighting.
            const bool optimize = p.settings.methodOption;
            fp.compute(optimize);
            out.problem = fp.environment().problem();
            // Without the baseline fit the file still carries G(r): slope 0, nothing subtracted.
            if (write)
                out.writeFailure = writePdfFile(file, optimize ? fp.slope() : 0.0f, optimize ? fp.corrected() : fp.g(),
                                                fp.g(), fp.step(), p.files);
            out.curve = optimize ? fp.corrected() : fp.g();
            break;
        }
        case SimilarityMethod::Histogram:
        case SimilarityMethod::Cumulative: {
            HistogramFingerPrint fp(pairEnvironment(structure, p, shared));
            fp.setBinWidth(p.step);
            const bool weights = p.settings.methodOption;
            if (p.method == SimilarityMethod::Histogram) {
                fp.computeHistograms();
                out.curve = weights ? fp.weighted() : fp.counts();
                if (write) out.writeFailure = writeHistogramFile(file, out.curve, fp.binWidth(), p.files);
            } else {
                fp.computeCumulativeHistograms();
                out.curve = weights ? fp.cumulativeWeighted() : fp.cumulativeCounts();
                if (write) out.writeFailure = writeCumulativeHistogramFile(file, out.curve, fp.binWidth(), p.files);
            }
            out.problem = fp.environment().problem();
            break;
        }
        case SimilarityMethod::DistanceAngle:
            // An empty file name tells describeByTriangles not to write a file.
            describeByTriangles(structure, p, write ? file : std::string(), out, target);
            break;
        case SimilarityMethod::Powder: {
            // A copy: the pattern reads the cell atoms, which expands the structure.
            LoadedStructure copy = structure;
            const PowderPattern pattern = simulatePowderPattern(copy, p.settings.powder);
            out.problem = pattern.problem;
            if (pattern.problem.empty()) {
                // The compared curve is a moving sum over deGelderPoints points. rowLength expects
                // exactly that length: the grid size plus deGelderPoints − 1.
                out.curve = movingSum(pattern.intensity, deGelderPoints(p.settings.powder));
                if (write) out.writeFailure = writePatternFile(file, pattern, p.files);
            }
            break;
        }
    }
    // Only with a target row: a structure with nothing described leaves its row zero, and
    // finishSet then reports it as empty.
    if (target && (!out.curve.empty() || !out.field.empty())) intoTarget(out, p, *target);
    out.logLines = capture.takeLines();
    return out;
}

Parameters parametersOf(SimilarityMethod method, const SimilaritySettings& settings) {
    // The cut-off is `to` truncated, so 10.7 gives 10. For Gaussian methods the sharpness is 1 /
    // peakWidth, so a width of 0.05 gives 20; otherwise it is 0.
    return Parameters{method, settings, static_cast<int>(std::trunc(settings.to)), static_cast<float>(settings.step),
                      usesGaussian(method) ? static_cast<float>(1.0 / settings.peakWidth) : 0.0f};
}

// Cancellation is possible only when a progress record is given, since it carries the flag.
bool cancelled(const SimilarityOptions& options) { return options.progress && options.progress->cancel; }

}  // namespace

StructureFingerprint computeFingerprint(const LoadedStructure& structure, SimilarityMethod method,
                                        const SimilaritySettings& settings) {
    // No file is written for a single fingerprint computed on its own.
    SimilaritySettings quiet = settings;
    quiet.writeFingerPrints = false;
    Described d = describe(structure, 0, parametersOf(method, quiet));
    return StructureFingerprint{std::move(d.curve), std::move(d.field), std::move(d.problem)};
}

namespace {

// The compared samples of one described structure, appended to `rows`.
void appendSamples(const Described& d, const Parameters& p, std::vector<float>& rows) {
    // A powder curve goes in whole, since its length already equals rowLength.
    if (p.method == SimilarityMethod::Powder) {
        rows.insert(rows.end(), d.curve.begin(), d.curve.end());
    } else if (p.method == SimilarityMethod::DistanceAngle) {
        std::size_t first, end;
        comparedRows(d.field.size(), p.settings.from, p.settings.to, p.settings.step, first, end);
        // Only the columns a triangle can reach: the others are zero in every field.
        const std::size_t width = distanceAngleReachedColumns(fieldSettings(p));
        for (std::size_t r = first; r < end; ++r)
            rows.insert(rows.end(), d.field[r].begin(),
                        d.field[r].begin() + static_cast<std::ptrdiff_t>(std::min(width, d.field[r].size())));
    } else {
        std::size_t start, end;
        // A negative `from` is clamped to 0, so samples start no earlier than r = 0.
        comparedSamples(d.curve.size(), float(std::max(0.0, p.settings.from)), float(p.settings.to), p.step, start,
                        end);
        rows.insert(rows.end(), d.curve.begin() + static_cast<std::ptrdiff_t>(start),
                    d.curve.begin() + static_cast<std::ptrdiff_t>(end));
    }
}

// How many samples of a fingerprint the command compares: one length for
// every structure, fixed by the settings.
std::size_t rowLength(const Parameters& p) {
    const SimilaritySettings& s = p.settings;
    std::size_t first = 0, end = 0;
    switch (p.method) {
        case SimilarityMethod::Powder:
            // An invalid powder setting gives length 0, so every row is empty.
            return validatePowderSettings(s.powder).empty() ? powderGridSize(s.powder) + deGelderPoints(s.powder) - 1
                                                            : 0;
        case SimilarityMethod::DistanceAngle:
            comparedRows(distanceAngleRows(p.cutoffRadius, p.step), s.from, s.to, s.step, first, end);
            return (end - first) * distanceAngleReachedColumns(fieldSettings(p));
        case SimilarityMethod::Histogram:
        case SimilarityMethod::Cumulative: {
            // The histogram has floor(cut-off / bin width) bins: a cut-off of 10 and a width of
            // 0.3 give 33, and a non-positive width gives none.
            const double bins = p.step > 0 ? std::floor(double(p.cutoffRadius) / double(p.step)) : 0;
            comparedSamples(bins > 0 ? static_cast<std::size_t>(bins) : 0, float(std::max(0.0, s.from)), float(s.to),
                            p.step, first, end);
            return end - first;
        }
        case SimilarityMethod::PdfModified:
        case SimilarityMethod::Pdf:
            comparedSamples(static_cast<std::size_t>(std::max(0, sampleCount(p.cutoffRadius, p.step))),
                            float(std::max(0.0, s.from)), float(s.to), p.step, first, end);
            return end - first;
    }
    // This is reached only for a method value outside the listed cases.
    return 0;
}

}  // namespace

std::size_t fingerprintRowLength(SimilarityMethod method, const SimilaritySettings& settings) {
    return rowLength(parametersOf(method, settings));
}

// The measure form chosen here is the one directMeasure and gramMeasures apply to this method's
// rows.
MeasureForm measureForm(SimilarityMethod method) {
    switch (method) {
        case SimilarityMethod::Pdf: return MeasureForm::Signed;
        case SimilarityMethod::DistanceAngle: return MeasureForm::Field;
        case SimilarityMethod::Powder: return MeasureForm::Cosine;
        default: return MeasureForm::Ratio;
    }
}

namespace {

// The problems, write failures and log lines of the described structures
// into the set, whose rows hold their fingerprints already.
void finishSet(FingerprintSet& set, std::vector<Described>& described, const Parameters& p,
               const std::vector<LoadedStructure>& structures) {
    for (std::size_t i = 0; i < described.size(); ++i) {
        Described& d = described[i];
        const auto first = set.rows.values.begin() + static_cast<std::ptrdiff_t>(i * set.rows.length);
        // An empty fingerprint makes every distance to it 0/0: say why rather than print NaN silently.
        if (d.problem.empty() &&
            std::all_of(first, first + static_cast<std::ptrdiff_t>(set.rows.length), [](float v) { return v == 0; }))
            d.problem = p.method == SimilarityMethod::Powder
                            ? "no reflection lies within the 2-theta range, so the pattern is empty and distances "
                              "to it are undefined; widen the range"
                        : p.method == SimilarityMethod::DistanceAngle
                            ? "no triangle of atoms has a perimeter within the compared range, so the fingerprint "
                              "is empty and distances to it are undefined; raise 'to'"
                            : "no pair of atoms lies within the compared range, so the fingerprint is empty and "
                              "distances to it are undefined; raise 'to'";
        // The owner indices keep each message tied to its structure's position in the list.
        if (!d.problem.empty()) {
            set.problems.push_back(structures[i].fileName + ": " + d.problem);
            set.problemOwners.push_back(i);
        }
        if (!d.writeFailure.empty()) {
            set.writeFailures.push_back(d.writeFailure);
            set.writeFailureOwners.push_back(i);
        }
        set.logLines.insert(set.logLines.end(), d.logLines.begin(), d.logLines.end());
        set.logLineOwners.insert(set.logLineOwners.end(), d.logLines.size(), i);
        // Each description is freed as soon as it has been reported.
        d = Described{};
    }
}

bool sameSettings(const SimilaritySettings& a, const SimilaritySettings& b) {
    // Only the settings that shape pair fingerprints are compared; the powder settings take no
    // part.
    return a.from == b.from && a.to == b.to && a.step == b.step && a.peakWidth == b.peakWidth &&
           a.writeFingerPrints == b.writeFingerPrints && a.includeHydrogens == b.includeHydrogens &&
           a.methodOption == b.methodOption;
}

// What tells one list of structures from another: ids, names and paths.
std::vector<std::string> identityOf(const std::vector<LoadedStructure>& structures) {
    std::vector<std::string> identity;
    identity.reserve(structures.size());
    for (const LoadedStructure& s : structures)
        identity.push_back(std::to_string(s.id()) + '\0' + s.fileName + '\0' + s.filePath);
    return identity;
}

}  // namespace

// A set computed alongside an earlier command's set. It is kept until a command with the same
// method, settings and structure identity takes it.
struct SharedPairFingerprints::Made {
    SimilarityMethod method;
    SimilaritySettings settings;
    std::vector<std::string> identity;  // of the structures, in list order
    FingerprintSet set;
};

SharedPairFingerprints::SharedPairFingerprints(std::vector<std::pair<SimilarityMethod, SimilaritySettings>> planned)
    : planned_(std::move(planned)) {}
SharedPairFingerprints::~SharedPairFingerprints() = default;

FingerprintSet computeFingerprints(const std::vector<LoadedStructure>& structures, SimilarityMethod method,
                                   const SimilaritySettings& settings, const SimilarityOptions& options) {
    SharedPairFingerprints* shared = options.sharedPairs;
    std::vector<Parameters> methods{parametersOf(method, settings)};
    std::vector<std::string> identity;
    // Sharing applies only to pair methods, and only when this command writes no fingerprint
    // files.
    if (shared && isPairMethod(method) && !settings.writeFingerPrints) {
        identity = identityOf(structures);
        for (auto m = shared->made_.begin(); m != shared->made_.end(); ++m)
            if (m->method == method && sameSettings(m->settings, settings) && m->identity == identity) {
                // The parked set is moved out and erased, so it serves one command only.
                FingerprintSet set = std::move(m->set);
                shared->made_.erase(m);
                // Progress shows every fingerprint as done at once.
                if (options.progress) options.progress->fingerprintsDone = static_cast<int>(structures.size());
                return set;
            }
        // The pair methods still to come that can use the same pair lists.
        for (auto m = shared->planned_.begin(); m != shared->planned_.end();) {
            const bool same = m->first == method && sameSettings(m->second, settings);
            // A companion has the same truncated cut-off and hydrogen setting, so one
            // PairEnvironment built at the largest reach serves both. For example, `to` values of
            // 10.2 and 10.9 both give a cut-off of 10. A companion must also write no files.
            const bool companion = !same && isPairMethod(m->first) && !m->second.writeFingerPrints &&
                                   std::trunc(m->second.to) == std::trunc(settings.to) &&
                                   m->second.includeHydrogens == settings.includeHydrogens;
            if (companion) methods.push_back(parametersOf(m->first, m->second));
            // The planned entry matching this command, and each companion, leave the plan so
            // neither is computed again.
            m = same || companion ? shared->planned_.erase(m) : m + 1;
        }
    }
    double reach = 0;
    // The shared list reaches as far as the farthest-reaching method among them needs.
    for (const Parameters& p : methods) reach = std::max(reach, pairReach(p));
    // A method computed alone gets its own environment inside describe.
    const bool sharing = methods.size() > 1;
    const int n = static_cast<int>(structures.size());
    // Each fingerprint goes straight into its final row, nothing held twice.
    std::vector<FingerprintSet> sets(methods.size());
    std::vector<std::vector<Described>> described(methods.size());
    for (std::size_t m = 0; m < methods.size(); ++m) {
        methods[m].files = options.fingerprintFiles;
        sets[m].form = measureForm(methods[m].method);
        sets[m].rows.count = static_cast<std::size_t>(n);
        sets[m].rows.length = rowLength(methods[m]);
        // Rows start at zero, so a structure whose describe writes nothing keeps a zero row.
        sets[m].rows.values.assign(sets[m].rows.count * sets[m].rows.length, 0.0f);
        described[m].resize(static_cast<std::size_t>(n));
    }
    parallelFor(n, options.threads, [&](int i) {
        // Once cancel is set, structures not yet started are skipped.
        if (cancelled(options)) return;
        // Ties the progress cancel flag, when there is one, to this structure's work.
        const StopScope scope(options.progress ? &options.progress->cancel : nullptr);
        const std::size_t k = static_cast<std::size_t>(i);
        // fileIds number the fingerprint files; without one, the structure's index is used.
        const int id = k < options.fileIds.size() ? options.fileIds[k] : i;
        std::shared_ptr<PairEnvironment> environment;
        // The shared list uses methods[0]'s cut-off, which every companion shares, together with
        // the largest reach.
        if (sharing)
            environment = std::make_shared<PairEnvironment>(structures[k], methods[0].cutoffRadius,
                                                            settings.includeHydrogens, reach);
        for (std::size_t m = 0; m < methods.size(); ++m) {
            // Each worker writes only row k of each set, so workers never write the same floats.
            const RowTarget target{sets[m].rows.values.data() + k * sets[m].rows.length, sets[m].rows.length};
            described[m][k] = describe(structures[k], id, methods[m], &target, environment);
        }
        if (options.progress) ++options.progress->fingerprintsDone;
    });
    // A cancelled run returns an empty set marked cancelled, and no companion is parked.
    if (cancelled(options)) {
        FingerprintSet set;
        set.cancelled = true;
        return set;
    }
    for (std::size_t m = 0; m < methods.size(); ++m) finishSet(sets[m], described[m], methods[m], structures);
    // Every set after the first belongs to a companion; `shared` is non-null here, because
    // companions are only added when it is.
    for (std::size_t m = 1; m < methods.size(); ++m)
        shared->made_.push_back({methods[m].method, methods[m].settings, identity, std::move(sets[m])});
    return std::move(sets[0]);
}

void completeComparison(FingerprintSet& set, SimilarityMethod method, const ComparisonRequest& request,
                        const NeighbourLists& neighbours, const PairsBelow& pairs,
                        std::chrono::steady_clock::time_point started, SimilarityResult& result) {
    const std::size_t n = set.rows.count;
    // A group's largest distance straight from its fingerprints: the same
    // number with or without the matrix.
    const auto distance = [&set](std::size_t i, std::size_t j) {
        return directMeasure(set.rows.row(i), set.rows.row(j), set.rows.length, set.form);
    };
    if (request.matrix) {
        // Duplicate groups need the clustering even when clustering itself was not requested.
        if (request.clustering || request.duplicates) result.clustering = clusterMatrix(result.matrix);
        if (request.neighbours > 0) result.neighbours = nearestNeighbours(result.matrix, request.neighbours);
        if (request.duplicates) {
            result.duplicates = dendrogramGroups(n, result.clustering, request.duplicateBelow, distance);
            // The pairs below the threshold are collected row by row with i < j.
            for (std::size_t i = 0; i < n; ++i)
                for (std::size_t j = i + 1; j < n; ++j)
                    if (result.matrix[i][j] < request.duplicateBelow) result.pairsBelow.push_back({i, j});
        }
    } else {
        // Without a matrix, the lists were already built during measuring.
        if (request.neighbours > 0) result.neighbours = neighbours.lists();
        if (request.duplicates) {
            result.duplicates = pairs.groups(distance);
            result.pairsBelow = pairs.pairs();
            // Sorting makes the pair list independent of the order in which blocks were measured.
            std::sort(result.pairsBelow.begin(), result.pairsBelow.end());
        }
    }
    result.problems = std::move(set.problems);
    result.writeFailures = std::move(set.writeFailures);
    // Log lines reach the log only now, in structure order.
    for (const std::string& line : set.logLines) appendToLog(line);
    if (method == SimilarityMethod::DistanceAngle) {
        const long elapsed = static_cast<long>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
        char line[64];
        std::snprintf(line, sizeof line, "OnComputeFingerPrint_a time is: %ldms\n", elapsed);
        appendToLog(line);
    }
}

SimilarityResult runSimilarity(const std::vector<LoadedStructure>& structures, SimilarityMethod method,
                               const SimilaritySettings& settings, const SimilarityOptions& options) {
    return runComparison(structures, method, settings, ComparisonRequest{}, options);
}

std::vector<float> distancesToReference(const FingerprintSet& set, const std::vector<float>& reference) {
    // Every entry stays NaN when the reference length differs from the row length.
    std::vector<float> distances(set.rows.count, std::nanf(""));
    if (reference.size() != set.rows.length) return distances;
    for (std::size_t i = 0; i < set.rows.count; ++i)
        distances[i] = directMeasure(set.rows.row(i), reference.data(), set.rows.length, set.form);
    return distances;
}

SimilarityResult runComparison(const std::vector<LoadedStructure>& structures, SimilarityMethod method,
                               const SimilaritySettings& settings, const ComparisonRequest& request,
                               const SimilarityOptions& options) {
    SimilarityResult result;
    // Invalid settings return the error before any fingerprint is computed.
    result.error = validateSettings(method, settings);
    if (!result.error.empty()) return result;
    const auto started = std::chrono::steady_clock::now();

    FingerprintSet set = computeFingerprints(structures, method, settings, options);
    const std::size_t n = structures.size();
    std::atomic<std::size_t> entriesDone{0};
    // The total counts the upper triangle with its diagonal: n = 4 gives 10 entries.
    const double total = double(n) * double(n + 1) / 2;
    auto countEntries = [&](const MeasureBlock& block) {
        std::size_t entries = 0;
        for (std::size_t i = block.rowBegin; i < block.rowEnd; ++i)
            entries += block.columnEnd - std::max(i, block.columnBegin);
        // Matrix rows as a share of the entries done, for a progress display.
        const std::size_t done = entriesDone += entries;
        // Example: with n = 4, 5 of 10 entries done shows 2 rows.
        if (options.progress) options.progress->rowsDone = static_cast<int>(double(done) / total * double(n));
    };
    // k is 0 when a matrix is kept; neighbours then come from the matrix, and add returns at once.
    NeighbourLists neighbours(n, request.matrix ? 0 : request.neighbours);
    PairsBelow pairs(n, request.duplicateBelow);
    if (!set.cancelled && !request.reference.empty()) result.toReference = distancesToReference(set, request.reference);
    // Against a reference alone, no pair of structures is measured.
    const bool pairsWanted = request.matrix || request.neighbours > 0 || request.duplicates;
    if (!set.cancelled && pairsWanted) {
        if (request.matrix) result.matrix.assign(n, std::vector<float>(n, 0.0f));
        // A false return from gramMeasures is treated as cancellation.
        set.cancelled = !gramMeasures(
            set.rows, set.form, options.threads,
            [&](const MeasureBlock& block) {
                if (request.matrix) {
                    for (std::size_t i = block.rowBegin; i < block.rowEnd; ++i)
                        for (std::size_t j = std::max(i, block.columnBegin); j < block.columnEnd; ++j)
                            result.matrix[i][j] = result.matrix[j][i] = block.at(i, j);
                } else {
                    if (request.neighbours > 0) neighbours.add(block);
                    if (request.duplicates) pairs.add(block);
                }
                countEntries(block);
            },
            [&] { return cancelled(options); });
    }
    if (set.cancelled || cancelled(options)) {
        result.cancelled = true;
        // A partial matrix is discarded, so callers never see half-filled rows.
        result.matrix.clear();
        return result;
    }
    completeComparison(set, method, request, neighbours, pairs, started, result);
    return result;
}
