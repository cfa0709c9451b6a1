#include "cli/command_line.h"

#include <ostream>
#include <string>
#include <vector>

#include "io/run_log.h"

#include "cli/compare_command.h"
#include "cli/expand_command.h"
#include "cli/match_command.h"
#include "cli/pattern_command.h"
#include "cli/store_command.h"
#include "cli/spacegroup_command.h"

namespace {

// Printed to the error stream after a usage error and to the output stream for help.
const char* const usage =
    "Usage: tessara-cli COMMAND [OPTIONS]\n"
    "\n"
    "Compares crystal structures from the command line.\n"
    "\n"
    "Commands:\n"
    "  spacegroup TEXT [--json]   resolve a space-group symbol and list its operations\n"
    "  expand FILE [--json]       read a CIF or FOX file and list its unit-cell content\n"
    "  compare [options] PATH...  similarity matrix and cluster diagram of many structures\n"
    "  match A B [options]        whether two structures are the same crystal, in angstrom\n"
    "  pattern FILE... [options]  simulated X-ray powder patterns, as columns and as SVG\n"
    "  store ACTION DIR ...       a fingerprint store: create, add, query (nearest stored), info\n"
    "\n"
    "Options of every command:\n"
    "  --log FILE   append the run log (what each read and each method did) to FILE;\n"
    "               without it nothing is logged\n"
    "  --version    print the version\n"
    "\n"
    "Run 'tessara-cli COMMAND --help' for the options of a command.\n";


const char* versionText() { return "tessara-cli " TESSARA_VERSION "\n"; }

// The run log is off unless --log names a file; the state before is restored
// afterwards (tests run many command lines in one process).
class RunLogForCommand {
public:
    // Keeps the current file and enabled flag for the destructor; with an empty path the previous
    // file stays set but logging is switched off.
    explicit RunLogForCommand(const std::string& path) : file_(runLogFile()), enabled_(runLogEnabled()) {
        setRunLogFile(path.empty() ? file_ : path);
        setRunLogEnabled(!path.empty());
    }
    // The destructor restores both settings, also when the command throws, so the next command
    // line in the same process starts from the old state.
    ~RunLogForCommand() {
        setRunLogFile(file_);
        setRunLogEnabled(enabled_);
    }

private:
    std::string file_;
    bool enabled_;
};

// Help and --version count only as the first word; after a command name they reach that command's
// own parser.
int dispatch(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    if (args.empty()) {
        err << usage;
        return 2;
    }
    const std::string& command = args.front();
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (command == "--help" || command == "-h" || command == "help") {
        out << versionText() << "\n" << usage;
        return 0;
    }
    if (command == "--version") {
        out << versionText();
        return 0;
    }
    if (command == "spacegroup") return runSpaceGroupCommand(rest, out, err);
    if (command == "expand") return runExpandCommand(rest, out, err);
    if (command == "compare") return runCompareCommand(rest, out, err);
    if (command == "match") return runMatchCommand(rest, out, err);
    if (command == "pattern") return runPatternCommand(rest, out, err);
    if (command == "store") return runStoreCommand(rest, out, err);
    err << "unknown command: " << command << "\n\n" << usage;
    return 2;
}

}  // namespace

int runCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> rest;
    std::string log;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // Each "--log" takes the next argument as its file and later ones replace earlier ones; a
        // trailing "--log" with no name is status 2.
        if (args[i] == "--log") {
            if (i + 1 >= args.size()) {
                err << "--log takes a file name\n";
                return 2;
            }
            log = args[++i];
        } else {
            rest.push_back(args[i]);
        }
    }
    // Lives until runCommandLine returns, so logging covers the command and the final flush.
    const RunLogForCommand logging(log);
    // Each "--log FILE" pair is taken out of the arguments wherever it stands, the run log is
    // switched on only while the command runs and only if a file was named, and the other
    // arguments go to dispatch, which picks the command by its first word and passes it the rest.
    // Status 2 means the command line was not understood. After a command returns 0, standard
    // output is flushed, and a failed flush turns the result into 1.
    const int status = dispatch(rest, out, err);
    // What was printed must have arrived: a full disk or a closed pipe is a failure
    // (compare reports its own and already ends with 1).
    if (status == 0 && !out.flush()) {
        err << "standard output: cannot be written\n";
        return 1;
    }
    return status;
}
