// tessara-cli match: the verdict and its figures as text and JSON, and the
// exit statuses (0 same or different, 1 cannot match, 2 a wrong command line).
#include <gtest/gtest.h>

#include <fstream>

#include "cli_run.h"
#include "scratch_directory.h"

namespace {

// Match fixtures live under TESSARA_FIXTURES, and the trailing slash lets a bare file name be
// appended.
const std::string folder = std::string(TESSARA_FIXTURES) + "/match/";

}  // namespace

TEST(CliMatch, VerdictFiguresAndStatuses) {
    // Rutile is matched against its super211 fixture. The test expects status 0, the same verdict,
    // an RMS of exactly 0.0000 A and the atom-mapping section in the text output.
    const CliResult same = runCli({"match", folder + "rutile__own.cif", folder + "rutile__super211.cif"});
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_NE(same.out.find("Verdict: same\n"), std::string::npos) << same.out;
    EXPECT_NE(same.out.find("RMS displacement: 0.0000 A"), std::string::npos) << same.out;
    EXPECT_NE(same.out.find("Atom mapping (cell atom of A -> cell atom of B"), std::string::npos);

    // The JSON is checked for fragments only, so key order and any digits past these prefixes may
    // change. No --stol is passed here, yet the output must report one beginning 0.3.
    const CliResult json = runCli({"match", folder + "rutile__own.cif", folder + "rutile__noise03.cif", "--json"});
    EXPECT_EQ(json.status, 0);
    for (const char* key : {"\"verdict\": \"same\"", "\"rms\": ", "\"largest_normalised\": ", "\"transformation\": [[",
                            "\"origin_shift\": [", "\"mapping\": [{\"a\": ", "\"stol\": 0.3"})
        EXPECT_NE(json.out.find(key), std::string::npos) << key << "\n" << json.out;

    // A different verdict still exits 0, because status 1 is kept for inputs that cannot be
    // matched.
    const CliResult different = runCli({"match", folder + "rutile__own.cif", folder + "anatase__own.cif"});
    EXPECT_EQ(different.status, 0);
    EXPECT_NE(different.out.find("Verdict: different ("), std::string::npos) << different.out;
    // The same noisy pair is run under two tolerances. At 0.01 no overlay fits within twice the
    // site tolerance, while at 0.03 the overlay test passes but the verdict names an atom that
    // moves.
    const CliResult tight =
        runCli({"match", folder + "rutile__own.cif", folder + "rutile__noise10.cif", "--stol", "0.01"});
    EXPECT_NE(tight.out.find("Verdict: different (no overlay brings every atom within twice the site tolerance"),
              std::string::npos)
        << tight.out;
    const CliResult looser =
        runCli({"match", folder + "rutile__own.cif", folder + "rutile__noise10.cif", "--stol", "0.03"});
    EXPECT_NE(looser.out.find("Verdict: different (an atom moves"), std::string::npos) << looser.out;

    ScratchDirectory dir;
    std::ofstream("empty.cif") << "data_e\n_cell_length_a 5\n";
    // A file with a cell length and nothing else cannot be matched, and neither can a missing
    // file, so both give status 1.
    EXPECT_EQ(runCli({"match", folder + "rutile__own.cif", "empty.cif"}).status, 1);
    EXPECT_EQ(runCli({"match", folder + "rutile__own.cif", "missing.cif"}).status, 1);
    // A missing second path and a negative --stol are command-line errors with status 2. The
    // second case gives 2 even though a.cif and b.cif are never written.
    EXPECT_EQ(runCli({"match", folder + "rutile__own.cif"}).status, 2);
    EXPECT_EQ(runCli({"match", "a.cif", "b.cif", "--stol", "-1"}).status, 2);
}
