/*
 * Runs the `compare` command from its argument list to an exit status. parseArguments fills a
 * Request, checking how the options go together. resolveInputs, on the leader only when a
 * CompareBackend is installed, expands the paths, refuses clashing outputs and turns an optional
 * measured pattern into a reference row. loadAll then reads the files in parallel batches. Each
 * method's settings and memory are checked before any runs. Each method runs through
 * runWithProgress or the backend. Text or JSON is held in an OutputSpool and files are staged in
 * an OutputBatch, so both reach disk and stdout only when the run stands. SIGINT and SIGTERM set a
 * shared stop flag through interruptFlag while a StopSignals object lives.
 */
#include "cli/compare_command.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ostream>
#include <thread>

#include "cli/compare_backend.h"
#include "cli/json_text.h"
#include "cli/powder_options.h"
#include "cli/terminal_progress.h"
#include "matching/confirmed_duplicates.h"
#include "io/atomic_file.h"
#include "io/output_spool.h"
#include "io/run_log.h"
#include "io/run_log_capture.h"
#include "io/default_structure_set.h"
#include "io/directory_scan.h"
#include "io/measured_pattern_file.h"
#include "io/structure_paths.h"
#include "powder/powder_pattern.h"
#include "model/structure_memory.h"
#include "model/data_list_text.h"
#include "similarity/clustering.h"
#include "plot/heat_map.h"
#include "plot/named_dendrogram.h"
#include "similarity/matrix_files.h"
#include "similarity/matrix_text.h"
#include "similarity/npy_file.h"
#include "similarity/parallel_for.h"
#include "similarity/similarity_run.h"

namespace {

// Printed by --help with status 0, and after a usage error with status 2. usageText appends the
// powder options to it.
const char* const usage =
    "Usage: tessara-cli compare [--method M] [options] PATH...\n"
    "\n"
    "Describes every structure by a fingerprint of its interatomic geometry and\n"
    "prints the matrix of dissimilarities (0 for identical) after the data list,\n"
    "as the desktop program's command window shows them. Each PATH is a .cif or\n"
    "FOX .xml file, or a directory whose .cif and .xml files are taken in name\n"
    "order (with -r, its subdirectories' too); ids follow that order and count\n"
    "only the structures that were read: a file that cannot be read is told on\n"
    "stderr with its reason and left out. Without PATH, a built-in set of polymorph\n"
    "families (SiO2, TiO2, SiC, ZnS, carbon, ice) from Debian's libavogadro-data.\n"
    "\n"
    "Methods (--method):\n"
    "  pdf-modified     mass-weighted Gaussian pair profile (default)\n"
    "  pdf              reduced pair distribution function G(r)\n"
    "  distance-angle   perimeter and mean angle of atom triangles\n"
    "  histogram        distance histogram\n"
    "  cumulative       cumulative distance histogram\n"
    "  powder           X-ray powder patterns, de Gelder's weighted cross-correlation\n"
    "  all              the six above in one run, one block (or JSON object) each;\n"
    "                   output files get the method's name before their extension\n"
    "\n"
    "Options (defaults are those of the method):\n"
    "  --from A, --to A        compared distance range, whole angstroms (to also sets the cut-off)\n"
    "  --step A                sampling step, or histogram bin width\n"
    "  --peak-width W          Gaussian peak width in square angstrom (exp(-x^2/W))\n"
    "  --hydrogens             keep hydrogen atoms (left out by default)\n"
    "  --weights, --no-weights histograms: mass-weighted (default) or counts\n"
    "  --optimize              pdf: remove a fitted baseline from G(r)\n"
    "  --write-fingerprints    write FP<id>.txt, PDF<id>.txt or FPa<id>.txt here\n"
    "  --threads N             worker threads (default: all cores)\n"
    "  --csv FILE              also write the matrix with file names as CSV\n"
    "  --npy FILE              also write the matrix as a NumPy .npy file (float32, n x n)\n"
    "  --dendrogram FILE.svg   also write the cluster diagram as SVG, leaves named\n"
    "  --heatmap FILE.svg      also write the matrix as a heat map in the diagram's order;\n"
    "                          its colours end at the 98th percentile (larger values\n"
    "                          take the last colour)\n"
    "  --heatmap-full-range    the heat map's colours span every value instead\n"
    "  --neighbours K          list each structure's K nearest others with their distances\n"
    "  --duplicates T          list the groups of structures the dendrogram joins below T,\n"
    "                          each with its largest inner distance\n"
    "  --confirm               with --duplicates: match every pair below T as crystals\n"
    "                          (see tessara-cli match) and report the groups of pairs\n"
    "                          found the same, each with its largest RMS displacement\n"
    "                          and a representative; T only picks the candidates\n"
    "  --ltol L, --stol S, --angle-tol D\n"
    "                          the matcher's tolerances (0.2, 0.3 of (V/N)^(1/3), 5 degrees)\n"
    "  --unique FILE           with --confirm: write one structure of each crystal, a path a line\n"
    "  --no-matrix             with --neighbours or --duplicates: never hold the n x n\n"
    "                          matrix (for very many structures); groups are then the\n"
    "                          connected components of the pairs below T\n"
    "  --json                  print one JSON object instead of the text\n"
    "  -r, --recursive         take the structure files of subdirectories too\n"
    "  --strict                exit with status 1 when any file could not be read\n"
    "\n"
    "Dissimilarities that are not numbers are written as null in the JSON and nan\n"
    "in the CSV; infinite ones as 1e999 (a JSON number that parsers read as\n"
    "infinity) and inf.\n"
    "\n"
    "Output files (fingerprint files too) land together, each whole, or none\n"
    "does. Beyond 2000 structures the text matrix is not printed when an output\n"
    "file holds it. On a terminal a progress line shows on stderr; Ctrl-C or\n"
    "SIGTERM stops the run (status 130) and writes nothing. Under mpirun, rank 0\n"
    "lists the inputs for every rank, and a signal to any rank stops them all.\n"
    "Problems with input files go to stderr. Exit status 1 when the settings are\n"
    "refused or no structure could be read (or with --strict any file), 2 for a\n"
    "usage error.\n";

// The one help text for both --help and usage errors, so the general options always come before
// the powder ones.
std::string usageText() {
    return std::string(usage) + "\nPowder patterns (--method powder; the distance options do not apply):\n" +
           powderOptionsUsage;
}

// Everything the command line sets, filled by parseArguments. `reference` and `referenceName` are
// not parsed: runCompareCommand copies them from the RunInputs the leader resolved.
struct Request {
    // With --method all, `allMethods` decides what runs, and `method` keeps this default only to
    // pick the base settings.
    SimilarityMethod method = SimilarityMethod::PdfModified;
    bool allMethods = false;
    SimilaritySettings settings;
    // Stays 0 unless --threads gives 1 to 1024; it is passed on as is to the loading and to the
    // comparison.
    unsigned threads = 0;
    std::string csv, npy, dendrogram, heatmap;
    HeatMapOptions heatMapOptions;
    // 0 means no neighbour list is computed or printed; any other value is the K of --neighbours.
    std::size_t neighbours = 0;
    bool duplicates = false;
    // Read only when `duplicates` is set; always positive and finite once parsing succeeds.
    float duplicateBelow = 0;
    bool noMatrix = false;
    bool confirm = false;     // check the pairs below the threshold by matching
    MatchOptions matching;
    std::string unique;       // with --confirm: one structure of each crystal, listed
    bool recursive = false;
    bool strict = false;
    bool json = false;
    std::string pattern;          // a measured powder pattern to rank every structure against
    bool keepBackground = false;  // --no-background
    // Filled after resolveInputs, from RunInputs, on every rank.
    std::vector<float> reference;  // that pattern as a compared row
    std::string referenceName;
    std::vector<std::string> paths;
};

// With more structures than this, the text matrix is left out when --csv or --npy holds it. For
// example, 2001 structures with --csv print no matrix, while 2000 still do.
constexpr std::size_t largestPrintedMatrix = 2000;

// The run stops when this is set; SIGINT sets it.
// Read by the signal handler on whatever thread it interrupts: a lock-free atomic.
std::atomic<std::atomic<bool>*> interruptFlag{nullptr};
// Loads the pointer atomically: StopSignals sets it before installing this handler and clears it
// only after restoring the old ones. A null pointer makes the signal do nothing.
extern "C" void onInterrupt(int) {
    if (std::atomic<bool>* flag = interruptFlag.load()) flag->store(true);
}

// True only when strtod consumed the whole text. "3.5" gives 3.5; "3.5x" and "" are refused, and
// `value` is then not to be used.
bool parseNumber(const std::string& text, double& value) {
    char* end = nullptr;
    value = std::strtod(text.c_str(), &end);
    return !text.empty() && end && *end == '\0';
}

// Fills `request`; returns an error message, empty when the arguments are fine.
std::string parseArguments(const std::vector<std::string>& args, Request& request) {
    // First pass over --method only, so that the method, and with it the defaults, is known before
    // any setting is read. "all" leaves `method` at pdf-modified; an unknown name or a missing
    // value is an error.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--method" && i + 1 < args.size() && args[i + 1] == "all") {
            request.allMethods = true;
            ++i;
        } else if (args[i] == "--method" && i + 1 < args.size() && methodFromName(args[i + 1], request.method)) {
            ++i;
        } else if (args[i] == "--method") {
            return "--method takes one of pdf-modified, pdf, distance-angle, histogram, cumulative, powder, all";
        }
    }
    // Ranking against a measured pattern is the powder method's.
    bool methodGiven = false;
    // Counts any --method, "all" included, so that --pattern can tell "no method asked" from
    // "powder asked".
    for (const std::string& arg : args) methodGiven = methodGiven || arg == "--method";
    // --pattern switches the method to powder, and is refused next to --method all or any other
    // named method.
    for (const std::string& arg : args)
        if (arg == "--pattern") {
            if (methodGiven && (request.allMethods || request.method != SimilarityMethod::Powder))
                return "--pattern ranks by powder patterns: it takes --method powder or no --method";
            request.method = SimilarityMethod::Powder;
        }
    // The chosen method's defaults are loaded before the second pass, so every option given
    // overrides them. With --method all these are pdf-modified's, and settingsFor takes only the
    // range, hydrogens and fingerprint switches from them.
    request.settings = methodInfo(request.method).defaults;
    SimilaritySettings& s = request.settings;
    // Second pass: every argument is either an option (with its value), a path, or an error.
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Reads the next argument as a number into `target` and steps over it. Otherwise it gives
        // "<option> takes a number", and `i` stays put.
        auto value = [&](double& target) -> std::string {
            if (i + 1 >= args.size() || !parseNumber(args[i + 1], target)) return arg + " takes a number";
            ++i;
            return std::string();
        };
        std::string problem;
        // Powder options are offered to readPowderOption first. A true return means it took the
        // argument and any value, filling `s.powder` or `problem`, so nothing else is tried.
        if (readPowderOption(args, i, s.powder, problem)) {
        } else if (arg == "--method") ++i;
        else if (arg == "--from") problem = value(s.from);
        else if (arg == "--to") problem = value(s.to);
        else if (arg == "--step") problem = value(s.step);
        else if (arg == "--peak-width") problem = value(s.peakWidth);
        else if (arg == "--hydrogens") s.includeHydrogens = true;
        else if (arg == "--weights") s.methodOption = true;
        else if (arg == "--no-weights") s.methodOption = false;
        else if (arg == "--optimize") s.methodOption = true;
        else if (arg == "--write-fingerprints") s.writeFingerPrints = true;
        else if (arg == "--json") request.json = true;
        else if (arg == "--no-background") request.keepBackground = true;
        else if (arg == "--pattern") {
            // A missing file name ends parsing at once; --pattern with a value that starts with
            // "-" is still taken as a file name.
            if (i + 1 >= args.size()) return "--pattern takes a file name";
            // Stored only here; the file is read later by resolveInputs, on the leader.
            request.pattern = args[++i];
        }
        else if (arg == "--no-matrix") request.noMatrix = true;
        else if (arg == "--confirm") request.confirm = true;
        else if (arg == "--ltol" || arg == "--stol" || arg == "--angle-tol") {
            double v = 0;
            problem = value(v);
            // Accepts (0, 1000]. Zero, negatives and NaN all fail `v > 0`; --ltol 1e4 is refused.
            if (problem.empty() && !(v > 0 && v <= 1000)) problem = arg + " takes a positive number";
            (arg == "--ltol"   ? request.matching.lengthTolerance
             : arg == "--stol" ? request.matching.siteTolerance
                               : request.matching.angleTolerance) = v;
        }
        else if (arg == "-r" || arg == "--recursive") request.recursive = true;
        else if (arg == "--strict") request.strict = true;
        else if (arg == "--neighbours") {
            double k = 0;
            problem = value(k);
            // K must be whole and from 1 to a million: --neighbours 2.5 and 0 are refused, 10 is
            // taken.
            if (problem.empty() && (k < 1 || k > 1e6 || k != std::floor(k)))
                problem = "--neighbours takes a whole number from 1";
            // The cast runs even after a refused value; the problem check at the end of the loop
            // returns before that value is ever used.
            request.neighbours = static_cast<std::size_t>(k);
        } else if (arg == "--duplicates") {
            double t = 0;
            problem = value(t);
            // The negated form also refuses NaN, which fails every comparison; infinity is refused
            // by isfinite.
            if (problem.empty() && !(t > 0 && std::isfinite(t))) problem = "--duplicates takes a positive number";
            request.duplicates = true;
            request.duplicateBelow = static_cast<float>(t);
        }
        else if (arg == "--threads") {
            double threads = 0;
            problem = value(threads);
            // Comparing with the value cast to unsigned refuses fractions: 4.5 casts to 4,
            // differs, and is refused.
            if (problem.empty() && (threads < 1 || threads > 1024 || threads != static_cast<unsigned>(threads)))
                problem = "--threads takes a whole number from 1 to 1024";
            request.threads = static_cast<unsigned>(threads);
        } else if (arg == "--heatmap-full-range") {
            // A clip percentile of 0 is what marks full range. The check after the loop reads it
            // back to tell that this option was given.
            request.heatMapOptions.clipPercentile = 0;
        } else if (arg == "--csv" || arg == "--dendrogram" || arg == "--npy" || arg == "--heatmap" ||
                   arg == "--unique") {
            // The ternary chain picks which field the file name goes to; --dendrogram is the
            // remaining case.
            if (i + 1 >= args.size()) return arg + " takes a file name";
            (arg == "--csv"       ? request.csv
             : arg == "--npy"     ? request.npy
             : arg == "--heatmap" ? request.heatmap
             : arg == "--unique"  ? request.unique
                                  : request.dendrogram) = args[++i];
        } else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
            // Only double-dash words are checked against the options; a single-dash word other
            // than -r, or a lone "-", falls through and is taken as a path.
            problem = "unknown option " + arg;
        } else {
            // Paths keep their command-line order, which becomes the id order once directories are
            // expanded.
            request.paths.push_back(arg);
        }
        // The first problem ends parsing, so later arguments are not looked at.
        if (!problem.empty()) return problem;
    }
    // Kept for the --weights check at the end; histogram and cumulative are the two methods that
    // read methodOption as weights.
    const bool histogram =
        request.method == SimilarityMethod::Histogram || request.method == SimilarityMethod::Cumulative;
    // A pattern run ranks each structure against one measurement. The matrix outputs and the
    // matrix-based lists are refused, and the matrix is never held.
    if (!request.pattern.empty()) {
        for (const std::string& arg : args)
            if (arg == "--neighbours" || arg == "--duplicates" || arg == "--no-matrix" || arg == "--npy" ||
                arg == "--dendrogram" || arg == "--heatmap" || arg == "--confirm")
                return arg + " does not go with --pattern, which ranks every structure against the measurement";
        request.noMatrix = true;
    } else if (request.keepBackground) {
        // Keeping the background only means something for a measured pattern.
        return "--no-background belongs to --pattern";
    }
    // The percentile is 0 here only when --heatmap-full-range was given, and without --heatmap it
    // would change nothing.
    if (request.heatMapOptions.clipPercentile == 0 && request.heatmap.empty())
        return "--heatmap-full-range belongs to --heatmap";
    // The options depend in a chain: --unique needs --confirm, which needs --duplicates T to pick
    // the pairs to match.
    if (request.confirm && !request.duplicates) return "--confirm needs --duplicates T: it checks the pairs below T";
    if (!request.unique.empty() && !request.confirm) return "--unique needs --confirm";
    if (!request.confirm)
        for (const std::string& arg : args)
            if (arg == "--ltol" || arg == "--stol" || arg == "--angle-tol") return arg + " belongs to --confirm";
    // The matcher counts hydrogens exactly when the fingerprints do.
    request.matching.includeHydrogens = request.settings.includeHydrogens;
    // A pattern run sets noMatrix itself, so only a user's --no-matrix must come with something to
    // compute without the matrix.
    if (request.noMatrix && request.neighbours == 0 && !request.duplicates && request.pattern.empty())
        return "--no-matrix needs --neighbours or --duplicates: there is nothing else to compute";
    // Every one of these outputs is drawn from the full matrix, so none can be made without it.
    if (request.noMatrix && request.pattern.empty() &&
        (!request.csv.empty() || !request.npy.empty() || !request.dendrogram.empty() || !request.heatmap.empty()))
        return "--no-matrix cannot write the matrix or its pictures (--csv, --npy, --dendrogram, --heatmap)";
    // With --method all every method keeps its own defaults, so per-method options are refused
    // instead of being silently ignored.
    for (const std::string& arg : args)
        if (request.allMethods && (arg == "--step" || arg == "--peak-width" || arg == "--weights" ||
                                   arg == "--no-weights" || arg == "--optimize" || isPowderOption(arg)))
            return arg + " belongs to one method; with --method all every method keeps its defaults";
    // The remaining checks compare options with one method, so --method all is done here.
    if (request.allMethods) return std::string();
    const bool powder = request.method == SimilarityMethod::Powder;
    // The powder options and the distance options are kept apart in both directions.
    for (const std::string& arg : args) {
        if (isPowderOption(arg) && !powder) return arg + " applies to --method powder only";
        if (powder && (arg == "--from" || arg == "--to" || arg == "--step" || arg == "--peak-width" ||
                       arg == "--hydrogens"))
            return arg + " belongs to the interatomic-distance methods; the powder pattern takes --two-theta-min, "
                         "--two-theta-max and --two-theta-step (and counts every atom)";
    }
    // --weights, --no-weights and --optimize all write the same methodOption field. These checks
    // keep each one to the method that reads it in that meaning.
    for (const std::string& arg : args) {
        if ((arg == "--weights" || arg == "--no-weights") && !histogram)
            return arg + " applies to the histogram methods only";
        if (arg == "--optimize" && request.method != SimilarityMethod::Pdf) return "--optimize applies to --method pdf only";
    }
    return std::string();
}

}  // namespace

// Reads one path on a worker thread of loadAll and gathers what a single-threaded run would print.
// The reader's log lines are captured instead of written, so that loadAll can replay them in file
// order.
FileLoad loadFileForCompare(const std::string& file) {
    FileLoad load;
    RunLogCapture capture;
    std::vector<LoadedFile> files;
    // A file that breaks its reader (memory, a bug) is one failed file, named,
    // and the rest of the run goes on.
    try {
        // One file can give several entries; each is kept or left out on its own below.
        files = loadStructureFiles(file);
    } catch (const std::exception& e) {
        // An exception leaves the whole file out as one failure, with the exception's text as the
        // reason, and keeps its captured log lines.
        load.lines.push_back(file + ": cannot be read: " + e.what() + " (left out)");
        load.failed = 1;
        load.logLines = capture.takeLines();
        return load;
    }
    for (LoadedFile& loaded : files) {
        const std::string problem = loadProblemLine(loaded.report);
        // A failed entry is told with its problem line, or a generic "cannot be read" when the
        // report gives none, and is counted.
        if (!loadSucceeded(loaded.report)) {
            load.lines.push_back((problem.empty() ? loaded.report.fileName + ": cannot be read" : problem) + " (left out)");
            ++load.failed;
            continue;
        }
        // A problem line on an entry that still loaded is printed as a warning, and the structure
        // is kept.
        if (!problem.empty()) load.lines.push_back(problem);
        load.kept.push_back(std::move(loaded.structure));
    }
    // Taken after every entry, so a file's log lines stay together and come before the next
    // file's.
    load.logLines = capture.takeLines();
    return load;
}

namespace {

// A function-local static holding the installed backend. setCompareBackend replaces it, and a null
// pointer means the run stays in this process.
std::unique_ptr<CompareBackend>& installedBackend() {
    static std::unique_ptr<CompareBackend> backend;
    return backend;
}

// The structures that could be read, with ids in that order; every file or
// path that gave none is told on `err` with its reason and counted in `failed`.
std::vector<LoadedStructure> loadAll(const std::vector<std::string>& files, std::ostream& err, std::size_t& failed,
                                     const std::atomic<bool>& stop, unsigned threads) {
    // Filled strictly in file order, so each structure's id equals its index here.
    std::vector<LoadedStructure> structures;
    // Told of every structure appended, one at a time.
    ExpansionBudget budget;
    // Many files take a while: a terminal is shown how far the reading is.
    const bool terminal = isatty(STDERR_FILENO);
    const auto start = std::chrono::steady_clock::now();
    auto shown = start;
    bool showing = false;
    // Files are read a batch at a time by the worker threads and taken in list
    // order, so that the lines, the log and the ids are as one thread gives
    // them; a batch bounds how many files are held at once.
    const std::size_t batch = 4 * std::size_t(resolveThreadCount(threads));
    std::vector<FileLoad> loads;
    // A stop is seen between batches. Within a batch, workers skip the files not yet started.
    for (std::size_t first = 0; first < files.size() && !stop; first += batch) {
        const std::size_t end = std::min(files.size(), first + batch);
        // Every slot starts empty, so a skipped file adds nothing when a batch is stopped partway.
        loads.assign(end - first, FileLoad{});
        // Each worker writes only its own slot of `loads`, and the slots are read only after
        // parallelFor returns.
        parallelFor(static_cast<int>(end - first), threads, [&](int i) {
            if (!stop) loads[static_cast<std::size_t>(i)] = loadFileForCompare(files[first + static_cast<std::size_t>(i)]);
        });
        // The stopped batch is dropped whole. The caller sees the stop flag and ends with 130.
        if (stop) break;
        const auto now = std::chrono::steady_clock::now();
        // Progress shows only after one second of reading and at most every 200 ms, so short runs
        // print nothing.
        if (terminal && now - start > std::chrono::seconds(1) && now - shown > std::chrono::milliseconds(200)) {
            err << "\rreading " << end << "/" << files.size() << " files" << std::flush;
            shown = now;
            showing = true;
        }
        for (FileLoad& load : loads) {
            for (const std::string& line : load.logLines) appendToLog(line);
            // Once a progress line is up, each message starts with a carriage return to overwrite
            // it, not to follow it.
            for (const std::string& line : load.lines) err << (showing ? "\r" : "") << line << "\n";
            failed += load.failed;
            for (LoadedStructure& structure : load.kept) {
                // Ids are given here, not by the workers, so they follow the file list whatever
                // order the threads finished in.
                structure.setId(static_cast<int>(structures.size()));
                structures.push_back(std::move(structure));
                budget.appended(structures);
            }
            // Releases what this file held as soon as its structures have moved out.
            load = FileLoad{};
        }
    }
    // 40 spaces cover the longest likely "reading n/m files" line before the cursor goes back.
    if (showing) err << "\r" << std::string(40, ' ') << "\r" << std::flush;
    return structures;
}

// Whole seconds as h:mm:ss, negatives clamped to 0. For example, 3725.4 rounds to 3725 and gives
// "1:02:05".
std::string clockText(double seconds) {
    const long s = std::lround(std::max(0.0, seconds));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    return text;
}

// Clustering is asked for only with a matrix and only when JSON, a dendrogram or a heat map will
// use its merges.
ComparisonRequest comparisonOf(const Request& request) {
    ComparisonRequest comparison;
    comparison.matrix = !request.noMatrix;
    comparison.clustering =
        !request.noMatrix && (request.json || !request.dendrogram.empty() || !request.heatmap.empty());
    comparison.neighbours = request.neighbours;
    comparison.duplicates = request.duplicates;
    comparison.duplicateBelow = request.duplicateBelow;
    comparison.reference = request.reference;
    return comparison;
}

// Runs one method on a worker thread so a terminal can watch its progress and
// Ctrl-C can stop it; the line shows the stage, the counts and the time left.
SimilarityResult runWithProgress(const std::vector<LoadedStructure>& structures, SimilarityMethod method,
                                 const SimilaritySettings& settings, const Request& request, SimilarityProgress& progress,
                                 OutputBatch& fingerprintFiles, SharedPairFingerprints* sharedPairs, std::ostream& err) {
    // The method runs on its own thread while this thread redraws a progress line every 100 ms
    // until it is done.
    SimilarityOptions options;
    options.threads = request.threads;
    options.progress = &progress;
    options.fingerprintFiles = &fingerprintFiles;
    options.sharedPairs = sharedPairs;
    const ComparisonRequest comparison = comparisonOf(request);
    const bool terminal = isatty(STDERR_FILENO);
    SimilarityResult result;
    std::atomic<bool> done{false};
    // The worker captures everything by reference. `result` is written only by it and read only
    // after the join.
    std::thread worker([&] {
        result = runComparison(structures, method, settings, comparison, options);
        done = true;
    });
    const int n = static_cast<int>(structures.size());
    const auto start = std::chrono::steady_clock::now();
    auto matrixStart = start;
    bool shown = false;
    // `done` is set by the worker after `result` is assigned, so the loop ends only once the
    // comparison has returned.
    while (!done) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Nothing is drawn off a terminal, during the first second, or once the worker has
        // finished.
        if (!terminal || elapsed < 1 || done) continue;
        const int fingerprints = progress.fingerprintsDone, rows = progress.rowsDone;
        std::string line = std::string(methodInfo(method).name) + ": ";
        double left = -1;
        // Fingerprint stage: time left is elapsed × remaining ÷ done. For example, 20 of 100 in 10
        // s gives 40 s left. matrixStart follows the clock until this stage ends, so the matrix
        // stage is timed from its own start.
        if (fingerprints < n) {
            line += "fingerprints " + std::to_string(fingerprints) + "/" + std::to_string(n);
            if (fingerprints > 0) left = elapsed * double(n - fingerprints) / fingerprints;
            matrixStart = std::chrono::steady_clock::now();
        } else {
            // Matrix stage: rows 25 of 100 after 5 s in the matrix give 25% and 15 s left. An
            // empty run shows 100%.
            line += "fingerprints done, matrix " + std::to_string(n > 0 ? 100 * rows / n : 100) + "%";
            const double inMatrix = std::chrono::duration<double>(std::chrono::steady_clock::now() - matrixStart).count();
            if (rows > 0) left = inMatrix * double(n - rows) / rows;
        }
        line += ", " + clockText(elapsed) + " elapsed" + (left >= 0 ? ", about " + clockText(left) + " left" : "");
        // Padding to 79 columns covers what a longer earlier line left behind.
        err << "\r" << line << std::string(line.size() < 79 ? 79 - line.size() : 0, ' ') << std::flush;
        shown = true;
    }
    // Joined before `result` is returned, so it is never read while still being written.
    worker.join();
    // Clears the line only if one was drawn, so a fast run leaves stderr untouched.
    if (shown) err << "\r" << std::string(80, ' ') << "\r" << std::flush;
    return result;
}

// Structure indices by their distance to the measured pattern, nearest first;
// those without a pattern (NaN) last, ties in id order.
std::vector<std::size_t> rankingOrder(const std::vector<float>& distances) {
    // Starts from 0..n−1 and sorts stably, so equal distances keep id order.
    std::vector<std::size_t> order(distances.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const bool aKnown = !std::isnan(distances[a]), bKnown = !std::isnan(distances[b]);
        // Known distances come before NaN ones. Two NaNs compare equal and keep id order: {0.3,
        // NaN, 0.1, 0.3} ranks 2, 0, 3, 1.
        if (aKnown != bKnown) return aKnown;
        return aKnown && distances[a] < distances[b];
    });
    return order;
}

// Similarity is 1 minus the distance, with six decimals: a distance of 0.25 prints "0.750000", and
// NaN prints "nan".
std::string similarityText(float distance) {
    if (std::isnan(distance)) return "nan";
    char text[32];
    std::snprintf(text, sizeof text, "%.6f", 1.0 - double(distance));
    return text;
}

// The pattern's own name is shown in parentheses only when it is set and differs from the file
// name. The rows are tab-separated: rank, id, similarity, file.
std::string rankingText(const std::vector<LoadedStructure>& structures, const Request& request,
                        const std::vector<float>& distances) {
    std::string text = "\nPowder pattern similarity to " + request.pattern +
                       (request.referenceName.empty() || request.referenceName == request.pattern
                            ? std::string()
                            : " (" + request.referenceName + ")") +
                       ", best first\n" + std::string(38, '-') + "\nrank\tID\tsimilarity\tfile\n";
    std::size_t rank = 0;
    for (std::size_t i : rankingOrder(distances))
        text += std::to_string(++rank) + "\t" + std::to_string(i) + "\t" + similarityText(distances[i]) + "\t" +
                structures[i].fileName + "\n";
    return text;
}

// The same order and similarity text as rankingText, with file names passed through csvField.
std::string rankingCsv(const std::vector<LoadedStructure>& structures, const std::vector<float>& distances) {
    std::string text = "rank,id,file,similarity\n";
    std::size_t rank = 0;
    for (std::size_t i : rankingOrder(distances))
        text += std::to_string(++rank) + "," + std::to_string(i) + "," + csvField(structures[i].fileName) + "," +
                similarityText(distances[i]) + "\n";
    return text;
}

// Every dissimilarity in the JSON goes through jsonNumber, which the usage says writes NaN as null
// and infinity as 1e999.
std::string jsonValue(float value) { return jsonNumber(value); }

// Writes one method's result as one JSON object. Keys appear only for what was asked: matrix and
// merges with a matrix, then neighbours, duplicates, ranking and confirmation.
void printJson(SimilarityMethod method, const SimilaritySettings& s, const Request& request,
               const std::vector<LoadedStructure>& structures, const SimilarityResult& result,
               const Confirmation* confirmed, std::ostream& out) {
    const SimilarityMethodInfo& info = methodInfo(method);
    const Clustering& clustering = result.clustering;
    out << "{\"method\": " << jsonString(info.name) << ", \"title\": " << jsonString(info.title)
        << ", \"settings\": {";
    // Powder runs report their pattern settings. fwhm is null when Caglioti's u, v, w set the
    // width, and pseudo_voigt is null for other peak shapes.
    if (method == SimilarityMethod::Powder) {
        const PowderSettings& p = s.powder;
        out << "\"wavelength\": " << jsonNumber(float(p.wavelength)) << ", \"two_theta_min\": "
            << jsonNumber(float(p.twoThetaMin)) << ", \"two_theta_max\": " << jsonNumber(float(p.twoThetaMax))
            << ", \"two_theta_step\": " << jsonNumber(float(p.step)) << ", \"fwhm\": "
            << (p.caglioti ? std::string("null") : jsonNumber(float(p.fwhm))) << ", \"caglioti\": "
            << (p.caglioti ? "[" + jsonNumber(float(p.u)) + ", " + jsonNumber(float(p.v)) + ", " +
                                 jsonNumber(float(p.w)) + "]"
                           : std::string("null"))
            << ", \"pseudo_voigt\": " << (p.shape == PeakShape::PseudoVoigt ? jsonNumber(float(p.eta)) : "null")
            << ", \"b\": " << jsonNumber(float(p.b)) << ", \"monochromator\": " << jsonNumber(float(p.monochromator))
            << ", \"alpha2\": " << jsonNumber(float(p.alpha2Ratio)) << ", \"zero_shift\": "
            << jsonNumber(float(p.zeroShift)) << ", \"triangle\": " << jsonNumber(float(p.triangleWidth))
            << ", \"write_fingerprints\": " << (s.writeFingerPrints ? "true" : "false") << "}, \"structures\": [";
    } else {
    // The distance methods report their range and step. peak_width, weights and optimize appear
    // only for the methods that read them.
    out << "\"from\": " << jsonNumber(float(s.from)) << ", \"to\": " << jsonNumber(float(s.to))
        << ", \"step\": " << jsonNumber(float(s.step));
    if (usesGaussian(method)) out << ", \"peak_width\": " << jsonNumber(float(s.peakWidth));
    out << ", \"include_hydrogens\": " << (s.includeHydrogens ? "true" : "false");
    if (method == SimilarityMethod::Histogram || method == SimilarityMethod::Cumulative)
        out << ", \"weights\": " << (s.methodOption ? "true" : "false");
    if (method == SimilarityMethod::Pdf) out << ", \"optimize\": " << (s.methodOption ? "true" : "false");
    out << ", \"write_fingerprints\": " << (s.writeFingerPrints ? "true" : "false") << "}, \"structures\": [";
    }
    // Ids and full paths, in id order, so the matrix rows can be matched to files.
    for (std::size_t i = 0; i < structures.size(); ++i)
        out << (i ? ", " : "") << "{\"id\": " << structures[i].id() << ", \"file\": " << jsonString(structures[i].filePath)
            << "}";
    out << "]";
    // With no matrix held, neither the matrix key nor merges are written.
    if (!request.noMatrix) out << ", \"matrix\": [";
    for (std::size_t i = 0; i < result.matrix.size(); ++i) {
        out << (i ? ", [" : "[");
        for (std::size_t j = 0; j < result.matrix[i].size(); ++j) out << (j ? ", " : "") << jsonValue(result.matrix[i][j]);
        out << "]";
    }
    if (!request.noMatrix) {
        // Each merge joins `first` and `second` at its distance, in the order the clustering made
        // them.
        out << "], \"merges\": [";
        for (std::size_t k = 0; k < clustering.merges.size(); ++k)
            out << (k ? ", " : "") << "{\"first\": " << clustering.merges[k].first << ", \"second\": "
                << clustering.merges[k].second << ", \"distance\": " << jsonValue(clustering.distances[k]) << "}";
        out << "]";
    }
    // One list per structure, nearest first, as the comparison returned them.
    if (request.neighbours > 0) {
        out << ", \"neighbours\": [";
        for (std::size_t i = 0; i < result.neighbours.size(); ++i) {
            out << (i ? ", [" : "[");
            for (std::size_t k = 0; k < result.neighbours[i].size(); ++k)
                out << (k ? ", " : "") << "{\"id\": " << result.neighbours[i][k].index
                    << ", \"distance\": " << jsonValue(result.neighbours[i][k].distance) << "}";
            out << "]";
        }
        out << "]";
    }
    if (request.duplicates) {
        out << ", \"duplicates\": [";
        for (std::size_t g = 0; g < result.duplicates.size(); ++g) {
            out << (g ? ", " : "") << "{\"members\": [";
            for (std::size_t k = 0; k < result.duplicates[g].members.size(); ++k)
                out << (k ? ", " : "") << result.duplicates[g].members[k];
            out << "], \"largest_distance\": " << jsonValue(result.duplicates[g].largestDistance) << "}";
        }
        out << "]";
    }
    // The ranking uses rankingOrder like the text, but writes similarity as null instead of "nan"
    // so the JSON stays valid.
    if (!request.pattern.empty()) {
        out << ", \"pattern\": " << jsonString(request.pattern) << ", \"ranking\": [";
        std::size_t rank = 0;
        for (std::size_t i : rankingOrder(result.toReference)) {
            out << (rank ? ", " : "");
            out << "{\"rank\": " << ++rank << ", \"id\": " << i << ", \"similarity\": "
                << (std::isnan(result.toReference[i]) ? std::string("null") : similarityText(result.toReference[i]))
                << "}";
        }
        out << "]";
    }
    // Only given with --confirm. The tolerances are repeated so the groups can be judged without
    // the command line.
    if (confirmed) {
        const MatchOptions& o = request.matching;
        out << ", \"confirmed\": {\"ltol\": " << jsonNumber(float(o.lengthTolerance))
            << ", \"stol\": " << jsonNumber(float(o.siteTolerance))
            << ", \"angle_tol\": " << jsonNumber(float(o.angleTolerance))
            << ", \"pairs_tried\": " << confirmed->pairsTried << ", \"pairs_confirmed\": " << confirmed->pairsConfirmed
            << ", \"groups\": [";
        for (std::size_t g = 0; g < confirmed->groups.size(); ++g) {
            const ConfirmedGroup& group = confirmed->groups[g];
            out << (g ? ", " : "") << "{\"members\": [";
            for (std::size_t k = 0; k < group.members.size(); ++k) out << (k ? ", " : "") << group.members[k];
            out << "], \"largest_rms\": " << jsonNumber(float(group.largestRms))
                << ", \"representative\": " << group.representative << "}";
        }
        out << "]}";
    }
    out << "}";
}

// Under MPI the leader holds the structures other ranks read by name only:
// those a candidate pair needs are read here again (silently: they were
// reported and logged when first read).
void readMissingStructures(std::vector<LoadedStructure>& structures,
                           const std::vector<std::pair<std::size_t, std::size_t>>& pairs) {
    // Marks every structure that appears in a candidate pair; only those are read again.
    std::vector<char> needed(structures.size(), 0);
    for (const auto& [i, j] : pairs) needed[i] = needed[j] = 1;
    // Captures the reread's log lines so they are not logged a second time.
    const RunLogCapture quiet;
    for (std::size_t i = 0; i < structures.size(); ++i) {
        // An empty atom list marks a structure held only by name.
        if (!needed[i] || !structures[i].originalAtoms().empty()) continue;
        const int id = structures[i].id();
        // On success the id is set back, so the reread structure keeps its place in the matrix. On
        // failure the entry stays as it was.
        if (readStructureAgain(structures[i].filePath, structures[i])) structures[i].setId(id);
    }
}

// A header with the group, confirmed-pair and tried-pair counts and the tolerances, then one line
// per group with its representative and members.
std::string confirmedText(const std::vector<LoadedStructure>& structures, const Request& request,
                          const Confirmation& c) {
    char header[256];
    std::snprintf(header, sizeof header,
                  "%zu group(s) of one crystal: %zu of the %zu pairs below %g confirmed by matching (sites within %g "
                  "of (V/N)^(1/3), cell lengths within %g, angles within %g degrees)\n",
                  c.groups.size(), c.pairsConfirmed, c.pairsTried, double(request.duplicateBelow),
                  request.matching.siteTolerance, request.matching.lengthTolerance, request.matching.angleTolerance);
    std::string text = header;
    for (const ConfirmedGroup& g : c.groups) {
        char largest[48];
        // The largest RMS displacement within the group, to four decimals, in angstrom.
        std::snprintf(largest, sizeof largest, "%.4f", g.largestRms);
        text += "largest RMS " + std::string(largest) + " A, representative " + std::to_string(g.representative) +
                " (" + structures[g.representative].fileName + "):";
        for (std::size_t member : g.members)
            text += " " + std::to_string(member) + " (" + structures[member].fileName + ")";
        text += "\n";
    }
    return text;
}

// Declared ahead because outputClash names per-method files before perMethodPath is defined.
std::string perMethodPath(const std::string& path, SimilarityMethod method, bool allMethods);

// An output that would overwrite an input file or another output: refused
// before anything runs, with both names.
std::string outputClash(const Request& request, const std::vector<std::string>& inputs) {
    // Compares resolved absolute paths, so "./a.csv" and "a.csv" match. If either path fails to
    // resolve, the plain strings are compared instead.
    const auto same = [](const std::string& a, const std::string& b) {
        // Absolute first: a relative path none of whose parts exists comes back unchanged.
        std::error_code e1, e2;
        const std::filesystem::path x = std::filesystem::weakly_canonical(std::filesystem::absolute(a, e1), e1);
        const std::filesystem::path y = std::filesystem::weakly_canonical(std::filesystem::absolute(b, e2), e2);
        return e1 || e2 ? a == b : x == y;
    };
    std::vector<std::pair<std::string, std::string>> outputs;  // option, path
    const std::vector<SimilarityMethod> methods =
        request.allMethods ? std::vector<SimilarityMethod>{SimilarityMethod::PdfModified, SimilarityMethod::Pdf,
                                                           SimilarityMethod::DistanceAngle, SimilarityMethod::Histogram,
                                                           SimilarityMethod::Cumulative}
                           : std::vector<SimilarityMethod>{request.method};
    // Every output option given, expanded to each method's own file name, so that --method all
    // files are checked one by one.
    for (const auto& [option, path] : {std::pair<const char*, const std::string*>{"--csv", &request.csv},
                                       {"--npy", &request.npy},
                                       {"--dendrogram", &request.dendrogram},
                                       {"--heatmap", &request.heatmap},
                                       {"--unique", &request.unique}})
        if (!path->empty())
            for (SimilarityMethod method : methods)
                outputs.push_back({option, perMethodPath(*path, method, request.allMethods)});
    // Checks each pair of outputs once. Two options naming the same file end the run before
    // anything is read.
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        for (std::size_t j = i + 1; j < outputs.size(); ++j)
            if (same(outputs[i].second, outputs[j].second))
                return outputs[i].first + std::string(" and ") + outputs[j].first + " both name " + outputs[i].second +
                       ": give each output its own file";
        // Names first: only an input of the output's file name is worth resolving on disk.
        const std::string name = std::filesystem::path(outputs[i].second).filename().string();
        for (const std::string& input : inputs)
            if (std::filesystem::path(input).filename().string() == name && same(outputs[i].second, input))
                return outputs[i].first + std::string(" names ") + outputs[i].second +
                       ", a structure file being read: give the output another name";
    }
    return std::string();
}

// Declared ahead of their definitions further down.
std::string neighboursCsv(const std::vector<LoadedStructure>& structures, const SimilarityResult& result);
std::string duplicatesText(const std::vector<LoadedStructure>& structures, const SimilarityResult& result, float below);


// Adds one output to the run's batch; a failure gives its reason line and makes the run fail.
void writeOutput(OutputBatch& batch, const std::string& path, const ByteProducer& produce, std::ostream& err,
                 int& status) {
    // Stages the output. An empty return means it was staged; otherwise the reason is printed and
    // the run's status becomes 1.
    const std::string failed = batch.add(path, produce);
    if (failed.empty()) return;
    err << failed << "\n";
    status = 1;
}

// While alive, SIGINT and SIGTERM set the run's stop flag instead of ending
// the process at once, so that a stop during the writing leaves no output and
// no temporary behind.
class StopSignals {
public:
    // The flag pointer is published before the handler is installed, so a signal arriving at once
    // finds it set.
    explicit StopSignals(std::atomic<bool>& flag) {
        interruptFlag = &flag;
        // No flags and an empty mask: the handler only stores to the flag, and other signals are
        // not blocked during it.
        struct sigaction action {};
        action.sa_handler = onInterrupt;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &previousInterrupt_);
        sigaction(SIGTERM, &action, &previousTerminate_);
    }
    // Restores the handlers in place before this object existed, and only then clears the pointer
    // the handler reads.
    ~StopSignals() {
        sigaction(SIGINT, &previousInterrupt_, nullptr);
        sigaction(SIGTERM, &previousTerminate_, nullptr);
        interruptFlag = nullptr;
    }
    // Not copyable: two copies would restore the earlier handlers twice and clear the flag under
    // each other.
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

private:
    struct sigaction previousInterrupt_ {}, previousTerminate_ {};
};

// `file.csv` becomes `file-pdf.csv` when every method writes its own.
std::string perMethodPath(const std::string& path, SimilarityMethod method, bool allMethods) {
    // Outside --method all, and for an option not given, the path is returned unchanged, so an
    // empty path still means "no output".
    if (!allMethods || path.empty()) return path;
    const std::filesystem::path p(path);
    return (p.parent_path() / (p.stem().string() + "-" + methodInfo(method).name + p.extension().string())).string();
}


// Small outputs are made whole, then written.
ByteProducer textOutput(std::string text) {
    // The text is moved into the producer and given to the sink in one call.
    return [text = std::move(text)](const ByteSink& sink) { sink(text.data(), text.size()); };
}

// The settings one method runs with: its own, or with --method all its
// defaults with the range and the hydrogen switch the user gave.
SimilaritySettings settingsFor(const Request& request, SimilarityMethod method) {
    // Outside --method all the parsed settings are used as they are.
    if (!request.allMethods) return request.settings;
    SimilaritySettings s = methodInfo(method).defaults;
    s.from = request.settings.from;
    s.to = request.settings.to;
    s.includeHydrogens = request.settings.includeHydrogens;
    s.writeFingerPrints = request.settings.writeFingerPrints;
    return s;
}

// One row per neighbour: rank counts from 1, and file names pass through csvField.
std::string neighboursCsv(const std::vector<LoadedStructure>& structures, const SimilarityResult& result) {
    std::string text = "id,file,rank,neighbour_id,neighbour_file,distance\n";
    for (std::size_t i = 0; i < result.neighbours.size(); ++i)
        for (std::size_t k = 0; k < result.neighbours[i].size(); ++k) {
            const Neighbour& nb = result.neighbours[i][k];
            text += std::to_string(i) + "," + csvField(structures[i].fileName) + "," + std::to_string(k + 1) + "," +
                    std::to_string(nb.index) + "," + csvField(structures[nb.index].fileName) + "," +
                    csvNumber(nb.distance) + "\n";
        }
    return text;
}

// "%g" prints the threshold briefly: 0.05 prints "0.05". Each group's largest inner distance gets
// six significant digits.
std::string duplicatesText(const std::vector<LoadedStructure>& structures, const SimilarityResult& result, float below) {
    char header[96];
    std::snprintf(header, sizeof header, "%zu group(s) below %g\n", result.duplicates.size(), double(below));
    std::string text = header;
    for (const DuplicateGroup& g : result.duplicates) {
        char largest[32];
        std::snprintf(largest, sizeof largest, "%.6g", double(g.largestDistance));
        text += "largest distance " + std::string(largest) + ":";
        for (std::size_t member : g.members)
            text += " " + std::to_string(member) + " (" + structures[member].fileName + ")";
        text += "\n";
    }
    return text;
}

// The files the run reads, in order, with what is said about the paths
// (the built-in set when none is given), or why the run ends here.
RunInputs resolveInputs(Request& request) {
    // Runs on the leader only when a backend is installed; the others receive the result through
    // shareInputs.
    RunInputs inputs;
    if (request.paths.empty()) {
        // An empty built-in set means its folder is missing, which ends the run with status 1.
        request.paths = defaultStructureSet();
        if (request.paths.empty()) {
            inputs.ending = std::string("no PATH given, and the built-in set needs Debian's libavogadro-data in ") +
                            defaultStructureSetFolder();
            inputs.endStatus = 1;
            return inputs;
        }
        inputs.notes.push_back("no PATH given: comparing the built-in set of " + std::to_string(request.paths.size()) +
                               " polymorphs from " + defaultStructureSetFolder());
    }
    // Expands directories into files in name order (with -r, subdirectories too). A path that
    // gives no file adds a line to `listing` instead.
    inputs.files = structureFilesIn(request.paths, inputs.listing, request.recursive);
    // Clashes are checked against the expanded files, so an output inside a scanned directory is
    // caught. This ends with status 2, like a usage error.
    inputs.ending = outputClash(request, inputs.files);
    if (!inputs.ending.empty()) {
        inputs.endStatus = 2;
        return inputs;
    }
    if (!request.pattern.empty()) {
        // A pattern that cannot be read ends the run with status 1, before any structure is read.
        const MeasuredPattern measured = readMeasuredPattern(request.pattern);
        if (!measured.problem.empty()) {
            inputs.ending = request.pattern + ": " + measured.problem;
            inputs.endStatus = 1;
            return inputs;
        }
        // A FOX file says its radiation and zero; the simulation takes them.
        PowderSettings& p = request.settings.powder;
        // A positive wavelength means the file states its radiation. The file's values then
        // replace those of the options.
        if (measured.wavelength > 0) {
            p.wavelength = measured.wavelength;
            p.alpha2Ratio = measured.alpha2Ratio;
            // The K-alpha2 wavelength is taken only when the file gives it some weight.
            if (measured.alpha2Ratio > 0) p.alpha2Wavelength = measured.alpha2Wavelength;
            p.zeroShift = measured.zeroShift;
            char line[256];
            std::snprintf(line, sizeof line,
                          "%s: wavelength %.5f A, K-alpha2 %s, 2-theta zero %g degrees, taken from the file",
                          request.pattern.c_str(), p.wavelength,
                          p.alpha2Ratio > 0 ? ("at " + std::to_string(p.alpha2Ratio).substr(0, 5) + " of K-alpha1").c_str()
                                            : "none",
                          p.zeroShift);
            inputs.notes.push_back(line);
        }
        // Four values in a fixed order: wavelength, K-alpha2 ratio, K-alpha2 wavelength, zero
        // shift. runCompareCommand reads them back by index on every rank.
        inputs.radiation = {p.wavelength, p.alpha2Ratio, p.alpha2Wavelength, p.zeroShift};
        std::string problem;
        // Puts the measurement on the simulation's 2θ grid, with its background kept only under
        // --no-background.
        const std::vector<double> grid = measuredOnGrid(measured, p, request.keepBackground, problem);
        if (!problem.empty()) {
            inputs.ending = request.pattern + ": " + problem;
            inputs.endStatus = 1;
            return inputs;
        }
        // The reference row is the grid summed over deGelderPoints(p) neighbouring points, so it
        // can be compared like any simulated pattern.
        inputs.reference = movingSum(grid, deGelderPoints(p));
        inputs.referenceName = measured.name;
    }
    return inputs;
}

}  // namespace

// Parses a method and its settings for a store. It reuses parseArguments' checks, then refuses
// --method all, any path and every option beyond the method's settings.
std::string methodSettingsFromArguments(const std::vector<std::string>& args, SimilarityMethod& method,
                                        SimilaritySettings& settings) {
    Request request;
    const std::string problem = parseArguments(args, request);
    if (!problem.empty()) return problem;
    if (request.allMethods) return "a store holds one method: --method all is none";
    if (!request.paths.empty()) return "unexpected argument: " + request.paths.front();
    if (request.settings.writeFingerPrints || request.json || request.neighbours > 0 || request.duplicates ||
        request.noMatrix || request.confirm || !request.pattern.empty() || !request.csv.empty() ||
        !request.npy.empty() || !request.dendrogram.empty() || !request.heatmap.empty() || !request.unique.empty())
        return "only --method and its settings belong here";
    method = request.method;
    settings = request.settings;
    return std::string();
}

// The loading used by `compare`, offered to callers outside this file with the same ordering,
// reporting and stop rules.
std::vector<LoadedStructure> readStructureFiles(const std::vector<std::string>& files, std::ostream& err,
                                                std::size_t& failed, const std::atomic<bool>& stop, unsigned threads) {
    return loadAll(files, err, failed, stop, threads);
}

int runCompareCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // Help is looked for before parsing, so --help prints the usage with status 0 even next to
    // arguments that would be refused.
    for (const std::string& arg : args)
        if (arg == "--help" || arg == "-h") {
            out << usageText();
            return 0;
        }
    Request request;
    const std::string problem = parseArguments(args, request);
    if (!problem.empty()) {
        // A refused argument gives its reason, then the usage, and status 2.
        err << problem << "\n\n" << usageText();
        return 2;
    }
    // Ctrl-C (or SIGTERM) stops the run; nothing is printed or written after it.
    SimilarityProgress progress;
    // Lives until the command returns, so every path out of the run restores the earlier handlers.
    const StopSignals stopSignals(progress.cancel);
    CompareBackend* backend = compareBackend();
    // Lets the backend spread a stop from any rank to this rank's flag.
    if (backend) backend->watchStops(progress.cancel);
    // The leader alone lists the inputs, so that every rank of an MPI job reads the same list.
    RunInputs inputs;
    // Only one process lists the files, so every rank reads the same list in the same order.
    if (!backend || backend->leader()) inputs = resolveInputs(request);
    if (backend) backend->shareInputs(inputs);
    for (const std::string& line : inputs.notes) err << line << "\n";
    // Notes are printed before the ending, so a run refused here still says which set it looked
    // at.
    if (inputs.endStatus != 0) {
        err << inputs.ending << "\n";
        return inputs.endStatus;
    }
    const std::vector<std::string>& files = inputs.files;
    request.reference = inputs.reference;
    request.referenceName = inputs.referenceName;
    // Present only in a pattern run. Every rank sets the leader's radiation, so the simulated
    // patterns match the reference row.
    if (inputs.radiation.size() == 4) {
        PowderSettings& p = request.settings.powder;
        p.wavelength = inputs.radiation[0];
        p.alpha2Ratio = inputs.radiation[1];
        p.alpha2Wavelength = inputs.radiation[2];
        p.zeroShift = inputs.radiation[3];
    }
    for (const std::string& line : inputs.listing) err << line << "\n";
    // Each listing line is a path that gave no file, and each counts as one failure for --strict.
    std::size_t failed = inputs.listing.size();
    std::vector<LoadedStructure> structures;
    {
        // Scoped to the reading, so its terminal output ends before the methods' progress line
        // starts.
        const TerminalProgress largeFiles(err);
        structures = backend ? backend->load(files, err, failed) : loadAll(files, err, failed, progress.cancel, request.threads);
    }
    if (progress.cancel) {
        err << "stopped: nothing was written\n";
        return 130;
    }
    // The run goes no further without a structure, with status 1.
    if (structures.empty()) {
        err << "no structure could be read\n";
        return 1;
    }
    std::vector<SimilarityMethod> methods{request.method};
    if (request.allMethods)
        methods = {SimilarityMethod::PdfModified, SimilarityMethod::Pdf,       SimilarityMethod::DistanceAngle,
                   SimilarityMethod::Histogram,   SimilarityMethod::Cumulative, SimilarityMethod::Powder};
    // Every method is checked before the first runs, so --method all refuses a setting or a memory
    // need at the start and not after hours of work.
    for (SimilarityMethod method : methods) {
        const SimilaritySettings settings = settingsFor(request, method);
        const std::string refused = validateSettings(method, settings);
        RunHoldings holdings;
        holdings.residentBytes = residentBytes();
        // One matrix at a time is counted because each method's outputs are made and its result
        // dropped before the next method runs.
        holdings.matrices = 1;  // each method's outputs are made before the next method runs
        holdings.clustering = comparisonOf(request).clustering;
        holdings.heatMap = !request.heatmap.empty();
        const MemoryEstimate estimate =
            memoryEstimate(method, settings, structures.size(), !request.noMatrix, request.threads, holdings);
        if (!backend || backend->leader())
            appendToLog(std::string("memory estimate (") + methodInfo(method).name + "): " + byteAmount(estimate.bytes) +
                        " (" + estimate.parts + ")");
        // Compared with memoryLimitBytes(). Either a refused setting or a memory need that is too
        // large stops the run before any method runs.
        const std::string tooLarge = resourceProblem(method, settings, structures.size(), !request.noMatrix,
                                                     request.threads, memoryLimitBytes(), holdings);
        if (!refused.empty() || !tooLarge.empty()) {
            err << "settings refused" << (request.allMethods ? std::string(" (") + methodInfo(method).name + ")" : "")
                << ": " << (refused.empty() ? tooLarge : refused) << "\n";
            return 1;
        }
    }

    OutputBatch batch;
    // What goes to standard output is held until the run stands, so that a
    // stop leaves nothing printed; each method's outputs are made as soon as
    // it is done, so that only one matrix is held at a time.
    OutputSpool spool;
    std::ostream& printed = spool.stream();
    const bool leader = !backend || backend->leader();
    // The text matrix is left out only when it is large and a file holds it. For example, 5000
    // structures with --npy still write the .npy file but print no matrix.
    const bool printMatrix = !request.noMatrix && !(structures.size() > largestPrintedMatrix &&
                                                     (!request.csv.empty() || !request.npy.empty()));
    // File names for the CSV header, the dendrogram's leaves and the heat map's labels, in id
    // order.
    std::vector<std::string> names;
    for (const LoadedStructure& s : structures) names.push_back(s.fileName);
    int status = 0;
    if (leader) {
        if (!request.json) printed << dataListText(structures);
        // With --method all, the method objects go inside one {"methods": [...]} object, closed
        // after the loop.
        if (request.json && request.allMethods) printed << "{\"methods\": [";
        // JSON text must be UTF-8, so names that are not are warned about on stderr.
        if (request.json)
            for (const LoadedStructure& s : structures)
                if (!isUtf8(s.filePath))
                    err << showBytes(s.filePath)
                        << ": the name is not UTF-8: its undecodable bytes are U+FFFD in the JSON\n";
    }
    std::vector<std::pair<SimilarityMethod, SimilaritySettings>> planned;
    for (SimilarityMethod method : methods) planned.push_back({method, settingsFor(request, method)});
    // Built once from every method and its settings before the first runs, and passed to each
    // method's run.
    SharedPairFingerprints sharedPairs(planned);
    std::size_t undescribed = 0;
    for (std::size_t m = 0; m < methods.size(); ++m) {
        const SimilarityMethod method = methods[m];
        // The counters start again for each method, so the progress line's figures belong to the
        // method running.
        progress.fingerprintsDone = 0;
        progress.rowsDone = 0;
        const SimilarityResult result =
            backend ? backend->compare(structures, method, settingsFor(request, method), comparisonOf(request),
                                       request.threads, progress, batch, &sharedPairs, err)
                    : runWithProgress(structures, method, settingsFor(request, method), request, progress, batch,
                                      &sharedPairs, err);
        // A stop during any method ends the run with 130. The batch is never committed, and the
        // spool is never copied to stdout.
        if (progress.cancel || result.cancelled) {
            err << "stopped: nothing was written\n";
            return 130;
        }
        // Counted on every rank, but only the leader reports it under --strict.
        undescribed += result.problems.size();
        // Other ranks of an MPI job took part in the work; the leader alone speaks and writes.
        if (!leader) continue;
        const SimilarityMethodInfo& info = methodInfo(method);
        for (const std::string& line : result.problems) err << line << "\n";
        for (const std::string& line : result.writeFailures) err << line << "\n";
        if (!result.writeFailures.empty()) status = 1;
        Confirmation confirmation;
        if (request.confirm) {
            // Matching needs atoms, so structures held by name are read again before the candidate
            // pairs are tried.
            readMissingStructures(structures, result.pairsBelow);
            confirmation = confirmDuplicates(structures, result.pairsBelow, request.matching, request.threads);
            for (const std::string& line : confirmation.problems) err << line << "\n";
            const std::string uniqueFile = perMethodPath(request.unique, method, request.allMethods);
            if (!uniqueFile.empty()) {
                std::string list;
                // With --unique, each crystal contributes one path, one per line.
                for (std::size_t i : uniqueStructures(structures.size(), confirmation))
                    list += structures[i].filePath + "\n";
                writeOutput(batch, uniqueFile, textOutput(std::move(list)), err, status);
            }
        }
        if (request.json) {
            // Methods after the first are separated by a comma inside the methods array.
            if (m > 0) printed << ", ";
            printJson(method, settingsFor(request, method), request, structures, result,
                      request.confirm ? &confirmation : nullptr, printed);
        } else {
            if (printMatrix)
                writeSimilarityMatrixText(info.title, result.matrix,
                                          [&printed](const char* data, std::size_t size) {
                                              printed.write(data, static_cast<std::streamsize>(size));
                                          });
            if (request.neighbours > 0) printed << "\n" << info.title << ": nearest neighbours\n" << neighboursCsv(structures, result);
            if (request.duplicates)
                printed << "\n" << info.title << ": " << duplicatesText(structures, result, request.duplicateBelow);
            if (request.confirm) printed << "\n" << info.title << ": " << confirmedText(structures, request, confirmation);
            if (!request.pattern.empty()) printed << rankingText(structures, request, result.toReference);
        }
        // When the matrix is held but not printed, stderr says which files hold it.
        if (!request.noMatrix && !printMatrix) {
            err << info.title << ": the " << structures.size() << " x " << structures.size()
                << " matrix is not printed; it is in";
            for (const std::string* file : {&request.csv, &request.npy})
                if (!file->empty()) err << " " << perMethodPath(*file, method, request.allMethods);
            err << "\n";
        }
        // The matrix files row by row: as text they are several times the matrix.
        const std::string csv = perMethodPath(request.csv, method, request.allMethods);
        // In a pattern run the CSV holds the ranking, not a matrix.
        if (!csv.empty() && !request.pattern.empty())
            writeOutput(batch, csv, textOutput(rankingCsv(structures, result.toReference)), err, status);
        else if (!csv.empty())
            writeOutput(batch, csv, [&](const ByteSink& sink) { writeMatrixCsv(names, result.matrix, sink); }, err,
                        status);
        const std::string npy = perMethodPath(request.npy, method, request.allMethods);
        if (!npy.empty()) writeOutput(batch, npy, [&](const ByteSink& sink) { writeNpy(result.matrix, sink); }, err, status);
        const std::string svg = perMethodPath(request.dendrogram, method, request.allMethods);
        if (!svg.empty())
            writeOutput(batch, svg, textOutput(plotSvg(namedDendrogram(result.clustering, names, info.title), info.title)),
                        err, status);
        const std::string heat = perMethodPath(request.heatmap, method, request.allMethods);
        if (!heat.empty()) {
            // The heat map's rows follow the dendrogram's leaves, so close structures sit next to
            // each other.
            const std::vector<int> order = dendrogramLeafOrder(result.clustering.merges, structures.size());
            writeOutput(
                batch, heat,
                [&](const ByteSink& sink) {
                    writePlotSvg(heatMap(result.matrix, order, names, info.title, request.heatMapOptions), info.title,
                                 sink);
                },
                err, status);
        }
    }

    // Other ranks write only their fingerprint files, and only when every rank can.
    if (!leader) {
        // Every rank must agree before any commits. A rank that could not stage its files makes
        // every rank discard.
        if (backend->agreeToCommit(batch.whole())) batch.commit();
        else batch.discard();
        // Every rank ends with the leader's status.
        return backend->agreedStatus(0);
    }
    // Closes the methods array and its object, or ends the single object's line.
    if (request.json) printed << (request.allMethods ? "]}\n" : "\n");
    // The outputs land together, or none does.
    const bool commit = backend ? backend->agreeToCommit(batch.whole()) : batch.whole();
    // A stop that came during the writing still leaves nothing: the batch is discarded and nothing
    // is printed to stdout.
    if (progress.cancel) {
        batch.discard();
        err << "stopped: nothing was written\n";
        return backend ? backend->agreedStatus(130) : 130;
    }
    // A whole batch that is still refused means another rank failed; this rank's own failures were
    // already told by writeOutput.
    if (!commit && batch.whole()) {
        // Another rank could not stage its fingerprint files and said why on its own stderr.
        batch.discard();
        err << "fingerprint files of another rank could not be written: no output was written\n";
        status = 1;
    }
    // Each line is a file that could not be put in place, and each makes the status 1.
    for (const std::string& line : batch.commit()) {
        err << line << "\n";
        status = 1;
    }
    // A run log that could not be written fails the run too.
    const std::string logFailure = takeRunLogFailure();
    if (!logFailure.empty()) {
        err << logFailure << "\n";
        status = 1;
    }
    if (!spool.problem().empty()) {
        err << spool.problem() << "\n";
        status = 1;
    }
    // Standard output to a full disk or a closed pipe is an output that failed too.
    if (!spool.copyTo(out) || !out.flush()) {
        err << "standard output: cannot be written\n";
        status = 1;
    }
    // Under --strict, files left out and paths that gave none both count.
    if (request.strict && failed > 0) {
        err << failed << " file(s) or path(s) could not be read (--strict)\n";
        status = 1;
    }
    // A structure read but not described is as much a failure under --strict.
    if (request.strict && undescribed > 0) {
        err << undescribed << " structure(s) could not be described (--strict)\n";
        status = 1;
    }
    // Every rank of an MPI job ends with the leader's status (the others wait for it).
    return backend ? backend->agreedStatus(status) : status;
}

// Replaces any earlier backend; passing null returns `compare` to running in this process.
void setCompareBackend(std::unique_ptr<CompareBackend> backend) { installedBackend() = std::move(backend); }
// Null when no backend is installed; the returned pointer belongs to the installed backend.
CompareBackend* compareBackend() { return installedBackend().get(); }
