// One similarity command end to end: matrix, text, files, log, threads.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <chrono>

#include "model/data_list_text.h"
#include "../crowded_p1.h"
#include "file_text.h"
#include "scratch_directory.h"
#include "similarity/matrix_text.h"
#include "similarity/similarity_run.h"

namespace {

// The five methods tested here, without Powder.
const SimilarityMethod allMethods[] = {SimilarityMethod::PdfModified, SimilarityMethod::Pdf,
                                       SimilarityMethod::DistanceAngle, SimilarityMethod::Histogram,
                                       SimilarityMethod::Cumulative};

// Rock salt with cell edge a. The default group expands the two sites into the full cubic cell,
// and a different group changes the crystal while keeping the file name.
LoadedStructure salt(const char* name, float a, const char* group = "F m -3 m") {
    LoadedStructure s;
    s.fileName = name;
    s.setCell(a, a, a, 90, 90, 90);
    s.setSpaceGroup(group);
    s.addAtom(AtomSite(0, 0, 0, "Na1", std::string("Na")));
    s.addAtom(AtomSite(0.5f, 0.5f, 0.5f, "Cl1", std::string("Cl")));
    return s;
}

// Four atoms in P 1 21/c 1. Only the angle beta varies, so different calls give distinct crystals
// with the same contents.
LoadedStructure molecule(const char* name, float beta) {
    LoadedStructure s;
    s.fileName = name;
    s.setCell(7.2f, 8.3f, 9.9f, 90, beta, 90);
    s.setSpaceGroup("P 1 21/c 1");
    s.addAtom(AtomSite(0.11f, 0.20f, 0.31f, "C1", std::string("C")));
    s.addAtom(AtomSite(0.23f, 0.15f, 0.40f, "N1", std::string("N")));
    s.addAtom(AtomSite(0.30f, 0.26f, 0.47f, "O1", std::string("O")));
    s.addAtom(AtomSite(0.31f, 0.33f, 0.41f, "H1", std::string("H")));
    return s;
}

// Splits text on line breaks. A final line break adds no empty entry, but an empty line in the
// middle does.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

}  // namespace

// The expected table is a blank line, the title, a rule of 38 dashes, a header of "ID" and the
// indices, then one row per structure. Each entry has three decimals and ends in a tab.
TEST(MatrixText, PrintsTheTableWithTabsAndTheTitle) {
    EXPECT_EQ(similarityMatrixText("FingerPrint similarity", {{0, 0.123f}, {0.123f, 0}}),
              "\nFingerPrint similarity\n--------------------------------------\nID\t0\t1\t\n"
              "0:\t0.000\t0.123\t\n1:\t0.123\t0.000\t\n");
    // For a 3 × 3 matrix the fourth line is the header, with a trailing tab.
    EXPECT_EQ(lines(similarityMatrixText("t", SimilarityMatrix(3, std::vector<float>(3, 0))))[3], "ID\t0\t1\t2\t");
    // An empty matrix still prints the title, the rule and a header of just "ID".
    EXPECT_EQ(similarityMatrixText("t", {}), "\nt\n--------------------------------------\nID\t\n");
    EXPECT_EQ(formatMatrixValue(std::nanf("")), "nan");
    EXPECT_EQ(formatMatrixValue(-INFINITY), "-inf");
    // 0.0004 rounds to three decimals, giving 0.000.
    EXPECT_EQ(formatMatrixValue(0.0004f), "0.000");
}

TEST(DataListText, ListsIdsAndFileNames) {
    std::vector<LoadedStructure> list(2);
    list[0].fileName = "a.cif";
    list[1].fileName = "b.xml";
    list[1].setId(1);
    list[0].setId(0);
    const std::string rule(38, '-');
    // The list sits between two rules of 38 dashes, and an empty list leaves the two rules next to
    // each other.
    EXPECT_EQ(dataListText(list), "Data List:\nID  File Name\n" + rule + "\n0: a.cif\n1: b.xml\n" + rule + "\n");
    EXPECT_EQ(dataListText({}), "Data List:\nID  File Name\n" + rule + "\n" + rule + "\n");
}

// For each method, the diagonal and the distance between a structure and its copy must be exactly
// 0. The beta of 98 against 104 must give more than 1e-3, and the matrix must be exactly
// symmetric.
TEST(SimilarityRun, EveryMethodSeesCopiesAsIdenticalAndOthersAsDifferent) {
    ScratchDirectory dir;
    const std::vector<LoadedStructure> structures = {molecule("m1", 104), molecule("m1 again", 104),
                                                     molecule("m2", 98)};
    for (SimilarityMethod method : allMethods) {
        const SimilarityResult r = runSimilarity(structures, method, methodInfo(method).defaults);
        ASSERT_TRUE(r.error.empty());
        ASSERT_EQ(r.matrix.size(), 3u);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(r.matrix[i][i], 0.0f) << methodInfo(method).name;
        EXPECT_EQ(r.matrix[0][1], 0.0f) << methodInfo(method).name;
        EXPECT_GT(r.matrix[0][2], 1e-3f) << methodInfo(method).name;
        EXPECT_EQ(r.matrix[0][2], r.matrix[2][0]);
    }
    const SimilarityResult single = runSimilarity({structures[0]}, SimilarityMethod::Histogram,
                                                  methodInfo(SimilarityMethod::Histogram).defaults);
    // One structure gives a 1 × 1 matrix of zero, and no structures give an empty matrix.
    EXPECT_EQ(single.matrix, SimilarityMatrix{{0.0f}});
    EXPECT_TRUE(runSimilarity({}, SimilarityMethod::Pdf, methodInfo(SimilarityMethod::Pdf).defaults).matrix.empty());
}

// memcmp compares the stored bits, so even a difference in the last bit, or -0 against 0, counts
// as a change between one and two threads.
TEST(SimilarityRun, ThreadCountDoesNotChangeABit) {
    ScratchDirectory dir;
    std::vector<LoadedStructure> structures;
    for (int i = 0; i < 6; ++i) structures.push_back(molecule("m", 95.0f + 3 * i));
    for (SimilarityMethod method : allMethods) {
        SimilarityOptions one, two;
        one.threads = 1;
        two.threads = 2;
        const SimilarityResult a = runSimilarity(structures, method, methodInfo(method).defaults, one);
        const SimilarityResult b = runSimilarity(structures, method, methodInfo(method).defaults, two);
        ASSERT_EQ(a.matrix.size(), b.matrix.size());
        for (std::size_t i = 0; i < a.matrix.size(); ++i)
            for (std::size_t j = 0; j < a.matrix.size(); ++j)
                EXPECT_EQ(std::memcmp(&a.matrix[i][j], &b.matrix[i][j], sizeof(float)), 0) << methodInfo(method).name;
    }
}

// Each run that uses the shared pair lists must match the same run without them, to a relative
// 1e-6 plus an absolute 1e-7.
TEST(SimilarityRun, PairMethodsSharingPairListsGiveTheirOwnResults) {
    std::vector<LoadedStructure> structures, others;
    for (int i = 0; i < 5; ++i) {
        structures.push_back(molecule("m", 95.0f + 3 * i));
        structures.back().setId(i);
        others.push_back(molecule("o", 91.0f + 4 * i));
        others.back().setId(i);
    }
    SimilaritySettings longer = methodInfo(SimilarityMethod::Histogram).defaults;
    // Histogram is planned twice, with different upper ends of the range.
    longer.to = 12;  // another cut-off: not shared
    std::vector<std::pair<SimilarityMethod, SimilaritySettings>> planned;
    for (SimilarityMethod method : allMethods) planned.push_back({method, methodInfo(method).defaults});
    planned.push_back({SimilarityMethod::Histogram, longer});
    // Run in turn as `compare --method all` runs them; the pdf rows made ahead
    // belong to the first list, not to the second one asked for.
    const std::vector<std::tuple<SimilarityMethod, SimilaritySettings, const std::vector<LoadedStructure>*>> runs = {
        {SimilarityMethod::PdfModified, methodInfo(SimilarityMethod::PdfModified).defaults, &structures},
        {SimilarityMethod::Pdf, methodInfo(SimilarityMethod::Pdf).defaults, &others},
        {SimilarityMethod::DistanceAngle, methodInfo(SimilarityMethod::DistanceAngle).defaults, &structures},
        {SimilarityMethod::Histogram, methodInfo(SimilarityMethod::Histogram).defaults, &structures},
        {SimilarityMethod::Cumulative, methodInfo(SimilarityMethod::Cumulative).defaults, &structures},
        {SimilarityMethod::Histogram, longer, &structures},
        {SimilarityMethod::Pdf, methodInfo(SimilarityMethod::Pdf).defaults, &structures}};
    // Built from the whole plan, then passed to every run through the options, so later runs can
    // find work done for earlier ones.
    SharedPairFingerprints shared(planned);
    SimilarityOptions sharing;
    sharing.sharedPairs = &shared;
    for (const auto& [method, settings, list] : runs) {
        const SimilarityResult alone = runSimilarity(*list, method, settings);
        const SimilarityResult together = runSimilarity(*list, method, settings, sharing);
        ASSERT_EQ(alone.matrix.size(), together.matrix.size());
        for (std::size_t i = 0; i < alone.matrix.size(); ++i)
            for (std::size_t j = 0; j < alone.matrix.size(); ++j)
                EXPECT_NEAR(together.matrix[i][j], alone.matrix[i][j], 1e-6 * alone.matrix[i][j] + 1e-7)
                    << methodInfo(method).name << " " << i << " " << j;
        // Neighbouring structures differ by 3 or 4 degrees in beta, so a matrix wrongly filled
        // with shared zeros would fail here.
        EXPECT_GT(together.matrix[0][1], 1e-3f) << methodInfo(method).name;
    }
}

// Each setting that makes no sense must give an error that contains the fragment, and an empty
// matrix.
TEST(SimilarityRun, RefusesSettingsItCannotUse) {
    const struct {
        SimilarityMethod method;
        double from, to, step, peakWidth;
        const char* message;
    } cases[] = {
        {SimilarityMethod::PdfModified, 0, 10, 0, 0.1, "the step must be a positive number"},
        {SimilarityMethod::Histogram, 0, 10, -0.2, -1, "the step must be a positive number"},
        {SimilarityMethod::Pdf, 0, 10, 0.01, 0, "the peak width must be a positive number"},
        {SimilarityMethod::DistanceAngle, 0, 10, 0.1, -1, "the peak width must be a positive number"},
        {SimilarityMethod::Cumulative, 5, 4, 0.2, -1, "'to') must not be below"},
    };
    for (const auto& c : cases) {
        SimilaritySettings s = methodInfo(c.method).defaults;
        s.from = c.from;
        s.to = c.to;
        s.step = c.step;
        s.peakWidth = c.peakWidth;
        // One structure is enough, because the settings are refused before any fingerprint is
        // made.
        const SimilarityResult r = runSimilarity({salt("a", 5.64f)}, c.method, s);
        EXPECT_NE(r.error.find(c.message), std::string::npos) << r.error;
        EXPECT_TRUE(r.matrix.empty());
    }
    // The histograms never read the peak width, so the -1 they carry is fine.
    EXPECT_TRUE(validateSettings(SimilarityMethod::Histogram, methodInfo(SimilarityMethod::Histogram).defaults).empty());
}

// With writeFingerPrints set, fingerprint files appear in the working directory.
TEST(SimilarityRun, WritesFingerPrintFilesInTheirFormats) {
    ScratchDirectory dir;
    const std::vector<LoadedStructure> structures = {molecule("m1", 104), molecule("m2", 98)};
    auto run = [&](SimilarityMethod method, bool option) {
        SimilaritySettings s = methodInfo(method).defaults;
        s.writeFingerPrints = true;
        s.methodOption = option;
        runSimilarity(structures, method, s);
    };
    run(SimilarityMethod::PdfModified, true);
    std::vector<std::string> fp = lines(fileText("FP1.txt"));
    // The PdfModified defaults sample 0 to 10 Å, with the first and last lines starting at 0.0000
    // and 10.0000, 1001 lines in all.
    ASSERT_EQ(fp.size(), 1001u);
    EXPECT_EQ(fp[0].substr(0, 7), "0.0000 ");
    EXPECT_EQ(fp[1000].substr(0, 8), "10.0000 ");

    run(SimilarityMethod::Pdf, false);  // G(r) is written even without the baseline fit
    std::vector<std::string> pdf = lines(fileText("PDF0.txt"));
    // 1002 lines, whether or not the option is set, and the first line is just "0.0000".
    ASSERT_EQ(pdf.size(), 1002u);
    EXPECT_EQ(pdf[0], "0.0000");
    run(SimilarityMethod::Pdf, true);
    EXPECT_EQ(lines(fileText("PDF0.txt")).size(), 1002u);

    run(SimilarityMethod::Histogram, true);
    std::vector<std::string> histogram = lines(fileText("FP0.txt"));
    ASSERT_EQ(histogram.size(), 49u);
    EXPECT_EQ(histogram[0].substr(0, 15), "0.000 - 0.200  ");
    // Each histogram line is a 15-character range label followed by 15 more characters.
    EXPECT_EQ(histogram[0].size(), 15u + 15u);

    run(SimilarityMethod::Cumulative, false);
    std::vector<std::string> cumulative = lines(fileText("FP0.txt"));
    ASSERT_EQ(cumulative.size(), 49u);
    // The cumulative file has the same 49 lines, but its own label format.
    EXPECT_EQ(cumulative[0], "0 - 0.000             0.00");

    run(SimilarityMethod::DistanceAngle, true);
    std::vector<std::string> field = lines(fileText("FPa1.txt"));
    ASSERT_EQ(field.size(), 100u);
    std::istringstream row(field[50]);
    int numbers = 0;
    for (std::string value; row >> value;) ++numbers;
    // The distance-angle field is written as 100 rows of 700 numbers, each followed by a space.
    EXPECT_EQ(numbers, 700);
    EXPECT_EQ(field[50].back(), ' ');

    // A run without writeFingerPrints must add no entry to the directory.
    const auto before = std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator());
    runSimilarity(structures, SimilarityMethod::PdfModified, methodInfo(SimilarityMethod::PdfModified).defaults);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), before);
}

TEST(SimilarityRun, DistanceAngleLogsEachStructureThenTheCommand) {
    ScratchDirectory dir;
    runSimilarity({molecule("m1", 104), molecule("m2", 98)}, SimilarityMethod::DistanceAngle,
                  methodInfo(SimilarityMethod::DistanceAngle).defaults);
    // Each structure adds three lines, the timing line, the atom line and an empty one. After the
    // two structures come the command line and its empty line, so index 6 is the command.
    const std::vector<std::string> log = lines(fileText("log.txt"));
    // Each message ends in its own line break, so an empty line follows it.
    ASSERT_EQ(log.size(), 3u * 2 + 2);
    EXPECT_EQ(log[0].rfind("computeDistAngleField() time is: ", 0), 0u);
    EXPECT_EQ(log[1].rfind(" Atoms in: 3, out: ", 0), 0u) << log[1];
    EXPECT_EQ(log[6].rfind("OnComputeFingerPrint_a time is: ", 0), 0u) << log[6];
}

// Cancellation is set before the run starts. The result must be marked cancelled, hold no matrix,
// and leave no log file.
TEST(SimilarityRun, CancelledRunsLeaveNoTrace) {
    ScratchDirectory dir;
    SimilarityProgress progress;
    progress.cancel = true;
    SimilarityOptions options;
    options.progress = &progress;
    const SimilarityResult r = runSimilarity({molecule("m1", 104), molecule("m2", 98)}, SimilarityMethod::DistanceAngle,
                                             methodInfo(SimilarityMethod::DistanceAngle).defaults, options);
    EXPECT_TRUE(r.cancelled);
    EXPECT_TRUE(r.matrix.empty());
    EXPECT_FALSE(std::filesystem::exists("log.txt"));
}

TEST(SimilarityRun, DegenerateStructuresAreReportedAndDoNotHang) {
    ScratchDirectory dir;
    LoadedStructure flat = salt("flat.cif", 5.64f, "P 1");
    flat.setCell(5.64f, 5.64f, 0, 90, 90, 90);
    flat.setSpaceGroup("P 1");  // recompute the matrices with c = 0
    for (SimilarityMethod method : allMethods) {
        // Every method must report exactly one problem, naming the flat cell's file, and must
        // still return.
        const SimilarityResult r = runSimilarity({molecule("ok.cif", 100), flat}, method, methodInfo(method).defaults);
        ASSERT_EQ(r.problems.size(), 1u) << methodInfo(method).name;
        EXPECT_EQ(r.problems[0].rfind("flat.cif: cell too small or degenerate", 0), 0u) << r.problems[0];
    }
}

TEST(SimilarityRun, AnEmptyFingerprintIsSaidNotLeftAsNaN) {
    // Body-centred potassium: nearest atoms 4.54 Å apart, so no triangle's
    // perimeter (14.3 Å at the least) reaches the field up to 'to' = 10 Å.
    LoadedStructure potassium;
    potassium.fileName = "K.cif";
    potassium.setCell(5.247f, 5.247f, 5.247f, 90, 90, 90);
    potassium.setSpaceGroup("I m -3 m");
    potassium.addAtom(AtomSite(0, 0, 0, "K1", std::string("K")));
    const SimilarityResult r = runSimilarity({molecule("ok.cif", 100), potassium}, SimilarityMethod::DistanceAngle,
                                             methodInfo(SimilarityMethod::DistanceAngle).defaults);
    // Only the distance-angle run reports the empty field. The pair-based run of the same
    // structure reports nothing.
    ASSERT_EQ(r.problems.size(), 1u);
    EXPECT_EQ(r.problems[0].rfind("K.cif: no triangle of atoms has a perimeter within the compared range", 0), 0u)
        << r.problems[0];
    // With pairs it has a fingerprint, and nothing is said.
    EXPECT_TRUE(runSimilarity({molecule("ok.cif", 100), potassium}, SimilarityMethod::PdfModified,
                              methodInfo(SimilarityMethod::PdfModified).defaults)
                    .problems.empty());
}

// Work that could not fit is refused up front with its estimate, never
// attempted; a structure the user stops is stopped inside its computation.
TEST(SimilarityRun, HugeWorkIsRefusedAndLongWorkStops) {
    ScratchDirectory dir;
    // Five atoms in 0.3³ = 0.027 Å³ is 185.185 atoms per Å³, the figure the refusal must quote.
    LoadedStructure cube;  // five atoms in a 0.3 Å cube: 185 atoms per Å³
    cube.fileName = "cube.cif";
    cube.setCell(0.3f, 0.3f, 0.3f, 90, 90, 90);
    cube.setSpaceGroup("P 1");
    const float places[5][3] = {{0.1f, 0.1f, 0.1f}, {0.3f, 0.2f, 0.1f}, {0.5f, 0.6f, 0.7f}, {0.8f, 0.1f, 0.4f},
                                {0.2f, 0.9f, 0.5f}};
    for (int k = 0; k < 5; ++k) cube.addAtom(AtomSite(places[k][0], places[k][1], places[k][2], "C" + std::to_string(k), std::string("C")));
    const SimilarityResult refused = runSimilarity({cube, salt("salt.cif", 5.64f)}, SimilarityMethod::DistanceAngle,
                                                   methodInfo(SimilarityMethod::DistanceAngle).defaults);
    // The refusal is one problem for the cube, with its triangle estimate, and it comes before any
    // triangles are counted.
    ASSERT_EQ(refused.problems.size(), 1u);
    EXPECT_EQ(refused.problems[0].rfind("cube.cif: up to 1.3e+11 triangles of atoms within 6.7 \xc3\x85", 0), 0u)
        << refused.problems[0];
    EXPECT_NE(refused.problems[0].find("the cell holds 185.185 atoms per \xc3\x85\xc2\xb3"), std::string::npos);

    // One large structure (3000 atoms in P 1: about 4 s of distance-angle work
    // in a release build), stopped a moment after it started: the run ends
    // within a second of the stop.
    const LoadedStructure big = crowdedP1Structure();
    SimilarityProgress progress;
    SimilarityOptions options;
    options.progress = &progress;
    // One thread, so the stop has to be seen inside the single structure's computation and not
    // only between structures.
    options.threads = 1;
    // Sets cancel 300 ms after the run begins, from another thread.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        progress.cancel = true;
    });
    const auto start = std::chrono::steady_clock::now();
    const SimilarityResult stopped =
        runSimilarity({big}, SimilarityMethod::DistanceAngle, methodInfo(SimilarityMethod::DistanceAngle).defaults, options);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stopper.join();
    EXPECT_TRUE(stopped.cancelled);
    // 300 ms before the stop plus less than a second after it: a run that only checked for the
    // stop between structures would need the whole computation.
    EXPECT_LT(seconds, 1.3) << "the stop must be seen inside the structure";
}
