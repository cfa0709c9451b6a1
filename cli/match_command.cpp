/*
 * Implements the match subcommand. It parses the options into MatchOptions and loads exactly one
 * structure from each of two files. It passes both to matchStructures and prints the MatchResult
 * as text or as one JSON object. Load problems and command-line errors go to err and results go to
 * out. Exit status 2 marks a bad command line, 1 a file that gives no single structure or a match
 * that reports a problem, and 0 any match that finished, same or different.
 */
#include "cli/match_command.h"

#include <cstdio>
#include <cstdlib>
#include <ostream>

#include "cli/json_text.h"
#include "io/directory_scan.h"
#include "matching/structure_match.h"

namespace {

const char* const usage =
    "Usage: tessara-cli match A B [--ltol L] [--stol S] [--angle-tol D] [--no-scale] [--hydrogens] [--json]\n"
    "\n"
    "Whether two structure files hold the same crystal. Both are reduced to\n"
    "primitive cells with reduced bases; every correspondence of their lattices\n"
    "within the tolerances is tried (one cell may be a supercell of the other, up\n"
    "to 8 cells), every origin shift that puts an atom of the rarest species on\n"
    "one of the other's, and the atoms of each species are paired by an optimal\n"
    "assignment. The verdict is \"same\" when every atom lies within the site\n"
    "tolerance of its partner after the best overlay.\n"
    "\n"
    "  --ltol L        cell lengths may differ by a factor 1 + L (default 0.2)\n"
    "  --stol S        site tolerance as a fraction of (V/N)^(1/3), the length of\n"
    "                  one atom's share of the volume (default 0.3)\n"
    "  --angle-tol D   cell angles may differ by D degrees (default 5)\n"
    "  --no-scale      compare the cells as they are; by default both are scaled\n"
    "                  to one volume per atom first, so that strain is forgiven\n"
    "  --hydrogens     match hydrogen atoms too (left out by default)\n"
    "  --json          print one JSON object, the atom mapping included\n"
    "\n"
    "Prints the verdict, the RMS and largest displacement in angstrom (and over\n"
    "(V/N)^(1/3)), the lattice transformation, the origin shift and which atom\n"
    "went where. Exit status 0 whether same or different, 1 when a file cannot\n"
    "be matched, 2 for a wrong command line.\n";

// printf formatting of one number into a std::string. The default %.6g drops trailing zeros, so
// 0.3 prints as "0.3" and 1e-7 as "1e-07".
std::string number(double v, const char* format = "%.6g") {
    char text[48];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

// A path may yield several loaded files. Each one's problem line is printed whether or not it
// loaded. The call succeeds only when exactly one load succeeded, and that structure is then
// copied out. Zero or two or more successes print one line saying which and return false, leaving
// structure untouched.
bool readStructure(const std::string& path, LoadedStructure& structure, std::ostream& err) {
    std::vector<LoadedFile> files = loadStructureFiles(path);
    std::vector<LoadedFile*> good;
    for (LoadedFile& file : files) {
        const std::string line = loadProblemLine(file.report);
        if (!line.empty()) err << line << "\n";
        if (loadSucceeded(file.report)) good.push_back(&file);
    }
    if (good.size() != 1) {
        err << path << ": " << (good.empty() ? std::string("no structure read") :
                                std::to_string(good.size()) + " structures in the file; match takes one") << "\n";
        return false;
    }
    structure = good.front()->structure;
    return true;
}

// Prints the 3×3 integer transformation as nested JSON-style rows, e.g. [[1, 0, 0], [0, 1, 0], [0,
// 0, 2]]. The text output reuses it.
void printMatrix(const IntegerMatrix& m, std::ostream& out) {
    out << "[";
    for (int i = 0; i < 3; ++i)
        out << (i ? ", " : "") << "[" << m[i][0] << ", " << m[i][1] << ", " << m[i][2] << "]";
    out << "]";
}

// Writes one object on one line. Strings go through jsonString so that file names with any bytes
// still give valid JSON. An empty reason is written as null rather than "".
void printJson(const LoadedStructure& a, const LoadedStructure& b, const MatchOptions& o, const MatchResult& r,
               std::ostream& out) {
    out << "{\"a\": " << jsonString(a.fileName) << ", \"b\": " << jsonString(b.fileName)
        << ", \"verdict\": " << jsonString(r.same ? "same" : "different")
        << ", \"reason\": " << (r.reason.empty() ? std::string("null") : jsonString(r.reason))
        << ", \"tolerances\": {\"ltol\": " << number(o.lengthTolerance) << ", \"stol\": " << number(o.siteTolerance)
        << ", \"angle_tol\": " << number(o.angleTolerance) << ", \"scale\": " << (o.scale ? "true" : "false")
        << ", \"hydrogens\": " << (o.includeHydrogens ? "true" : "false") << "}"
        << ", \"primitive_atoms\": [" << r.primitiveAtomsA << ", " << r.primitiveAtomsB << "]";
    // An empty mapping means no overlay was found, so the object stops after the atom counts, with
    // no displacement, transformation or mapping fields.
    if (r.mapping.empty()) {
        out << "}\n";
        return;
    }
    out << ", \"rms\": " << number(r.rms) << ", \"largest\": " << number(r.largest)
        << ", \"rms_normalised\": " << number(r.rmsNormalised) << ", \"largest_normalised\": "
        << number(r.largestNormalised) << ", \"length_scale\": " << number(r.lengthScale)
        << ", \"supercell\": " << r.supercell << ", \"transformed\": " << jsonString(r.smallerIsA ? "a" : "b")
        << ", \"transformation\": ";
    printMatrix(r.transformation, out);
    out << ", \"origin_shift\": [" << number(r.shift[0]) << ", " << number(r.shift[1]) << ", " << number(r.shift[2])
        << "], \"mapping\": [";
    // The comma goes before every entry but the first, so the array never ends in a trailing
    // comma.
    for (std::size_t i = 0; i < r.mapping.size(); ++i) {
        const AtomPairing& p = r.mapping[i];
        out << (i ? ", " : "") << "{\"a\": " << p.atomA << ", \"a_label\": " << jsonString(p.labelA)
            << ", \"b\": " << p.atomB << ", \"b_label\": " << jsonString(p.labelB)
            << ", \"displacement\": " << number(p.displacement) << "}";
    }
    out << "]}\n";
}

// Gives the same facts as printJson in sentences. The reason follows the verdict in brackets, and
// the tolerances are restated as the run used them.
void printText(const LoadedStructure& a, const LoadedStructure& b, const MatchOptions& o, const MatchResult& r,
               std::ostream& out) {
    out << "A: " << a.fileName << " (" << r.primitiveAtomsA << " atoms in its primitive cell)\n"
        << "B: " << b.fileName << " (" << r.primitiveAtomsB << " atoms in its primitive cell)\n"
        << "Verdict: " << (r.same ? "same" : "different");
    if (!r.reason.empty()) out << " (" << r.reason << ")";
    out << "\nTolerances: sites within " << number(o.siteTolerance) << " of (V/N)^(1/3)";
    // With a known length scale, the site tolerance is also given in angstrom: stol 0.3 with a
    // (V/N)^(1/3) of 2.5 gives " = 0.750 A". A scale of zero or less leaves this part out.
    if (r.lengthScale > 0) out << " = " << number(o.siteTolerance * r.lengthScale, "%.3f") << " A";
    out << "; cell lengths within a factor " << number(1 + o.lengthTolerance) << ", angles within "
        << number(o.angleTolerance) << " degrees; " << (o.scale ? "scaled to one volume per atom" : "cells as they are")
        << (o.includeHydrogens ? "; hydrogens matched" : "; hydrogens left out") << "\n";
    // As in printJson, without a mapping the tolerances line is the last one printed.
    if (r.mapping.empty()) return;
    out << "RMS displacement: " << number(r.rms, "%.4f") << " A (" << number(r.rmsNormalised, "%.4f")
        << " of (V/N)^(1/3)); largest " << number(r.largest, "%.4f") << " A (" << number(r.largestNormalised, "%.4f")
        << ")\n"
        << "Lattice: " << (r.supercell > 1 ? std::to_string(r.supercell) + " primitive cells of " : std::string())
        << (r.smallerIsA ? "A" : "B") << " as ";
    printMatrix(r.transformation, out);
    out << " (rows in its reduced primitive vectors); origin shift (" << number(r.shift[0], "%.4f") << ", "
        << number(r.shift[1], "%.4f") << ", " << number(r.shift[2], "%.4f") << ")\n"
        << "Atom mapping (cell atom of A -> cell atom of B, displacement in A):\n";
    for (const AtomPairing& p : r.mapping)
        out << "  " << p.labelA << " #" << p.atomA << " -> " << p.labelB << " #" << p.atomB << "  "
            << number(p.displacement, "%.4f") << "\n";
}

}  // namespace

// Options and file names may come in any order, and --help anywhere prints the usage and returns 0
// before anything else is checked. Parsing stops at the first bad option, printing the reason and
// the usage.
int runMatchCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    MatchOptions options;
    bool json = false;
    std::vector<std::string> files;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            out << usage;
            return 0;
        }
        // The three numeric options share one parser. target points at the MatchOptions field to
        // set, or is null for any other argument.
        double* target = arg == "--ltol" ? &options.lengthTolerance
                         : arg == "--stol" ? &options.siteTolerance
                         : arg == "--angle-tol" ? &options.angleTolerance
                                                : nullptr;
        if (target) {
            char* end = nullptr;
            const double value = i + 1 < args.size() ? std::strtod(args[i + 1].c_str(), &end) : 0;
            // The value must be the whole next argument, parse as a number and lie in (0, 1000].
            // So "0.1x" fails on the trailing byte, "-1" and "0" fail the sign test, a missing
            // value fails the bounds test, and NaN fails because !(value > 0) holds for it.
            if (i + 1 >= args.size() || end == args[i + 1].c_str() || *end || !(value > 0) || value > 1e3) {
                err << arg << " takes a positive number\n\n" << usage;
                return 2;
            }
            *target = value;
            // Skips the value so that it is not taken as a file name.
            ++i;
        } else if (arg == "--no-scale") {
            options.scale = false;
        } else if (arg == "--hydrogens") {
            options.includeHydrogens = true;
        } else if (arg == "--json") {
            json = true;
        } else if (!arg.empty() && arg[0] == '-') {
            err << "unknown option: " << arg << "\n\n" << usage;
            return 2;
        } else {
            files.push_back(arg);
        }
    }
    // Exactly two file names are accepted: one or three give the same error.
    if (files.size() != 2) {
        err << "match takes two files, A and B\n\n" << usage;
        return 2;
    }
    LoadedStructure a, b;
    // The second file is read only when the first succeeded, so an error in A hides any in B.
    if (!readStructure(files[0], a, err) || !readStructure(files[1], b, err)) return 1;
    const MatchResult result = matchStructures(a, b, options);
    // A non-empty problem means the match could not be run at all, unlike a verdict of
    // "different", which still exits with 0.
    if (!result.problem.empty()) {
        err << "cannot match: " << result.problem << "\n";
        return 1;
    }
    if (json) printJson(a, b, options, result, out);
    else printText(a, b, options, result, out);
    return 0;
}
