/*
 * Implements the `pattern` command. Arguments become powder settings, the --xy and --svg paths and
 * a list of files. After the settings are validated, every structure read from each file is
 * simulated into a powder pattern. A structure that fails to load or to simulate is reported on
 * err and sets the exit status to 1, but the rest still go on. The surviving patterns are written
 * as tab-separated columns, to --xy or to out, and with --svg also as an overlaid plot. Exit codes
 * are 0 for success, 2 for bad arguments and 1 for any read, simulation or write failure.
 */
#include "cli/pattern_command.h"

#include <cstdio>
#include <ostream>

#include "cli/powder_options.h"
#include "io/atomic_file.h"
#include "io/directory_scan.h"
#include "io/load_report.h"
#include "plot/pattern_plot.h"
#include "powder/powder_pattern.h"

namespace {

const char* const usage =
    "Usage: tessara-cli pattern FILE... [options] [--xy OUT] [--svg OUT]\n"
    "\n"
    "Simulates the X-ray powder pattern of each structure: reflections with\n"
    "International Tables form factors, one B for every atom, Lorentz-polarisation,\n"
    "peaks on a 2-theta grid, the largest 100. Without --xy the columns go to\n"
    "standard output: 2-theta, then one intensity column per structure (a header\n"
    "line starting with # names them). --svg draws the patterns overlaid, each in\n"
    "its colour with a legend and a row of ticks at its reflections.\n"
    "\n"
    "Options:\n";

// Writes a header row naming every structure, then one row per grid point. The 2-theta value and
// the row count both come from the first pattern, so every pattern must share that grid. For
// example, with twoThetaMin 5 and step 0.01, row j = 3 starts with "5.0300".
std::string columnsText(const std::vector<std::string>& names, const std::vector<PowderPattern>& patterns) {
    std::string text = "# 2theta";
    for (const std::string& name : names) text += "\t" + name;
    text += "\n";
    // With no patterns this is zero rows, so only the header comes out.
    const std::size_t n = patterns.empty() ? 0 : patterns.front().intensity.size();
    char value[32];
    for (std::size_t j = 0; j < n; ++j) {
        std::snprintf(value, sizeof value, "%.4f", patterns.front().twoThetaMin + double(j) * patterns.front().step);
        text += value;
        for (const PowderPattern& p : patterns) {
            std::snprintf(value, sizeof value, "\t%.4f", p.intensity[j]);
            text += value;
        }
        text += "\n";
    }
    return text;
}

}  // namespace

int runPatternCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    PowderSettings settings;
    std::vector<std::string> files;
    std::string xy, svg;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string problem;
        if (arg == "--help" || arg == "-h") {
            out << usage << powderOptionsUsage
                << "  --xy OUT                write the columns to OUT instead\n"
                << "  --svg OUT               write the picture to OUT\n";
            return 0;
        }
        // readPowderOption runs first and moves i past the option's value. The empty body is on
        // purpose: any problem it sets is reported below, like the others.
        if (readPowderOption(args, i, settings, problem)) {
        } else if (arg == "--xy" || arg == "--svg") {
            // An --xy or --svg given as the last argument has no file name to take.
            if (i + 1 >= args.size()) problem = arg + " takes a file name";
            else (arg == "--xy" ? xy : svg) = args[++i];
        } else if (arg.size() > 1 && arg[0] == '-' && arg[1] == '-') {
            problem = "unknown option " + arg;
        } else {
            files.push_back(arg);
        }
        // The first problem stops parsing, prints the usage and returns 2.
        if (!problem.empty()) {
            err << problem << "\n\n" << usage << powderOptionsUsage;
            return 2;
        }
    }
    if (files.empty()) {
        err << "pattern takes at least one FILE\n\n" << usage << powderOptionsUsage;
        return 2;
    }
    // These checks look at the settings as a whole after every option is read. A refusal exits
    // with 1, not with the usage exit 2.
    if (const std::string refused = validatePowderSettings(settings); !refused.empty()) {
        err << "settings refused: " << refused << "\n";
        return 1;
    }
    std::vector<std::string> names;
    std::vector<PowderPattern> patterns;
    int status = 0;
    for (const std::string& file : files)
        for (LoadedFile& loaded : loadStructureFiles(file)) {
            const std::string problem = loadProblemLine(loaded.report);
            if (!loadSucceeded(loaded.report)) {
                // A failed load with no problem line of its own gets a generic message instead.
                err << (problem.empty() ? file + ": cannot be read" : problem) << "\n";
                status = 1;
                continue;
            }
            if (!problem.empty()) err << problem << "\n";
            PowderPattern pattern = simulatePowderPattern(loaded.structure, settings);
            if (!pattern.problem.empty()) {
                err << loaded.report.fileName << ": " << pattern.problem << "\n";
                status = 1;
                continue;
            }
            names.push_back(loaded.structure.fileName);
            patterns.push_back(std::move(pattern));
        }
    // Reached only when no structure gave a pattern. Partial success goes on with status 1.
    if (patterns.empty()) {
        err << "no pattern could be made\n";
        return 1;
    }
    // The outputs land together, or none does.
    OutputBatch batch;
    std::vector<std::string> failures;
    if (!xy.empty()) {
        // A non-empty return means staging failed. It is kept and reported after commit, together
        // with the commit's own lines.
        const std::string failed = batch.add(xy, columnsText(names, patterns));
        if (!failed.empty()) failures.push_back(failed);
    } else {
        // Without --xy the columns go straight to out and are not part of the batch.
        out << columnsText(names, patterns);
    }
    if (!svg.empty()) {
        std::vector<NamedPattern> drawn;
        // drawn holds pointers into patterns. patterns is not changed after this point, so the
        // pointers stay valid while the batch holds the writer.
        for (std::size_t k = 0; k < patterns.size(); ++k) drawn.push_back({names[k], &patterns[k]});
        const std::string failed = batch.add(svg, [&](const ByteSink& sink) {
            writePlotSvg(patternPlot(drawn, "Powder pattern"), "Powder pattern", sink);
        });
        if (!failed.empty()) failures.push_back(failed);
    }
    for (const std::string& line : batch.commit()) failures.push_back(line);
    for (const std::string& line : failures) err << line << "\n";
    if (!failures.empty()) status = 1;
    // A failed write to standard output is only noticed at flush, and it also makes the status 1.
    if (!out.flush()) {
        err << "standard output: cannot be written\n";
        status = 1;
    }
    return status;
}
