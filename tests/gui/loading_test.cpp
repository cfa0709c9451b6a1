// Loading as the user does it: switches on the command line, File/Open, and a
// line in the command window for every file that failed.
#include <wx/filedlg.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <wx/grid.h>

#include "app/command_line_loading.h"
#include "app/menu_ids.h"
#include "gui_test_support.h"
#include "io/structure_paths.h"
#include "io/default_structure_set.h"
#include "io/directory_scan.h"
#include "model/data_list_text.h"
#include "similarity/matrix_files.h"
#include "similarity/similarity_run.h"

using namespace gui_test;
namespace fs = std::filesystem;

namespace {

// Rock-salt CIF text, written to every .cif file and also to cifs/notes.txt, so notes.txt is kept
// out of any load only by its extension.
const std::string kNaCl = cubicCif("F m -3 m", "5.64", {"Na1 Na 0 0 0", "Cl1 Cl 0.5 0.5 0.5"});
// CsCl as FOX XML, written to the .xml files; fox/c.cif holds CIF text instead, so reading it as
// FOX fails.
const std::string kCsClFox = cubicFox("P m -3 m", "4.12", {"Cs1 Cs 0 0 0", "Cl1 Cl 0.5 0.5 0.5"});

// Folders: cifs/ holds a.cif, b.cif, d.xml, e.XML and notes.txt; fox/ holds a.xml,
// b.xml and c.cif; bad/ holds good.cif and two files that fail.
class Loading : public testing::Test {
protected:
    // Builds the three folders before any file is written into them; the tests depend on this
    // exact content for their counts and name orders.
    void SetUp() override {
        for (const char* folder : {"cifs", "fox", "bad"}) fs::create_directory(scratch.path() / folder);
        for (const char* name : {"a.cif", "b.cif", "notes.txt"}) writeFile(scratch.path() / "cifs" / name, kNaCl);
        for (const char* name : {"d.xml", "e.XML"}) writeFile(scratch.path() / "cifs" / name, kCsClFox);
        for (const char* name : {"a.xml", "b.xml"}) writeFile(scratch.path() / "fox" / name, kCsClFox);
        writeFile(scratch.path() / "fox" / "c.cif", kNaCl);
        writeFile(scratch.path() / "bad" / "good.cif", kNaCl);
        // An empty file, one of the two files in bad/ that the tests expect to fail.
        writeFile(scratch.path() / "bad" / "empty.cif", "");
        // The same rock salt under a space-group symbol the tests expect not to be recognised, the
        // second failure in bad/.
        writeFile(scratch.path() / "bad" / "unknown.cif",
                  cubicCif("X 9 9", "5.64", {"Na1 Na 0 0 0", "Cl1 Cl 0.5 0.5 0.5"}));
    }

    // Full path of a scratch subfolder as a string, ready to pass as a command-line argument or a
    // dialog answer.
    std::string folder(const char* name) const { return (scratch.path() / name).string(); }

    // Fresh per test, so every test writes its files into its own empty folder.
    ScratchDirectory scratch;
    // The shared frame; tests with several cases build their own FrameUnderTest per case so that
    // each case starts with no structures and an empty command window.
    FrameUnderTest frame;
};

// One expected line of the command window: exact, or only its start (a load
// problem names its file first; the reason is the core's wording).
struct Line {
    // Whole line, or just its required start when startOnly is set.
    std::string text;
    // True for problem lines, whose reason text comes from the core and is not pinned.
    bool startOnly;
};

// Splits on '\n' without keeping a trailing empty line: "a\nb\n" and "a\nb" both give {"a", "b"},
// and "" gives no lines.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Each pass takes the text up to the next newline and moves start past it.
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    // Keeps a last line that has no newline after it.
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// Compares the command window line by line against the expected lines; a prefix match is used
// where startOnly is set.
void expectLines(const std::string& text, const std::vector<Line>& expected) {
    const std::vector<std::string> lines = linesOf(text);
    // A fatal check, so the loop below never indexes past either vector; the streamed text shows
    // the whole window on failure.
    ASSERT_EQ(lines.size(), expected.size()) << text;
    for (std::size_t k = 0; k < lines.size(); ++k) {
        // rfind with position 0 can only match at the start, so a result of 0 means the line
        // begins with the expected text.
        if (expected[k].startOnly)
            EXPECT_EQ(lines[k].rfind(expected[k].text, 0), 0u) << "line " << k << ": " << lines[k];
        else
            EXPECT_EQ(lines[k], expected[k].text) << "line " << k;
    }
}

// The lines of one load: a problem line for each failed file, then the data
// list of the first `listed` entries.
void addLoad(std::vector<Line>& lines, const std::vector<std::string>& failed,
             const std::vector<LoadedStructure>& structures, std::size_t listed) {
    // Only "name: " is pinned; the reason after it is left free.
    for (const std::string& name : failed) lines.push_back({name + ": ", true});
    // The data list printed after a load covers every entry so far, so `listed` is cumulative:
    // loading two files twice gives 2, then 4. It must not exceed structures.size().
    const std::vector<LoadedStructure> shown(structures.begin(), structures.begin() + listed);
    // The data list lines must match exactly, in order.
    for (const std::string& line : linesOf(dataListText(shown))) lines.push_back({line, false});
}

// The command line of a start with `args` after the program's name.
void startWith(TessaraguiFrame& frame, const std::vector<std::string>& args) {
    // Puts a program name in front, so the switches follow it just as they do in a real command
    // line.
    std::vector<std::string> line{"tessara"};
    line.insert(line.end(), args.begin(), args.end());
    loadFromCommandLine(frame, line);
}

// Checks one grid row per structure, with its row index in column 0, the fixed values "TRUE",
// "FALSE" and "FALSE" in columns 1 to 3, and every one of those cells read-only.
void expectGridMatches(TessaraguiFrame& frame) {
    wxGrid* grid = frame.dataList();
    ASSERT_EQ(grid->GetNumberRows(), static_cast<int>(frame.structures().size()));
    for (int row = 0; row < grid->GetNumberRows(); ++row) {
        EXPECT_EQ(grid->GetCellValue(row, 0), wxString::Format("%d", row));
        EXPECT_EQ(grid->GetCellValue(row, 1), "TRUE");
        EXPECT_EQ(grid->GetCellValue(row, 2), "FALSE");
        EXPECT_EQ(grid->GetCellValue(row, 3), "FALSE");
        for (int c = 0; c < 4; ++c) EXPECT_TRUE(grid->IsReadOnly(row, c));
    }
}

}  // namespace

// Each case starts a fresh frame with a command line, then checks the entries (ids, names, paths)
// and the exact command window text.
TEST_F(Loading, CommandLineSwitches) {
    const std::string cifs = folder("cifs"), fox = folder("fox"), bad = folder("bad");
    // The expected .cif entries, in the name order that listMatchingFiles returns.
    const std::vector<std::string> cifNames = listMatchingFiles(cifs, "*.cif");  // name order
    // The command line numbers the same folder the same way.
    std::vector<std::string> problems, cliOrder;
    // The folder scan (third argument false) may also return .xml files, so only its .cif paths
    // are compared with the -all order.
    for (const std::string& path : structureFilesIn({cifs}, problems, false))
        if (std::filesystem::path(path).extension() == ".cif")
            cliOrder.push_back(std::filesystem::path(path).filename().string());
    // Both must give a.cif before b.cif, or the ids the cases expect would differ.
    EXPECT_EQ(cifNames, cliOrder);
    // bad/ has three .cif files: all three get entries, and all but good.cif are expected to fail.
    const std::vector<std::string> badNames = listMatchingFiles(bad, "*.cif");
    std::vector<std::string> badFailed;
    for (const std::string& name : badNames)
        if (name != "good.cif") badFailed.push_back(name);
    // Repeats a list after itself, {a, b} giving {a, b, a, b}, for the case that runs -all twice.
    const auto twice = [](const std::vector<std::string>& v) {
        std::vector<std::string> both = v;
        both.insert(both.end(), v.begin(), v.end());
        return both;
    };

    // One table row per command line; loads lists, in order, every load the command line triggers.
    const struct {
        const char* what;
        std::vector<std::string> args;   // after the program name
        std::vector<std::string> names;  // file names of the entries, in id order
        // The first dirEntries entries come from -dir and are checked for an empty filePath; the
        // rest must carry a path ending in their name.
        std::size_t dirEntries;          // how many of them -dir loaded (it records no path)
        // One load after another: how many entries its data list shows, which of its files failed.
        std::vector<std::pair<std::size_t, std::vector<std::string>>> loads;
        // Empty means no line comes before the loads; "nothing" and the unknown switch trigger no
        // load, so their window holds at most that line.
        const char* said = "";  // the start of a line before everything else
    } cases[] = {
        {"nothing", {}, {}, 0, {}},
        {"an unknown switch is said so", {"--verbose"}, {}, 0, {}, "unknown switch --verbose: "},
        {"-all loads every matching file", {"-all", cifs, "*.cif"}, cifNames, 0, {{2, {}}}},
        {"-all is case-sensitive", {"-all", cifs, "*.CIF"}, {}, 0, {{0, {}}}},
        {"-all reads only two patterns", {"-all", cifs, "*.txt"}, {}, 0, {{0, {}}}},
        {"-all twice appends twice", {"-all", cifs, "*.cif", "-all", cifs, "*.cif"}, twice(cifNames), 0,
         {{2, {}}, {4, {}}}},
        {"-dir reads each name as FOX", {"-dir", fox, "a.xml", "b.xml", "c.cif"}, {"a.xml", "b.xml", "c.cif"}, 3,
         {{3, {"c.cif"}}}},
        {"-dir without names", {"-dir", fox}, {}, 0, {{0, {}}}},
        {"-dir without a folder", {"-dir"}, {}, 0, {{0, {}}}, "-dir needs a folder"},
        {"-all without a pattern", {"-all", cifs}, {}, 0, {{0, {}}}, "-all needs a folder and a pattern"},
        {"-all without a folder", {"-all"}, {}, 0, {{0, {}}}, "-all needs a folder and a pattern"},
        {"failed files keep their entries", {"-all", bad, "*.cif"}, badNames, 0, {{3, badFailed}}},
        // The names after -dir's folder are loaded, then still act as switches.
        {"a switch among -dir's names", {"-dir", fox, "a.xml", "-all", cifs, "*.cif"},
         {"a.xml", "-all", cifs, "*.cif", cifNames[0], cifNames[1]}, 4,
         {{4, {"-all", cifs, "*.cif"}}, {6, {}}}},
    };
    // The last case shows that -dir takes every later word as a name: "-all", the folder and the
    // pattern fail as FOX files and take ids 1 to 3. The switch then still runs and appends the
    // two CIFs as ids 4 and 5.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FrameUnderTest target;
        startWith(*target, c.args);

        const std::vector<LoadedStructure>& loaded = target->structures();
        // Fatal, so the loop below never indexes past c.names.
        ASSERT_EQ(loaded.size(), c.names.size());
        for (std::size_t k = 0; k < loaded.size(); ++k) {
            // Ids are the 0-based load position, continuing across loads.
            EXPECT_EQ(loaded[k].id(), static_cast<int>(k));
            EXPECT_EQ(loaded[k].fileName, c.names[k]);
            if (k < c.dirEntries)
                EXPECT_EQ(loaded[k].filePath, "");
            else
                EXPECT_EQ(fs::path(loaded[k].filePath).filename(), c.names[k]);
        }
        // Builds the expected window: the `said` line if any, then for each load its problem lines
        // followed by the cumulative data list.
        std::vector<Line> lines;
        if (*c.said) lines.push_back({c.said, true});
        for (const auto& load : c.loads) addLoad(lines, load.second, loaded, load.first);
        expectLines(commandText(*target), lines);
        // The grid must agree with the structures even after failed loads.
        expectGridMatches(*target);
    }
}

// Files and folders on the command line load as a drop would: a folder gives
// its structure files whatever their extension's case; what gives nothing is said.
TEST_F(Loading, FilesAndFoldersOnTheCommandLine) {
    // The cifs folder holds a.cif, b.cif, d.xml, e.XML and notes.txt.
    const std::string cifs = folder("cifs");
    std::vector<std::string> problems;
    // The scan must find the four structure files, e.XML included, and leave out notes.txt; this
    // is checked after the table.
    const std::vector<std::string> inCifs = structureFilesIn({cifs}, problems);
    // Each case's `said` text only has to appear somewhere in the window. For a folder it is the
    // last entry's line, "3: e.XML", since the four files take ids 0 to 3.
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::vector<std::string> names;
        const char* said;  // in the command window
    } cases[] = {
        {"a file", {joinPath(cifs, "b.cif")}, {"b.cif"}, "0: b.cif"},
        {"an upper-case extension", {joinPath(cifs, "e.XML")}, {"e.XML"}, "0: e.XML"},
        {"a folder", {cifs}, {"a.cif", "b.cif", "d.xml", "e.XML"}, "3: e.XML"},
        {"a folder without structure files", {folder("empty")}, {}, ": no structure files"},
        {"a missing file keeps an entry that says why", {joinPath(cifs, "x.cif")}, {"x.cif"}, "x.cif: "},
    };
    EXPECT_EQ(inCifs.size(), 4u);
    // Made before the loop runs but after the table, which only holds the path string;
    // create_directories does not fail if the folder already exists.
    std::filesystem::create_directories(folder("empty"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FrameUnderTest target;
        startWith(*target, c.args);
        std::vector<std::string> names;
        for (const LoadedStructure& s : target->structures()) names.push_back(s.fileName);
        EXPECT_EQ(names, c.names);
        // A substring search, so the core's wording around the expected text stays free.
        EXPECT_NE(commandText(*target).find(c.said), std::string::npos) << commandText(*target);
        expectGridMatches(*target);
    }
}

// -dir reads a.xml and then takes "-all", the folder and "*.xml" as four more names. -all then
// loads only d.xml, because its pattern is case-sensitive and so skips e.XML.
TEST_F(Loading, DirAndAllReadTheFilesTheyName) {
    loadFromCommandLine(*frame, {"tessara", "-dir", folder("fox"), "a.xml", "-all", folder("cifs"), "*.xml"});
    const std::vector<LoadedStructure>& loaded = frame->structures();
    ASSERT_EQ(loaded.size(), 5u);  // a.xml, then -all, the folder and *.xml as names, then d.xml
    EXPECT_EQ(loaded[0].fileName, "a.xml");
    // Two atoms, as the CsCl FOX text lists Cs and Cl.
    EXPECT_EQ(loaded[0].originalAtoms().size(), 2u);
    EXPECT_EQ(loaded[4].fileName, "d.xml");
    // Unlike the -dir entries, an -all entry keeps its full path.
    EXPECT_EQ(loaded[4].filePath, joinPath(folder("cifs"), "d.xml"));
    EXPECT_EQ(loaded[4].originalAtoms().size(), 2u);
}

// Passes whether or not the built-in set is installed: every entry must match its path and have
// atoms, and only the empty case prints a message.
TEST_F(Loading, DefaultLoadsTheBuiltInSet) {
    loadFromCommandLine(*frame, {"tessara", "-default"});
    const std::vector<std::string> paths = defaultStructureSet();
    const std::vector<LoadedStructure>& loaded = frame->structures();
    ASSERT_EQ(loaded.size(), paths.size());
    for (std::size_t k = 0; k < paths.size(); ++k) {
        EXPECT_EQ(loaded[k].fileName, fs::path(paths[k]).filename().string());
        EXPECT_EQ(loaded[k].filePath, paths[k]);
        EXPECT_FALSE(loaded[k].originalAtoms().empty()) << paths[k];
    }
    if (paths.empty())  // without the package the user is told where the set was looked for
        EXPECT_NE(commandText(*frame).find(defaultStructureSetFolder()), std::string::npos);
    else  // the set loads without a word
        EXPECT_EQ(commandText(*frame), dataListText(loaded));
}

// Choosing a file loads its folder's files of the same extension. A lowercase .cif or .xml matches
// exactly (d.xml leaves out e.XML), while e.XML matches .xml in any case and loads both.
TEST_F(Loading, OpenLoadsTheChosenFilesFolderByExtension) {
    const std::string cifs = folder("cifs");
    const struct {
        const char* what;
        std::string chosen;  // empty: the dialog is cancelled
        std::vector<std::string> names;
        bool printsList;
        const char* message = "";  // a line before the data list
    } cases[] = {
        {"a CIF loads every CIF of its folder", joinPath(cifs, "b.cif"), listMatchingFiles(cifs, "*.cif"), true},
        {"a FOX file loads every .xml file", joinPath(cifs, "d.xml"), {"d.xml"}, true},
        {"another case loads the folder's files of that extension in any case", joinPath(cifs, "e.XML"),
         {"d.xml", "e.XML"}, true},
        {"cancel loads and prints nothing", "", {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FrameUnderTest target;
        // An empty choice stands for pressing Cancel in the dialog.
        const int answer = c.chosen.empty() ? wxID_CANCEL : wxID_OK;
        // Runs the Open command and answers the modal file dialog it opens with the given path and
        // button.
        wxTEST_DIALOG(chooseMenu(*target, ID_OPEN), wxExpectModal<wxFileDialog>(toWx(c.chosen), answer));
        std::vector<std::string> names;
        for (const LoadedStructure& s : target->structures()) names.push_back(s.fileName);
        EXPECT_EQ(names, c.names);
        // Every entry records the folder joined with its file name.
        for (const LoadedStructure& s : target->structures()) EXPECT_EQ(s.filePath, joinPath(cifs, s.fileName));
        // A cancelled dialog must leave the window empty; otherwise the window holds exactly one
        // data list.
        EXPECT_EQ(commandText(*target), c.message + (c.printsList ? dataListText(target->structures()) : ""));
    }
}

// Opening a.cif twice loads a.cif and b.cif each time, so there are 4 entries with ids 0 to 3. The
// window then holds a list of 2 entries followed by a list of all 4.
TEST_F(Loading, EveryOpenAppendsAndIdsGoOn) {
    const std::string chosen = joinPath(folder("cifs"), "a.cif");
    for (int open = 0; open < 2; ++open)
        wxTEST_DIALOG(chooseMenu(*frame, ID_OPEN), wxExpectModal<wxFileDialog>(toWx(chosen)));
    const std::vector<LoadedStructure>& loaded = frame->structures();
    ASSERT_EQ(loaded.size(), 4u);
    EXPECT_EQ(loaded[2].fileName, loaded[0].fileName);
    EXPECT_EQ(loaded[3].id(), 3);
    const std::vector<LoadedStructure> first(loaded.begin(), loaded.begin() + 2);
    EXPECT_EQ(commandText(*frame), dataListText(first) + dataListText(loaded));
    expectGridMatches(*frame);
}

TEST(LoadingRealFiles, OpenReadsTheFoxFolder) {
    // Set at build time; empty when the FOX example folder is not available, and then the test is
    // skipped.
    const std::string foxFolder = TESSARA_FOX_DIR;
    if (foxFolder.empty()) GTEST_SKIP() << "the FOX files are not beside the project";
    ScratchDirectory scratch;
    FrameUnderTest frame;
    wxTEST_DIALOG(chooseMenu(*frame, ID_OPEN),
                  wxExpectModal<wxFileDialog>(toWx(joinPath(foxFolder, "Cimetidine.xml"))));
    const std::vector<LoadedStructure>& loaded = frame->structures();
    // Choosing one .xml file loads every .xml file of that folder.
    ASSERT_EQ(loaded.size(), listMatchingFiles(foxFolder, "*.xml").size());
    for (const LoadedStructure& s : loaded) EXPECT_FALSE(s.originalAtoms().empty()) << s.fileName;
    // The anglesite solution's merged images are said, a line each, before the data list.
    const std::string text = commandText(*frame);
    EXPECT_NE(text.find("pbso4-joint.xml: Pb lies 0.10 A from a special position; its 2 images are taken as one "
                        "atom\n"),
              std::string::npos)
        << text;
    // Everything from the "Data List:" heading to the end must be exactly the data list, so
    // problem lines come only before it.
    EXPECT_EQ(text.substr(text.find("Data List:")), dataListText(loaded));
    EXPECT_EQ(text.find("Cimetidine.xml:"), std::string::npos);  // clean loads print no problem lines
}

// The last matrix saved as the command-line tool writes it, and the data list as shown.
TEST_F(Loading, SaveMatrixAndDataListWriteWhatTheCoreWrites) {
    const std::string cifs = folder("cifs");
    // A frame of its own, so the first command runs with nothing loaded.
    FrameUnderTest target;
    chooseMenu(*target, ID_SAVE_MATRIX);  // nothing to save: no dialog
    EXPECT_EQ(commandText(*target), "no matrix to save: run a similarity command first\n");
    // Choosing b.cif loads both CIFs of the folder, so the matrix below is 2 by 2.
    wxTEST_DIALOG(chooseMenu(*target, ID_OPEN), wxExpectModal<wxFileDialog>(toWx(joinPath(cifs, "b.cif")), wxID_OK));
    ASSERT_FALSE(target->structures().empty());
    // Accepts the histogram settings unchanged, so the run uses the method's defaults, the same
    // values the reference run below uses.
    wxTEST_DIALOG(chooseMenu(*target, ID_COMPUTE_HISTOGRAM), SettingsAnswer(wxID_OK, {}, {}));
    deleteClosedWindows();
    const std::string csv = joinPath(cifs, "saved.csv"), list = joinPath(cifs, "list.txt");
    wxTEST_DIALOG(chooseMenu(*target, ID_SAVE_MATRIX), wxExpectModal<wxFileDialog>(toWx(csv), wxID_OK));
    wxTEST_DIALOG(chooseMenu(*target, ID_SAVE_DATA_LIST), wxExpectModal<wxFileDialog>(toWx(list), wxID_OK));

    std::vector<std::string> names;
    for (const LoadedStructure& s : target->structures()) names.push_back(s.fileName);
    // An independent core run with default settings; the saved CSV must be exactly what matrixCsv
    // writes for it with the loaded names.
    const SimilarityResult expected = runSimilarity(target->structures(), SimilarityMethod::Histogram,
                                                    methodInfo(SimilarityMethod::Histogram).defaults);
    std::ifstream savedCsv(csv), savedList(list);
    const std::string csvText((std::istreambuf_iterator<char>(savedCsv)), std::istreambuf_iterator<char>());
    const std::string listText((std::istreambuf_iterator<char>(savedList)), std::istreambuf_iterator<char>());
    // The command window is streamed so that a save error shows on failure.
    EXPECT_EQ(csvText, matrixCsv(names, expected.matrix)) << commandText(*target);
    EXPECT_EQ(listText, dataListText(target->structures()));
    std::remove(csv.c_str());
    std::remove(list.c_str());
}

TEST_F(Loading, RowTooltipsNameTheStructure) {
    FrameUnderTest target;
    const LoadedStructure rutile = rutileStructure();
    // Adding a structure alone does not fill the grid; refreshDataList builds the row that the
    // tooltip reads.
    target->addStructure(rutile);
    target->refreshDataList();
    // The tooltip is set on the grid's inner window, which is where it is read back.
    target->showRowTip(0);
    EXPECT_EQ(fromWx(target->dataList()->GetGridWindow()->GetToolTipText()),
              "rutile.cif \xe2\x80\x94 O2Ti, Z = 2 \xe2\x80\x94 P 42/m n m \xe2\x80\x94 2 atoms (6 in the cell)");
    // Only row 0 exists, so asking for row 5 leaves the tooltip empty.
    target->showRowTip(5);
    EXPECT_EQ(target->dataList()->GetGridWindow()->GetToolTipText(), "");
}
