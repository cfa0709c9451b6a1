// Powder patterns from the command line: `pattern` as columns and SVG, and
// `compare --pattern` ranking candidates against a measured pattern, with the
// measured files it refuses.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "bench/candidate_structures.h"
#include "cli_run.h"
#include "powder/powder_pattern.h"
#include "file_text.h"
#include "scratch_directory.h"

namespace {

// This is the crystal CIF library installed with Avogadro 2. Its oxides and sulfates folders serve
// as candidate sets, so these tests need it present.
const std::string kCrystals = "/usr/share/avogadro2/crystals/";

// The rank-1 line's file name in compare's ranking text.
std::string bestMatch(const std::string& out) {
    // The header is found first, then the line after it is taken and the text after that line's
    // last tab (the file column) is returned. With no header the result is an empty string. For
    // example, "1\t6\t0.93\tPbSO4-Anglesite.cif" gives "PbSO4-Anglesite.cif".
    const std::size_t header = out.find("rank\tID\tsimilarity\tfile\n");
    if (header == std::string::npos) return std::string();
    const std::size_t line = out.find('\n', header) + 1;
    const std::string first = out.substr(line, out.find('\n', line) - line);
    return first.substr(first.rfind('\t') + 1);
}

}  // namespace

TEST(CliPattern, ColumnsAndPictureOfSeveralStructures) {
    ScratchDirectory dir;
    // Both structures go to one .xy file, with an intensity column each, and to one SVG with a
    // curve each.
    const CliResult run = runCli({"pattern", kCrystals + "oxides/TiO2-Rutile.cif", kCrystals + "oxides/TiO2-Anatase.cif",
                                  "--xy", "tio2.xy", "--svg", "tio2.svg"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::istringstream xy(fileText("tio2.xy"));
    std::string header;
    std::getline(xy, header);
    // The column headings are the input file names without their directories.
    EXPECT_EQ(header, "# 2theta\tTiO2-Rutile.cif\tTiO2-Anatase.cif");
    std::size_t rows = 0;
    // first starts at -1 to mean "not yet read", since every 2-theta here is at least 5.
    double top[2] = {0, 0}, first = -1, last = 0;
    // Rows are read three numbers at a time until extraction fails at the end of the file.
    for (double t, a, b; xy >> t >> a >> b; ++rows) {
        if (first < 0) first = t;
        last = t;
        top[0] = std::max(top[0], a);
        top[1] = std::max(top[1], b);
    }
    // (50 - 5) / 0.01 + 1 = 4501 rows, with both ends included.
    EXPECT_EQ(rows, 4501u);  // 5 to 50 degrees in 0.01
    EXPECT_DOUBLE_EQ(first, 5);
    EXPECT_DOUBLE_EQ(last, 50);
    // Each column is scaled so that its highest point is exactly 100.
    EXPECT_DOUBLE_EQ(top[0], 100);
    EXPECT_DOUBLE_EQ(top[1], 100);
    const std::string svg = fileText("tio2.svg");
    // More than ten lines is only a coarse check that the SVG has content.
    EXPECT_EQ(std::count(svg.begin(), svg.end(), '\n') > 10, true);
    std::size_t curves = 0;
    // ++at steps past the tag just found, so the next search finds the following one. There is one
    // polyline per structure.
    for (std::size_t at = 0; (at = svg.find("<polyline", at)) != std::string::npos; ++at) ++curves;
    EXPECT_EQ(curves, 2u);
    EXPECT_NE(svg.find(">TiO2-Anatase.cif</text>"), std::string::npos) << "a legend entry";
}

// Measured files the ranking cannot use are refused with the reason and the line.
TEST(CliPattern, MeasuredPatternsThatCannotBeUsedAreRefused) {
    ScratchDirectory dir;
    std::ofstream("letters.xy") << "# 2theta I\n5 10\n5.01 eleven\n";
    std::ofstream("backwards.xy") << "5 10\n5.02 11\n5.01 12\n";
    std::ofstream("short.xy") << "10 1\n20 2\n30 3\n";
    const struct {
        std::vector<std::string> args;
        int status;
        const char* message;
    } cases[] = {
        {{"compare", "--pattern", "letters.xy", kCrystals + "oxides"}, 1, "letters.xy: line 3: 'eleven' is not a number"},
        {{"compare", "--pattern", "backwards.xy", kCrystals + "oxides"}, 1,
         "backwards.xy: line 3: 2-theta 5.010000 does not increase on the line before"},
        {{"compare", "--pattern", "short.xy", kCrystals + "oxides"}, 1,
         "short.xy: the measured pattern covers 2-theta 10 to 30, not the compared range 5 to 50"},
        {{"compare", "--pattern", "short.xy", "--method", "pdf", kCrystals + "oxides"}, 2,
         "--pattern ranks by powder patterns"},
        {{"compare", "--pattern", "short.xy", "--neighbours", "3", kCrystals + "oxides"}, 2,
         "--neighbours does not go with --pattern"},
        {{"compare", "--method", "powder", "--to", "12", kCrystals + "oxides"}, 2,
         "--to belongs to the interatomic-distance methods"},
        {{"compare", "--fwhm", "0.2", kCrystals + "oxides"}, 2, "--fwhm applies to --method powder only"},
    };
    // Bad measured data gives status 1 and option clashes give 2. Either way, the quoted reason
    // must appear on stderr.
    for (const auto& c : cases) {
        const CliResult run = runCli(c.args);
        EXPECT_EQ(run.status, c.status) << c.message << "\n" << run.err;
        EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
    }
}

// Real measurements in FOX files rank their own crystal first: the PbSO4
// X-ray pattern (with its K-alpha2 doublet, zero and background points)
// picks anglesite among the sulfates and oxides.
TEST(CliPattern, AMeasuredFoxPatternRanksItsCrystalFirst) {
    // cimetidinePath is empty when the FOX files are absent, and the PbSO4 file is taken from the
    // same directory.
    const std::string fox = candidates::cimetidinePath();
    if (fox.empty()) GTEST_SKIP() << "the FOX files are not beside the project";
    const std::string pbso4 = std::filesystem::path(fox).parent_path() / "pbso4-joint.xml";
    ScratchDirectory dir;
    // The 2-theta range is narrowed to 10 to 78 degrees, and the ranking is also written as CSV.
    const CliResult run = runCli({"compare", kCrystals + "sulfates", kCrystals + "oxides", "--pattern", pbso4,
                                  "--two-theta-min", "10", "--two-theta-max", "78", "--csv", "rank.csv"});
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(bestMatch(run.out), "PbSO4-Anglesite.cif") << run.out;
    // stderr reports the instrument settings read from the FOX file, including the 2-theta zero.
    EXPECT_NE(run.err.find("wavelength 1.54056 A, K-alpha2 at 0.500 of K-alpha1, 2-theta zero -0.043 degrees"),
              std::string::npos)
        << run.err;
    // The first 48 characters cover the header (24) and the first row up to its similarity (24),
    // so the similarity value itself is not compared.
    EXPECT_EQ(fileText("rank.csv").substr(0, 48), "rank,id,file,similarity\n1,6,PbSO4-Anglesite.cif,");
}

// A pattern made from one of 200 Cimetidine candidates, with counting noise,
// a sloping background and a zero shift of 0.02 degrees, ranks that candidate first.
TEST(CliPattern, ANoisyShiftedPatternRanksItsCandidateFirst) {
    if (candidates::cimetidinePath().empty()) GTEST_SKIP() << "Cimetidine.xml is not beside the project";
    ScratchDirectory dir;
    // The same 200 candidates are written as FOX files and also built in memory. The test relies
    // on index 137 being the structure written as candidate_00137.xml.
    candidates::writeFoxFiles(200, "candidates");
    std::vector<LoadedStructure> structures = candidates::make(200);
    PowderSettings settings;
    // The zero shift is built into the simulated pattern, so compare has to cope with it.
    settings.zeroShift = 0.02;
    const PowderPattern pattern = simulatePowderPattern(structures[137], settings);
    ASSERT_TRUE(pattern.problem.empty());
    // A fixed seed keeps the noisy pattern identical on every run.
    std::mt19937 random(11);
    std::ofstream xy("measured.xy");
    xy << "# candidate 137, noise, background, zero shift 0.02\n";
    for (std::size_t j = 0; j < pattern.intensity.size(); ++j) {
        const double t = pattern.twoThetaMin + double(j) * pattern.step;
        // Counts are 20 times the simulated intensity plus a background of 300 e^(-t/15) + 80. At
        // 15 degrees with no peak that is about 110 + 80 = 190.
        const double counts = 20 * pattern.intensity[j] + 300 * std::exp(-t / 15) + 80;
        // The normal distribution has a variance equal to the counts, which approximates counting
        // noise. Negative draws are clamped to 0.
        std::normal_distribution<double> noise(counts, std::sqrt(counts));
        xy << t << " " << std::max(0.0, noise(random)) << "\n";
    }
    // Closing flushes the file before the command reads it.
    xy.close();
    const CliResult run = runCli({"compare", "candidates", "--pattern", "measured.xy"});
    ASSERT_EQ(run.status, 0) << run.err;
    // On failure, the first 400 characters of the ranking from its header onward are shown.
    EXPECT_EQ(bestMatch(run.out), "candidate_00137.xml") << run.out.substr(run.out.find("rank\t"), 400);
}
