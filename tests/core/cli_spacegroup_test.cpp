// tessara-cli spacegroup: text, JSON, errors and help.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli_run.h"


// The spaced symbol P 21/n is accepted and reported as a setting of group 14, with each operation
// numbered.
TEST(CliSpaceGroup, PrintsTheSettingAndItsOperations) {
    const CliResult r = runCli({"spacegroup", "P 21/n"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.err.empty());
    EXPECT_NE(r.out.find("Number:           14\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Setting code:     b2\n"), std::string::npos);
    EXPECT_NE(r.out.find("Hall symbol:      -P 2yn\n"), std::string::npos);
    EXPECT_NE(r.out.find("  2  -x+1/2,y+1/2,-z+1/2\n"), std::string::npos);
}

TEST(CliSpaceGroup, JsonHoldsTheOperationMatricesRowByRow) {
    const CliResult r = runCli({"spacegroup", "P21/c", "--json"});
    EXPECT_EQ(r.status, 0);
    // Each operation is 12 numbers: three rows of the 3x3 rotation, each followed by its
    // translation. For example, [-1,0,0,0, 0,1,0,0.5, 0,0,-1,0.5] is -x, y+1/2, -z+1/2.
    EXPECT_EQ(r.out,
              "{\"number\": 14, \"extension\": \"b1\", \"hall_symbol\": \"-P 2ybc\", \"labels\": \"P_21/c = "
              "P_1_21/c_1\", \"operations\": [[1,0,0,0,0,1,0,0,0,0,1,0], [-1,0,0,0,0,1,0,0.5,0,0,-1,0.5], "
              "[-1,0,0,0,0,-1,0,0,0,0,-1,0], [1,0,0,0,0,-1,0,0.5,0,0,1,0.5]]}\n");
    // Options placed before the command are a usage error, status 2.
    const CliResult p1 = runCli({"--json", "spacegroup", "1"});  // the command comes first
    EXPECT_EQ(p1.status, 2);
    // P31 has an empty setting extension, and its thirds are shown as the single-precision value
    // 0.33333334.
    const CliResult thirds = runCli({"spacegroup", "--json", "P31"});
    EXPECT_NE(thirds.out.find("\"extension\": \"\""), std::string::npos);
    EXPECT_NE(thirds.out.find("0.33333334"), std::string::npos);
}

TEST(CliSpaceGroup, UnknownTextFailsWithOneLineOnStderr) {
    const CliResult r = runCli({"spacegroup", "P 21/q", "--json"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.empty());
    // Failure gives status 1, nothing on stdout even with --json, and one stderr line naming the
    // input.
    EXPECT_EQ(r.err, "space group not found: P 21/q\n");
}

TEST(CliSpaceGroup, HelpAndUsage) {
    // Help exits 0 and mentions spacegroup. No arguments, a command without its operand, and an
    // unknown command all exit 2.
    EXPECT_EQ(runCli({"--help"}).status, 0);
    EXPECT_NE(runCli({"--help"}).out.find("spacegroup"), std::string::npos);
    const CliResult help = runCli({"spacegroup", "--help"});
    EXPECT_EQ(help.status, 0);
    EXPECT_NE(help.out.find("--json"), std::string::npos);
    EXPECT_EQ(runCli({}).status, 2);
    EXPECT_EQ(runCli({"spacegroup"}).status, 2);
    EXPECT_EQ(runCli({"frobnicate"}).status, 2);
}

// runCommandLine takes the argument list and both streams, so an ofstream on /dev/full can act as
// stdout. Each command must notice the failed write and return 1 with exactly one message.
TEST(CliCommands, AStandardOutputThatCannotBeWrittenFailsTheCommand) {
    // /dev/full refuses every write, as a full disk does.
    std::ofstream full("/dev/full");
    if (!full.is_open()) GTEST_SKIP() << "no /dev/full";
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"spacegroup", "P 21/n"}, std::vector<std::string>{"--help"},
          std::vector<std::string>{"expand", std::string(TESSARA_FIXTURES) + "/match/rutile__own.cif"}}) {
        std::ofstream out("/dev/full");
        std::ostringstream err;
        EXPECT_EQ(runCommandLine(args, out, err), 1) << args[0];
        EXPECT_EQ(err.str(), "standard output: cannot be written\n") << args[0];
    }
}
