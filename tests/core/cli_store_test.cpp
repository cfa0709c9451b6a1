// tessara-cli store: made, added to, asked, and its refusals.
#include <gtest/gtest.h>

#include "cli_run.h"
#include "file_text.h"
#include "scratch_directory.h"

namespace {

// This builds the full path of an invariance fixture CIF from its bare name.
std::string fixture(const char* name) { return std::string(TESSARA_FIXTURES) + "/invariance/" + name + ".cif"; }

}  // namespace

TEST(CliStore, NewStructuresAreCheckedAgainstTheStoreAndAddedToIt) {
    ScratchDirectory dir;
    // The store is made with the histogram method and the setting to=8. info later reports these
    // as the method and a settings string.
    ASSERT_EQ(runCli({"store", "create", "s", "--method", "histogram", "--to", "8"}).status, 0);
    CliResult r = runCli({"store", "add", "s", fixture("rutile__own"), fixture("quartz__own"), fixture("calcite__own")});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "s: 3 added, 3 stored\n");
    // rutile__own is already present, so it is skipped with a note on stderr naming the stored
    // path. rutile__p1 is added, giving 1 added, 4 stored.
    r = runCli({"store", "add", "s", fixture("rutile__own"), fixture("rutile__p1")});
    EXPECT_EQ(r.out, "s: 1 added, 4 stored\n");
    EXPECT_NE(r.err.find("rutile__own.cif: stored already as " + fixture("rutile__own") + " (skipped)"), std::string::npos)
        << r.err;
    // Another setting of a stored crystal is new content, and lies near it.
    r = runCli({"store", "add", "s", fixture("quartz__origin"), "--duplicates", "0.01", "--confirm"});
    // With --duplicates 0.01 and --confirm, the first output line gives the distance to the
    // nearest stored structure, the threshold and a confirming RMS.
    EXPECT_EQ(r.out.substr(0, r.out.find('\n') + 1), fixture("quartz__origin") + ": 0.000000 from " +
                                                        fixture("quartz__own") + ", below 0.01: the same crystal (RMS 0.0000 A)\n")
        << r.out;
    // quartz__origin is taken out again so that info below still counts 4.
    r = runCli({"store", "remove", "s", fixture("quartz__origin")});
    r = runCli({"store", "info", "s"});
    EXPECT_NE(r.out.find("method:         histogram"), std::string::npos) << r.out;
    // The settings string is matched between semicolons, so ;to=8; cannot be satisfied by a longer
    // value such as ;to=80;.
    EXPECT_NE(r.out.find(";to=8;"), std::string::npos);
    EXPECT_NE(r.out.find("structures:     4"), std::string::npos);
    // The same crystals in other settings find themselves first, at 0.
    r = runCli({"store", "query", "s", fixture("quartz__setting"), fixture("rutile__super222"), "--neighbours", "2",
                "--csv", "near.csv"});
    // The CSV rows are query, rank, stored path, distance, formula and space group. With
    // --neighbours 2, each query has ranks 1 and 2.
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string csv = fileText("near.csv");
    EXPECT_EQ(csv.substr(0, csv.find('\n')), "query,rank,stored,distance,formula,space_group");
    EXPECT_NE(csv.find(fixture("quartz__setting") + ",1," + fixture("quartz__own") + ",0.000000,O2Si,"), std::string::npos)
        << csv;
    EXPECT_NE(csv.find(fixture("rutile__super222") + ",2,"), std::string::npos);
    // This check is not tied to one query: any rank-1 row whose stored structure is rutile__own at
    // distance 0 passes.
    EXPECT_NE(csv.find(",1," + fixture("rutile__own") + ",0.000000,O2Ti"), std::string::npos) << csv;

    // Removed, a structure is no longer an answer; it can be stored again.
    r = runCli({"store", "remove", "s", fixture("quartz__own"), "never.cif"});
    // One path that is not stored makes the status 1, while the other removal still goes through.
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "s: 1 removed, 3 stored\n");
    EXPECT_EQ(r.err, "never.cif: not stored\n");
    r = runCli({"store", "query", "s", fixture("quartz__setting"), "--neighbours", "1"});
    EXPECT_EQ(r.out.find(fixture("quartz__own")), std::string::npos) << r.out;
    // The exported .npy header gives the shape, with one row per stored structure, three after the
    // removal.
    r = runCli({"store", "export", "s", "--npy", "rows.npy"});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string npy = fileText("rows.npy");
    EXPECT_NE(npy.find("'shape': (3, 39)"), std::string::npos) << npy.substr(0, 80);
    // A removed structure can be added back, and queries find it again afterwards.
    EXPECT_EQ(runCli({"store", "add", "s", fixture("quartz__own")}).out, "s: 1 added, 4 stored\n");
    r = runCli({"store", "query", "s", fixture("quartz__setting"), "--neighbours", "1"});
    EXPECT_NE(r.out.find(fixture("quartz__own")), std::string::npos) << r.out;
}

TEST(CliStore, RefusesWhatItCannotDo) {
    ScratchDirectory dir;
    // The store s exists before the cases run, so creating it again is refused.
    ASSERT_EQ(runCli({"store", "create", "s", "--method", "pdf"}).status, 0);
    const struct {
        std::vector<std::string> args;
        int status;
        const char* says;
    } cases[] = {
        {{"store", "create", "s", "--method", "pdf"}, 1, "holds a store already"},
        {{"store", "create", "t", "--method", "all"}, 2, "--method all"},
        {{"store", "create", "t", "--method", "pdf", "extra.cif"}, 2, "unexpected argument: extra.cif"},
        {{"store", "create", "t", "--method", "pdf", "--csv", "x.csv"}, 2, "only --method and its settings"},
        {{"store", "add", "nowhere", fixture("rutile__own")}, 1, "no store here"},
        {{"store", "add", "s"}, 2, "the paths to add"},
        {{"store", "query", "s", fixture("rutile__own"), "--neighbours", "0"}, 2, "at least 1"},
        {{"store", "query", "s", fixture("rutile__own"), "--csv", "a.csv", "--json"}, 2, "choose one"},
        {{"store", "remember", "s"}, 2, "unknown store action"},
        {{"store", "add", "s", fixture("rutile__own"), "--duplicates", "-1"}, 2, "positive distance"},
        {{"store", "query", "s", fixture("rutile__own"), "--duplicates", "0.1"}, 2, "belong to store add"},
        {{"store", "add", "s", fixture("rutile__own"), "--confirm"}, 2, "--confirm needs --duplicates"},
    };
    // Status 1 marks a problem with the store on disk (it exists already, or is absent), and 2
    // marks misuse of the command line. Each case also checks for a phrase on stderr.
    for (const auto& c : cases) {
        const CliResult r = runCli(c.args);
        EXPECT_EQ(r.status, c.status) << c.args[1] << " " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    }
}
