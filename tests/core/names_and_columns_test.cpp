// What the front ends print about the files they were given: every skipped
// directory entry with its reason, one numbering order for a folder, JSON that
// stays valid for any file name, and text columns that never run together.
#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "cli_run.h"
#include "cubic_cif.h"
#include "io/directory_scan.h"
#include "io/structure_paths.h"
#include "scratch_directory.h"

namespace fs = std::filesystem;

TEST(FolderScan, SkippedEntriesAreToldAndBothFrontEndsNumberByName) {
    ScratchDirectory dir;
    fs::create_directory("set");
    for (const char* name : {"c.cif", "a.cif", "B.cif", "b.cif"})
        std::ofstream(std::string("set/") + name) << cubicP1Cif(5.64f, "Na1 Na 0 0 0\n");
    ASSERT_EQ(mkfifo("set/pipe.cif", 0644), 0);
    fs::create_directory("set/folder.cif");
    fs::create_symlink("nowhere.cif", "set/dangling.cif");

    std::vector<std::string> skipped;
    EXPECT_EQ(listMatchingFiles("set", "*.cif", &skipped), (std::vector<std::string>{"B.cif", "a.cif", "b.cif", "c.cif"}));
    const std::vector<std::string> reasons = {"set/dangling.cif: skipped: a link to nothing",
                                              "set/folder.cif: skipped: a folder", "set/pipe.cif: skipped: a FIFO"};
    EXPECT_EQ(skipped, reasons);

    // The command line takes the same files in the same order, and says the same.
    std::vector<std::string> problems;
    EXPECT_EQ(structureFilesIn({"set"}, problems, false),
              (std::vector<std::string>{"set/B.cif", "set/a.cif", "set/b.cif", "set/c.cif"}));
    EXPECT_EQ(problems, reasons);
    skipped.clear();
    const std::vector<LoadedFile> loaded = scanDirectory("set", "*.cif", &skipped);
    ASSERT_EQ(loaded.size(), 4u);
    EXPECT_EQ(loaded[1].structure.fileName, "a.cif");
    EXPECT_EQ(skipped, reasons);

    // A link loop, hidden or not, is said as such and stops no recursive listing.
    fs::create_symlink(".x", "set/.x");
    fs::create_symlink("loop.cif", "set/loop.cif");
    problems.clear();
    EXPECT_EQ(structureFilesIn({"set"}, problems, true).size(), 4u);
    EXPECT_NE(std::find(problems.begin(), problems.end(), "set/loop.cif: skipped: a link loop"), problems.end());
}

TEST(JsonNames, AnyFileNameGivesValidJson) {
    ScratchDirectory dir;
    const std::string odd = std::string("odd\xff\xfe name \xc3\x85.cif");  // two stray bytes, then a real Å
    std::ofstream(odd) << cubicP1Cif(5.64f, "Na1 Na 0 0 0\nCl1 Cl 0.5 0.5 0.5\n");
    std::ofstream("plain.cif") << cubicP1Cif(5.7f, "Na1 Na 0 0 0\nCl1 Cl 0.5 0.5 0.5\n");
    const CliResult run = runCli({"compare", odd, "plain.cif", "--json"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("odd\\xFF\\xFE name \xc3\x85.cif: the name is not UTF-8: its undecodable bytes are U+FFFD"),
              std::string::npos)
        << run.err;
    std::ofstream("out.json") << run.out;
    const std::string check = "/usr/bin/python3 -c \"import json; d = json.load(open('out.json', encoding='utf-8')); "
                              "assert d['structures'][0]['file'] == 'odd\\ufffd\\ufffd name \\u00c5.cif'\"";
    EXPECT_EQ(std::system(check.c_str()), 0) << run.out;
    const CliResult expand = runCli({"expand", odd, "--json"});
    EXPECT_EQ(expand.status, 0);
    std::ofstream("expand.json") << expand.out;
    EXPECT_EQ(std::system("/usr/bin/python3 -c \"import json; json.load(open('expand.json', encoding='utf-8'))\""), 0);
    // The pictures name it too, as well-formed XML.
    ASSERT_EQ(runCli({"compare", odd, "plain.cif", "--dendrogram", "d.svg", "--heatmap", "h.svg"}).status, 0);
    EXPECT_EQ(std::system("/usr/bin/python3 -c \"import xml.dom.minidom as m; m.parse('d.svg'); m.parse('h.svg')\""),
              0);
}

// Long labels and large coordinates keep at least two spaces between columns.
TEST(ExpandText, ColumnsNeverRunTogether) {
    ScratchDirectory dir;
    std::ofstream("wide.cif") << cubicP1Cif(5.64f,
                                            "AVeryLongLabel123 Na 12345.25 -9876.5 0.5\nCl1 Cl 0.5 0.5 0.5\n");
    const CliResult run = runCli({"expand", "wide.cif"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream lines(run.out);
    int rows = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("  ", 0) != 0) continue;  // atom rows are indented
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string w; fields >> w;) words.push_back(w);
        EXPECT_TRUE(words.size() == 6 || words.size() == 7) << line;
        ++rows;
    }
    EXPECT_GE(rows, 4);
}
