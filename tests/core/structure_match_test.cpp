// Same or not, in angstrom: the structure matcher against pymatgen's
// StructureMatcher on a seeded set of real crystals (tests/fixtures/
// make_match_set.py), re-descriptions matched exactly, and input it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "cli/command_line.h"
#include "io/directory_scan.h"
#include "io/run_log.h"
#include "matching/linear_assignment.h"
#include "matching/structure_match.h"

namespace {

// TESSARA_FIXTURES is a compile-time macro holding the fixtures directory; the match files sit in
// its match subfolder.
const std::string matchFolder = std::string(TESSARA_FIXTURES) + "/match/";

// Loads a fixture by name and records a test failure with the loader's problem line if loading
// failed, but still returns whatever structure the file gave.
LoadedStructure load(const std::string& name) {
    LoadedFile file = loadStructureFile(matchFolder + name);
    EXPECT_TRUE(loadSucceeded(file.report)) << loadProblemLine(file.report);
    return file.structure;
}

// One reference line: two file names, the reference matcher's verdict, and its normalised RMS.
struct ReferencePair {
    std::string a, b;
    bool same;
    double rms;
};

// Reads whitespace-separated fields, skipping blank lines and lines starting with #. Any verdict
// other than "same" counts as different, and a missing file gives an empty list, which the
// caller's size check catches.
std::vector<ReferencePair> readReference() {
    std::vector<ReferencePair> pairs;
    std::ifstream in(std::string(TESSARA_FIXTURES) + "/match_reference.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        ReferencePair p;
        std::string verdict;
        fields >> p.a >> p.b >> verdict >> p.rms;
        p.same = verdict == "same";
        pairs.push_back(p);
    }
    return pairs;
}

}  // namespace

TEST(LinearAssignment, FindsTheLeastTotalCost) {
    std::mt19937 random(11);
    std::uniform_real_distribution<double> u(0, 10);
    for (int n : {1, 2, 3, 5, 7}) {
        for (int trial = 0; trial < 20; ++trial) {
            // A row-major n × n matrix: cost[i * n + j] is the cost of giving row i column j.
            std::vector<double> cost(static_cast<std::size_t>(n * n));
            for (double& c : cost) c = u(random);
            const std::vector<int> found = minimumCostAssignment(cost, n);
            std::vector<int> permutation(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i) permutation[i] = i;
            // The exact optimum found by trying all n! permutations, 5040 at n = 7, which is why n
            // stays small.
            double best = INFINITY;
            do {
                double total = 0;
                for (int i = 0; i < n; ++i) total += cost[std::size_t(i) * n + permutation[i]];
                best = std::min(best, total);
            } while (std::next_permutation(permutation.begin(), permutation.end()));
            double total = 0;
            // n distinct columns show that the result is a permutation.
            std::set<int> columns(found.begin(), found.end());
            for (int i = 0; i < n; ++i) total += cost[std::size_t(i) * n + found[i]];
            EXPECT_EQ(columns.size(), std::size_t(n));
            // Only the total is compared, since random costs could give several assignments with
            // equal totals.
            EXPECT_NEAR(total, best, 1e-9) << n;
        }
    }
}

TEST(StructureMatch, AgreesWithTheReferenceMatcher) {
    // The run log is turned off for the bulk comparison and back on at the end.
    setRunLogEnabled(false);
    const std::vector<ReferencePair> pairs = readReference();
    // At least 300 pairs, so a missing or truncated reference file fails the test instead of
    // passing it on a handful of pairs.
    ASSERT_GE(pairs.size(), 300u);
    std::size_t agree = 0, bothSame = 0, rmsAgree = 0;
    double worstRms = 0;
    for (const ReferencePair& p : pairs) {
        LoadedStructure a = load(p.a), b = load(p.b);
        const MatchResult r = matchStructures(a, b);
        // An empty problem means both structures were accepted; the file names show which pair was
        // refused.
        ASSERT_EQ(r.problem, "") << p.a << " " << p.b;
        if (r.same == p.same) {
            ++agree;
        } else {
            std::printf("disagreement: %s %s: ours %s (%s), reference %s\n", p.a.c_str(), p.b.c_str(),
                        r.same ? "same" : "different", r.reason.c_str(), p.same ? "same" : "different");
        }
        // RMS values are compared only where both verdicts are same.
        if (r.same && p.same) {
            ++bothSame;
            worstRms = std::max(worstRms, std::fabs(r.rmsNormalised - p.rms));
            if (std::fabs(r.rmsNormalised - p.rms) < 1e-3) ++rmsAgree;
            else
                std::printf("RMS differs: %s %s: ours %.4f, reference %.4f\n", p.a.c_str(), p.b.c_str(),
                            r.rmsNormalised, p.rms);
        }
    }
    std::printf("verdicts agree on %zu of %zu pairs; where both say same, RMS within 1e-3 on %zu of %zu (worst %.2e)\n",
                agree, pairs.size(), rmsAgree, bothSame, worstRms);
    // Verdicts must agree on at least 99% of pairs; for example 297 of 300.
    EXPECT_GE(double(agree), 0.99 * double(pairs.size()));
    // A copy with 0.1 Å of noise may reduce to its primitive cell on one side
    // only (averaging its images), which changes the RMS but not the verdict.
    EXPECT_GE(double(rmsAgree), 0.99 * double(bothSame));
    setRunLogEnabled(true);
}

TEST(StructureMatch, ReDescriptionsAreTheSameWithABijection) {
    setRunLogEnabled(false);
    // Each crystal's own description against four re-described files of the same crystal.
    for (const char* crystal : {"rutile", "quartz", "calcite", "anglesite", "vo2"})
        for (const char* variant : {"p1", "super211", "origin24", "setting"}) {
            LoadedStructure a = load(std::string(crystal) + "__own.cif");
            LoadedStructure b = load(std::string(crystal) + "__" + variant + ".cif");
            const MatchResult r = matchStructures(a, b);
            const std::string what = std::string(crystal) + " " + variant;
            EXPECT_TRUE(r.same) << what << ": " << r.reason;
            // Re-descriptions of one crystal must map onto each other with an RMS below 1e-6.
            EXPECT_LT(r.rms, 1e-6) << what;
            // Every atom of the larger primitive cell once, each paired with one of its species.
            std::set<std::size_t> larger;
            for (const AtomPairing& p : r.mapping) {
                // Collects the larger cell's side of each pairing; smallerIsA says which side that
                // is.
                larger.insert(r.smallerIsA ? p.atomB : p.atomA);
                EXPECT_EQ(a.getCellAtoms()[p.atomA].elementNumber(), b.getCellAtoms()[p.atomB].elementNumber());
            }
            // As many distinct atoms as pairings means no atom of the larger cell is paired twice.
            EXPECT_EQ(larger.size(), r.mapping.size()) << what;
            // The mapping covers the larger primitive cell completely.
            EXPECT_EQ(r.mapping.size(), std::max(r.primitiveAtomsA, r.primitiveAtomsB)) << what;
        }
    setRunLogEnabled(true);
}

TEST(StructureMatch, RefusesWhatCannotBeMatched) {
    // Builds a cubic cell of edge a with the given atoms, in P 1 unless a group is named.
    const auto cubic = [](float a, std::vector<AtomSite> atoms, const char* group = "P 1") {
        CrystalStructure s;
        s.setCell(a, a, a, 90, 90, 90);
        s.setSpaceGroup(group);
        for (const AtomSite& atom : atoms) s.addAtom(atom);
        return s;
    };
    const AtomSite na(0, 0, 0, "Na1", std::string("Na")), cl(0.5f, 0.5f, 0.5f, "Cl1", std::string("Cl"));
    // Rock salt, the valid A side for every refusal below, so each problem names side B.
    CrystalStructure salt = cubic(5.64f, {na, cl}, "F m -3 m");
    CrystalStructure empty = cubic(5, {});
    CrystalStructure flat = cubic(5.64f, {na, cl});
    // c = 0 gives the cell zero volume.
    flat.setCell(5.64f, 5.64f, 0, 90, 90, 90);
    flat.setSpaceGroup("P 1");
    // A NaN x coordinate.
    AtomSite lost(NAN, 0, 0, "X1", std::string("Na"));
    CrystalStructure notFinite = cubic(5, {lost, cl});
    CrystalStructure hydrogen = cubic(5, {AtomSite(0, 0, 0, "H1", std::string("H"))});
    const struct {
        CrystalStructure* b;
        const char* problem;
    } cases[] = {{&empty, "B: no atoms"},
                 {&flat, "B: the cell has no volume"},
                 {&notFinite, "B: atom X1 has coordinates that are not finite numbers"},
                 {&hydrogen, "B: no atoms but hydrogen"}};
    for (const auto& c : cases) {
        const MatchResult r = matchStructures(salt, *c.b);
        // rfind(prefix, 0) == 0 holds only when the problem starts with the expected text;
        // anything after it is left free.
        EXPECT_EQ(r.problem.rfind(c.problem, 0), 0u) << r.problem;
        EXPECT_FALSE(r.same);
    }
    // Different compositions are different at once, with the reason.
    CrystalStructure kcl = cubic(6.29f, {AtomSite(0, 0, 0, "K1", std::string("K")), cl}, "F m -3 m");
    const MatchResult r = matchStructures(salt, kcl);
    EXPECT_FALSE(r.same);
    // A composition difference gives a verdict with a reason, not a problem; in this example the
    // elements appear as Cl then Na and Cl then K.
    EXPECT_EQ(r.reason, "different compositions: ClNa and ClK");
    // A supercell relation beyond the allowed cells is refused rather than
    // searched: nine cells, one Na 0.4 Å off, so that no smaller cell repeats it.
    std::vector<AtomSite> big;
    // A 3 × 3 grid of NaCl cells in a 12 × 12 × 4 cell. The Na of cell (0, 0) moves by 0.1/3 of 12
    // Å, which is 0.4 Å, so only the whole nine-cell block repeats.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            big.push_back(AtomSite(i / 3.0f + (i + j == 0 ? 0.1f / 3 : 0), j / 3.0f, 0, "Na", std::string("Na")));
            big.push_back(AtomSite(i / 3.0f + 1 / 6.0f, j / 3.0f + 1 / 6.0f, 0.5f, "Cl", std::string("Cl")));
        }
    CrystalStructure supercell;
    supercell.setCell(12, 12, 4, 90, 90, 90);
    supercell.setSpaceGroup("P 1");
    for (const AtomSite& atom : big) supercell.addAtom(atom);
    CrystalStructure primitive;
    primitive.setCell(4, 4, 4, 90, 90, 90);
    primitive.setSpaceGroup("P 1");
    primitive.addAtom(AtomSite(0, 0, 0, "Na", std::string("Na")));
    primitive.addAtom(AtomSite(0.5f, 0.5f, 0.5f, "Cl", std::string("Cl")));
    MatchOptions tight;
    // At most 4 primitive cells are allowed, fewer than the 9 the match needs, so it is refused
    // with the problem text instead of searched.
    tight.largestSupercell = 4;
    EXPECT_EQ(matchStructures(primitive, supercell, tight).problem,
              "a match would need a supercell of 9 primitive cells, more than the 4 allowed");
}

namespace {

// The confirmed groups of a JSON run as sets of file names, whatever the ids.
std::set<std::set<std::string>> confirmedGroups(const std::string& json) {
    // Collects file names in the order of the "file" entries, which is what member ids index. at +
    // 9 skips the nine characters of "file": ", and everything up to the last slash is dropped.
    std::vector<std::string> files;
    for (std::size_t at = json.find("\"file\": \""); at != std::string::npos; at = json.find("\"file\": \"", at + 1)) {
        const std::size_t start = at + 9;
        const std::string path = json.substr(start, json.find('"', start) - start);
        files.push_back(path.substr(path.rfind('/') + 1));
    }
    std::set<std::set<std::string>> groups;
    // Member lists are read only from the "confirmed" key onward, so groups written earlier in the
    // output are not counted.
    const std::size_t confirmed = json.find("\"confirmed\"");
    for (std::size_t at = json.find("\"members\": [", confirmed); at != std::string::npos;
         at = json.find("\"members\": [", at + 1)) {
        // at + 12 skips the twelve characters of "members": [; the text up to ] is split on
        // commas, and stoul skips any leading blanks.
        std::istringstream ids(json.substr(at + 12, json.find(']', at) - at - 12));
        std::set<std::string> group;
        std::string id;
        while (std::getline(ids, id, ',')) group.insert(files[std::stoul(id)]);
        groups.insert(group);
    }
    return groups;
}

}  // namespace

TEST(ConfirmedDuplicates, GroupsDoNotDependOnOrderThreadsOrTheMatrix) {
    setRunLogEnabled(false);
    std::vector<std::string> files;
    for (const char* crystal : {"rutile", "anatase", "sphalerite", "sic3c", "diamond"})
        for (const char* variant : {"own", "p1", "noise03", "origin24", "strain2"})
            files.push_back(matchFolder + crystal + "__" + variant + ".cif");
    // The same 25 files in reverse order, to show that grouping does not depend on input order.
    std::vector<std::string> reversed(files.rbegin(), files.rend());
    std::set<std::set<std::string>> first;
    // Two orders, one or two threads, with and without the matrix: eight runs that must give
    // identical groups.
    for (const auto& order : {files, reversed})
        for (const char* threads : {"1", "2"})
            for (bool matrix : {true, false}) {
                std::vector<std::string> args{"compare", "--json", "--duplicates", "0.05", "--confirm", "--threads",
                                              threads};
                if (!matrix) args.push_back("--no-matrix");
                args.insert(args.end(), order.begin(), order.end());
                std::ostringstream out, err;
                // runCommandLine writes to the given streams, so the JSON is read from out and
                // errors are shown from err.
                ASSERT_EQ(runCommandLine(args, out, err), 0) << err.str();
                const std::set<std::set<std::string>> groups = confirmedGroups(out.str());
                // The groups of the first run become the reference for every later run.
                if (first.empty()) first = groups;
                EXPECT_EQ(groups, first) << threads << " threads, matrix " << matrix;
            }
    // Each crystal's re-descriptions and noisy copy are one group of five or four files.
    EXPECT_GE(first.size(), 5u);
    // Every confirmed group joins at least two files.
    for (const std::set<std::string>& g : first) EXPECT_GE(g.size(), 2u);
    setRunLogEnabled(true);
}
