/*
 * Implements the `store` command. It dispatches to create, add, query, info, remove and export,
 * each working on a FingerprintStore directory. add and query share parseOptions and readPaths for
 * paths, threads and recursion, and each action opens the store itself. Errors go to err, with
 * exit 2 for bad arguments and 1 for failures. Files are written through an OutputBatch. When an
 * MPI backend is present, only query runs on every rank: the stored rows are split between ranks
 * and the neighbour lists merged, and only the leader prints.
 */
#include "cli/store_command.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ostream>

#include "cli/compare_backend.h"
#include "cli/compare_command.h"
#include "cli/json_text.h"
#include "io/atomic_file.h"
#include "io/directory_scan.h"
#include "matching/structure_match.h"
#include "io/structure_paths.h"
#include "similarity/matrix_files.h"
#include "similarity/npy_file.h"
#include "similarity/similarity_run.h"
#include "store/fingerprint_store.h"
#include "store/store_settings.h"

namespace {

const char* const usage =
    "usage: tessara-cli store create DIR --method M [settings]\n"
    "       tessara-cli store add DIR PATH... [--duplicates T [--confirm]] [-r] [--threads N]\n"
    "       tessara-cli store query DIR PATH... [--neighbours K] [--csv FILE | --json] [-r] [--threads N]\n"
    "       tessara-cli store info DIR\n"
    "       tessara-cli store remove DIR NAME...\n"
    "       tessara-cli store export DIR --npy FILE\n"
    "\n"
    "A store keeps the fingerprints of one method and one set of settings, fixed\n"
    "when it is made, and answers which stored structures lie nearest to new ones.\n"
    "  create   makes an empty store in DIR; the method and settings are those of\n"
    "           compare (--method, --from, --to, --step, --peak-width, --hydrogens,\n"
    "           --weights/--no-weights, --optimize, the powder options)\n"
    "  add      reads the structures and stores those not stored yet: a structure\n"
    "           whose content (cell, operations, atoms as read) is stored already,\n"
    "           under any name, is skipped with a line; --duplicates T lists the\n"
    "           structures added that lie below T of one stored before; --confirm\n"
    "           says for each whether it is the same crystal, by the matcher of\n"
    "           'match' (default tolerances) on the stored structure's file\n"
    "  query    the K nearest stored structures of each structure read (default 5),\n"
    "           exact: every stored fingerprint is measured\n"
    "  info     the store's method, settings, versions, size\n"
    "  remove   no longer answers with the structures of these names (as 'add' and\n"
    "           'query' print them); they can be added again\n"
    "  export   the stored fingerprints as a NumPy .npy file (float32, one row a\n"
    "           structure, in the order 'query' numbers them)\n";

// Options for add and query. threads 0 means every core, and duplicates 0 leaves the
// near-duplicate check unset. add takes neighbours != 5 to mean that --neighbours was given, so
// "--neighbours 5" slips through there.
struct Options {
    std::vector<std::string> paths;
    bool recursive = false, json = false;
    unsigned threads = 0;
    std::size_t neighbours = 5;
    float duplicates = 0;
    bool confirm = false;
    std::string csv;
};

std::string parseOptions(const std::vector<std::string>& args, std::size_t first, Options& o) {
    for (std::size_t i = first; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Advances i past the option's value, or returns nullptr when the option is the last
        // argument.
        const auto value = [&](const char* what) -> const std::string* {
            if (i + 1 >= args.size()) return nullptr;
            (void)what;
            return &args[++i];
        };
        if (arg == "-r" || arg == "--recursive") {
            o.recursive = true;
        } else if (arg == "--json") {
            o.json = true;
        } else if (arg == "--confirm") {
            o.confirm = true;
        } else if (arg == "--threads" || arg == "--neighbours") {
            const std::string* text = value(arg.c_str());
            char* end = nullptr;
            // A missing value becomes -1, which is below both minimums, so the check below refuses
            // it.
            const long n = text ? std::strtol(text->c_str(), &end, 10) : -1;
            // Threads must be 0 to 1000000 and neighbours 1 to 1000000. Trailing characters such
            // as "5x" are refused by the *end test.
            if (!text || *end != '\0' || n < (arg == "--threads" ? 0 : 1) || n > 1000000)
                return arg + (arg == "--threads" ? " takes a count of threads (0: every core)"
                                                 : " takes a whole number of at least 1");
            if (arg == "--threads") o.threads = static_cast<unsigned>(n);
            else o.neighbours = static_cast<std::size_t>(n);
        } else if (arg == "--duplicates") {
            const std::string* text = value("distance");
            char* end = nullptr;
            const double t = text ? std::strtod(text->c_str(), &end) : -1;
            // !(t > 0) also refuses NaN, and the upper bound keeps infinities out before the
            // narrowing to float.
            if (!text || *end != '\0' || !(t > 0) || !(t < 1e30)) return "--duplicates takes a positive distance";
            o.duplicates = static_cast<float>(t);
        } else if (arg == "--csv") {
            const std::string* text = value("file");
            if (!text) return "--csv takes a file name";
            o.csv = *text;
        } else if (!arg.empty() && arg[0] == '-') {
            return "unknown option: " + arg;
        } else {
            o.paths.push_back(arg);
        }
    }
    if (o.json && !o.csv.empty()) return "--csv and --json: choose one";
    return std::string();
}

// On failure this prints the store's problem and returns null, and every caller then exits with 1.
std::unique_ptr<FingerprintStore> openStore(const std::string& directory, std::ostream& err) {
    std::string problem;
    std::unique_ptr<FingerprintStore> store = FingerprintStore::open(directory, problem);
    if (!store) err << problem << "\n";
    return store;
}

// The structures of the paths, with lines about what gave none.
std::vector<LoadedStructure> readPaths(const Options& o, std::ostream& err, std::size_t& failed) {
    std::vector<std::string> problems;
    // problems has one line for each path that gave no file. failed starts at that count, and
    // readStructureFiles adds its own read failures to it through the reference.
    const std::vector<std::string> files = structureFilesIn(o.paths, problems, o.recursive);
    for (const std::string& line : problems) err << line << "\n";
    failed = problems.size();
    // stop is never set, so the reading always runs to the end.
    const std::atomic<bool> stop{false};
    return readStructureFiles(files, err, failed, stop, o.threads);
}

// The full path is preferred, and the bare file name is used only when no path is known.
std::string nameOf(const LoadedStructure& s) { return s.filePath.empty() ? s.fileName : s.filePath; }

// The matcher's verdict on a structure added and the stored one near it.
std::string confirmation(const LoadedStructure& added, const std::string& storedName) {
    LoadedStructure stored;
    // The stored structure is read again from its name, which fails if that file has since moved
    // or changed.
    if (!readStructureAgain(storedName, stored)) return "cannot be confirmed: " + storedName + " can no longer be read";
    LoadedStructure a = added;
    const MatchResult verdict = matchStructures(a, stored);
    if (!verdict.problem.empty()) return "cannot be confirmed: " + verdict.problem;
    char rms[64];
    std::snprintf(rms, sizeof rms, "%.4f", verdict.rms);
    // The RMS is printed with four decimals, for example "the same crystal (RMS 0.0123 A)".
    return verdict.same ? std::string("the same crystal (RMS ") + rms + " A)" : "not the same crystal: " + verdict.reason;
}

// args[0] is "create" and args[1] the directory. Everything after them is read as compare's method
// and settings.
int create(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    SimilarityMethod method;
    SimilaritySettings settings;
    const std::string problem =
        methodSettingsFromArguments(std::vector<std::string>(args.begin() + 2, args.end()), method, settings);
    if (!problem.empty()) {
        err << problem << "\n";
        return 2;
    }
    const std::string made = FingerprintStore::create(args[1], method, settings);
    if (!made.empty()) {
        err << made << "\n";
        return 1;
    }
    out << args[1] << ": an empty store of " << methodInfo(method).name << " fingerprints\n";
    return 0;
}

int add(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Options o;
    const std::string problem = parseOptions(args, 2, o);
    // add writes no tables, so a --json or --csv here is refused as an argument error.
    if (!problem.empty() || o.paths.empty() || o.json || !o.csv.empty()) {
        err << (!problem.empty() ? problem : o.paths.empty() ? "store add takes DIR and the paths to add"
                                                             : "store add writes no --csv or --json")
            << "\n";
        return 2;
    }
    // --confirm checks only the near pairs that --duplicates reports, so it is useless without a
    // threshold.
    if (o.neighbours != 5 || (o.confirm && !(o.duplicates > 0))) {
        err << (o.confirm ? "--confirm needs --duplicates T" : "--neighbours belongs to store query") << "\n";
        return 2;
    }
    std::unique_ptr<FingerprintStore> store = openStore(args[1], err);
    if (!store) return 1;
    std::size_t failed = 0;
    const std::vector<LoadedStructure> structures = readPaths(o, err, failed);
    const FingerprintStore::Added added = store->add(structures, o.threads, o.duplicates);
    for (const std::string& line : added.lines) err << line << "\n";
    char distance[32];
    // n.structure indexes the structures just read, and n.row indexes the store's records.
    for (const FingerprintStore::NearStored& n : added.near) {
        std::snprintf(distance, sizeof distance, "%.6f", double(n.distance));
        out << nameOf(structures[n.structure]) << ": " << distance << " from " << store->records()[n.row].name
            << ", below " << o.duplicates;
        if (o.confirm) out << ": " << confirmation(structures[n.structure], store->records()[n.row].name);
        out << "\n";
    }
    // The near lines are printed first, then a store problem makes the exit 1 without the summary
    // line.
    if (!added.problem.empty()) {
        err << added.problem << "\n";
        return 1;
    }
    out << args[1] << ": " << added.added << " added, " << store->size() << " stored\n";
    // The adding can succeed and still exit 1 when any path or file could not be read.
    return failed > 0 ? 1 : 0;
}

int query(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    Options o;
    const std::string problem = parseOptions(args, 2, o);
    if (!problem.empty() || o.paths.empty()) {
        err << (problem.empty() ? "store query takes DIR and the structures to look for" : problem) << "\n";
        return 2;
    }
    if (o.duplicates > 0 || o.confirm) {
        err << "--duplicates and --confirm belong to store add\n";
        return 2;
    }
    std::unique_ptr<FingerprintStore> store = openStore(args[1], err);
    if (!store) return 1;
    std::size_t failed = 0;
    const std::vector<LoadedStructure> structures = readPaths(o, err, failed);
    SimilarityOptions options;
    options.threads = o.threads;
    SimilaritySettings settings = store->settings();
    // The method and settings come from the store, so queries are fingerprinted exactly as the
    // stored rows were. Fingerprint files are not written for them.
    settings.writeFingerPrints = false;
    const FingerprintSet set = computeFingerprints(structures, store->method(), settings, options);
    for (const std::string& line : set.problems) err << line << "\n";
    // Under MPI each rank measures its share of the stored rows; the lists are merged.
    CompareBackend* backend = compareBackend();
    // The default range [first, end) is the whole store. A backend narrows it to this rank's share
    // of the rows.
    std::size_t first = 0, end = store->records().size();
    if (backend) backend->share(end, first, end);
    std::vector<std::vector<Neighbour>> nearest = store->nearest(set.rows, o.neighbours, o.threads, first, end);
    if (backend) nearest = backend->mergeNearest(nearest, o.neighbours);
    if (backend && !backend->leader()) return 0;  // the leader alone speaks and writes
    const std::vector<StoredStructure>& records = store->records();
    char distance[32];
    std::string text;
    if (o.json) text += "{\"store\": " + jsonString(args[1]) + ", \"method\": " + jsonString(methodInfo(store->method()).name) +
                        ", \"queries\": [";
    else if (!o.csv.empty()) text += "query,rank,stored,distance,formula,space_group\n";
    // nearest has one list for each structure read, so q indexes both.
    for (std::size_t q = 0; q < structures.size(); ++q) {
        // A comma is placed before every element except the first, which keeps the JSON valid.
        if (o.json) text += std::string(q ? ", " : "") + "{\"query\": " + jsonString(nameOf(structures[q])) + ", \"nearest\": [";
        else if (o.csv.empty()) text += nameOf(structures[q]) + ":\n";
        for (std::size_t r = 0; r < nearest[q].size(); ++r) {
            const Neighbour& n = nearest[q][r];
            // n.index is an absolute row of records, even when this rank measured only a share of
            // them.
            const StoredStructure& s = records[n.index];
            std::snprintf(distance, sizeof distance, "%.6f", double(n.distance));
            if (o.json)
                text += std::string(r ? ", " : "") + "{\"rank\": " + std::to_string(r + 1) + ", \"stored\": " +
                        jsonString(s.name) + ", \"distance\": " + distance + ", \"formula\": " + jsonString(s.formula) +
                        ", \"space_group\": " + jsonString(s.spaceGroup) + "}";
            else if (!o.csv.empty())
                text += csvField(nameOf(structures[q])) + "," + std::to_string(r + 1) + "," + csvField(s.name) + "," +
                        distance + "," + csvField(s.formula) + "," + csvField(s.spaceGroup) + "\n";
            else
                text += "  " + std::to_string(r + 1) + "  " + distance + "  " + s.name + "  " + s.formula + "  " +
                        s.spaceGroup + "\n";
        }
        if (o.json) text += "]}";
    }
    if (o.json) text += "]}\n";
    // Plain text and JSON go to out; only CSV goes to a file.
    if (o.csv.empty()) {
        out << text;
    } else {
        OutputBatch batch;
        const std::string staged = batch.add(o.csv, text);
        const std::vector<std::string> failures = batch.commit();
        if (!staged.empty() || !failures.empty()) {
            // Only one line is printed: the staging failure if there was one, otherwise the first
            // commit failure.
            err << (staged.empty() ? failures.front() : staged) << "\n";
            return 1;
        }
    }
    return failed > 0 ? 1 : 0;
}

int info(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() != 2) {
        err << "store info takes DIR only\n";
        return 2;
    }
    std::unique_ptr<FingerprintStore> store = openStore(args[1], err);
    if (!store) return 1;
    std::uintmax_t bytes = 0;
    std::error_code error;
    // Only the store directory's own regular files are counted, not subdirectories. Errors go into
    // error instead of being thrown.
    for (const auto& entry : std::filesystem::directory_iterator(args[1], error))
        if (entry.is_regular_file(error)) bytes += entry.file_size(error);
    out << "store:          " << args[1] << "\n"
        << "method:         " << methodInfo(store->method()).name << "\n"
        << "settings:       " << settingsRecord(store->method(), store->settings()) << "\n"
        << "made by:        tessara " << store->programVersion() << ", store format "
        << FingerprintStore::formatVersion << "\n"
        << "structures:     " << store->size() << "\n"
        << "samples a row:  " << store->rowLength() << "\n"
        << "size on disk:   " << bytes << " bytes\n";
    return 0;
}

int remove(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.size() < 3) {
        err << "store remove takes DIR and the names to remove\n";
        return 2;
    }
    std::unique_ptr<FingerprintStore> store = openStore(args[1], err);
    if (!store) return 1;
    // Names that are not stored are listed but do not stop the others from being removed. Any of
    // them makes the exit 1.
    const FingerprintStore::Removed removed = store->remove(std::vector<std::string>(args.begin() + 2, args.end()));
    for (const std::string& name : removed.unknown) err << name << ": not stored\n";
    if (!removed.problem.empty()) {
        err << removed.problem << "\n";
        return 1;
    }
    out << args[1] << ": " << removed.removed << " removed, " << store->size() << " stored\n";
    return removed.unknown.empty() ? 0 : 1;
}

int exportRows(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // The command line must have exactly this form: export DIR --npy FILE.
    if (args.size() != 4 || args[2] != "--npy") {
        err << "store export takes DIR --npy FILE\n";
        return 2;
    }
    std::unique_ptr<FingerprintStore> store = openStore(args[1], err);
    if (!store) return 1;
    OutputBatch batch;
    const std::string staged = batch.add(args[3], [&](const ByteSink& sink) {
        // Row by row, never the whole file in memory.
        const std::vector<std::size_t> live = store->liveRows();
        std::vector<float> row;
        writeNpyRows(live.size(), store->rowLength(), [&](std::size_t i) {
            // row is reused for every call. The pointer returned stays valid until the next row is
            // fetched.
            row = store->row(live[i]);
            return row.data();
        }, sink);
    });
    const std::vector<std::string> failures = batch.commit();
    if (!staged.empty() || !failures.empty()) {
        err << (staged.empty() ? failures.front() : staged) << "\n";
        return 1;
    }
    out << args[3] << ": " << store->size() << " x " << store->rowLength() << " float32\n";
    return 0;
}

}  // namespace

int runStoreCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // With no arguments the usage goes to err with exit 2; --help sends it to out with exit 0.
    if (args.empty() || args[0] == "--help" || args[0] == "-h") {
        (args.empty() ? err : out) << usage;
        return args.empty() ? 2 : 0;
    }
    const std::string& action = args[0];
    if (args.size() < 2 && action != "--help") {
        err << "store " << action << " takes a store directory\n\n" << usage;
        return 2;
    }
    // Under MPI only a query is split over the ranks; the rest is the leader's alone.
    if (compareBackend() && !compareBackend()->leader() && action != "query") return 0;
    if (action == "create") return create(args, out, err);
    if (action == "add") return add(args, out, err);
    if (action == "query") return query(args, out, err);
    if (action == "info") return info(args, out, err);
    if (action == "remove") return remove(args, out, err);
    if (action == "export") return exportRows(args, out, err);
    // An unknown action prints the usage and exits 2, like any other argument error.
    err << "unknown store action: " << action << "\n\n" << usage;
    return 2;
}
