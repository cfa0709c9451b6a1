// Structures that give back their expanded atom lists describe the same crystal.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "io/directory_scan.h"
#include "model/structure_memory.h"
#include "similarity/similarity_run.h"

namespace {

// Collects the structure of every file that loadStructureFiles returns for each path. A failed
// load is flagged per path, but its structure is still appended, so the result stays index-aligned
// with the files read.
std::vector<LoadedStructure> readAll(const std::vector<std::string>& paths) {
    std::vector<LoadedStructure> structures;
    for (const std::string& path : paths)
        for (LoadedFile& file : loadStructureFiles(path)) {
            EXPECT_TRUE(loadSucceeded(file.report)) << path;
            structures.push_back(std::move(file.structure));
        }
    return structures;
}

// Compares floats bit for bit rather than by tolerance, so even a last-bit difference fails. The
// empty check keeps memcmp away from the data pointers of empty vectors.
bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

}  // namespace

TEST(ExpansionBudget, StructuresPastTheBudgetKeepTheirOriginalAtomsAndTheSameFingerprints) {
    const std::string fixtures = std::string(TESSARA_FIXTURES) + "/invariance/";
    // Special positions, shared sites, a hexagonal cell, a molecule.
    const std::vector<std::string> paths = {fixtures + "sodalite__own.cif", fixtures + "ice7__own.cif",
                                            fixtures + "graphite__own.cif", fixtures + "cimetidine__own.cif",
                                            fixtures + "pyrophyllite__own.cif"};
    std::vector<LoadedStructure> expanded = readAll(paths);
    // Calling getCellAtoms here fills each structure's expanded atom list, so atomListBytes below
    // counts the expanded size.
    for (LoadedStructure& s : expanded) s.getCellAtoms();
    std::vector<LoadedStructure> kept;
    // The limit is so small that the first appended structure already passes it.
    ExpansionBudget budget(1);  // passed by the first structure
    std::size_t before = 0, after = 0;
    for (const LoadedStructure& s : expanded) {
        before += s.atomListBytes();
        kept.push_back(s);
        // Called after every push_back, so the budget always sees the whole kept list. Once it is
        // passed, the kept copies hold no cell atoms, as the loop below checks.
        budget.appended(kept);
    }
    ASSERT_TRUE(budget.passed());
    for (const LoadedStructure& s : kept) {
        EXPECT_TRUE(s.cellAtoms().empty()) << s.fileName;
        // &s - kept.data() recovers the index of s, which pairs each kept structure with the
        // expanded one it was copied from.
        EXPECT_EQ(s.originalAtoms().size(), expanded[&s - kept.data()].originalAtoms().size());
        after += s.atomListBytes();
    }
    // Dropping the expanded lists must shrink atom-list memory to less than a third of what it
    // was.
    EXPECT_LT(after * 3, before);
    for (SimilarityMethod method : {SimilarityMethod::PdfModified, SimilarityMethod::DistanceAngle,
                                    SimilarityMethod::Histogram, SimilarityMethod::Powder})
        for (std::size_t i = 0; i < kept.size(); ++i) {
            const SimilaritySettings& settings = methodInfo(method).defaults;
            const StructureFingerprint a = computeFingerprint(expanded[i], method, settings);
            // The structure without stored cell atoms must give the same fingerprint curve and
            // field, bit for bit, under each method's default settings.
            const StructureFingerprint b = computeFingerprint(kept[i], method, settings);
            EXPECT_TRUE(sameBits(a.curve, b.curve)) << methodInfo(method).name << " " << kept[i].fileName;
            ASSERT_EQ(a.field.size(), b.field.size());
            for (std::size_t r = 0; r < a.field.size(); ++r) EXPECT_TRUE(sameBits(a.field[r], b.field[r]));
        }
}
