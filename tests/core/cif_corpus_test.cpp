// The CIF reader over a collection of real files: every file loads, and the
// cell and unit-cell content agree with an independent reader (gemmi, through
// tests/fixtures/make_gemmi_corpus.py) wherever that reader accepts the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "io/structure_reader.h"
#include "model/crystal_structure.h"
#include "model/element_data.h"

namespace {

const char* const corpusRoot = "/usr/share/avogadro2/crystals";

using ElementCounts = std::map<std::string, int>;

struct Reference {
    std::string path;  // relative to corpusRoot
    bool read = false;
    double cell[6] = {};
    int total = 0;
    ElementCounts perElement;
};

struct Ours {
    bool opened = false;
    std::size_t asymmetricAtoms = 0;
    bool expansionComplete = false;  // some cell content for every file with atoms
    bool partlyOccupied = false;     // some atom with occupancy below 1
    double cell[6] = {};
    int total = 0;
    ElementCounts perElement;
};

// Files whose unit-cell content differs from gemmi's, grouped by cause. The
// cell must agree for every file; where only the element split differs, the
// site total must still agree.
struct KnownDisagreement {
    const char* reason;
    bool totalAgrees;
    std::vector<std::string> paths;
};
const std::vector<KnownDisagreement>& knownDisagreements() {
    static const std::vector<KnownDisagreement> table = {
        {"non-standard centred triclinic 'C 1' / 'C -1', expanded by the file's own operators on both sides: "
         "gemmi names the hydroxyl and mixed-site labels X where we read O, Mg, Al",
         false, {"clays/AlSi2O6H-Pyrophyllite.cif", "clays/Mg2Al2SiO9H4-Amesite.cif"}},
        {"no space group and '?' coordinates: gemmi keeps one site at NaN, we read no atom", false,
         {"halides/AlCl3.cif"}},
        {"images of one atom up to 0.5 A apart: we take them as one atom (VSV's T2 0.22 A off a mirror, images "
         "0.44 A apart; Fougerite's water O 0.32 A off a 3-fold axis, six images each 0.32 A from the next), "
         "gemmi merges within 0.4 A of a first image",
         false, {"zeolites/VSV.cif", "clays/Fe2.25Cl0.5H2.75-Fougerite.cif"}},
        {"element from a label without a type symbol: we read 'OW1' as O, 'HN1' as H and 'Wat5' as W, gemmi "
         "gives X",
         true,
         {"clays/Mg4Si6O22.82H13.64-Sepiolite.cif", "clays/Zn2SiO5H2-Hemimorphite.cif", "ice/H2O-Ice-VI.cif",
          "other/(NH4)MgPO4-6(H2O)-Struvite.cif", "other/Ca2C4O10H2.57-Oxalate-Whewellite.cif",
          "other/CaC2O6.375H6-Oxalate-Weddellite.cif", "zeolites/ZSM-5.cif"}},
    };
    return table;
}

const KnownDisagreement* knownDisagreement(const std::string& path) {
    for (const KnownDisagreement& known : knownDisagreements())
        if (std::find(known.paths.begin(), known.paths.end(), path) != known.paths.end()) return &known;
    return nullptr;
}

std::vector<Reference> readReferences() {
    std::vector<Reference> references;
    std::ifstream in(std::string(TESSARA_FIXTURES) + "/gemmi_corpus.txt");
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        Reference r;
        int read = 0;
        fields >> r.path >> read;
        r.read = read == 1;
        if (r.read) {
            for (double& v : r.cell) fields >> v;
            fields >> r.total;
            std::string count;
            while (fields >> count) {
                const std::size_t eq = count.find('=');
                r.perElement[count.substr(0, eq)] = std::stoi(count.substr(eq + 1));
            }
        }
        references.push_back(r);
    }
    return references;
}

// gemmi writes X for an element it cannot name; ours is the unmatched row,
// told apart from Lr (same number) by the fallback's numbers.
std::string elementKey(const AtomSite& atom) {
    const int n = atom.elementNumber();
    if (n < 1 || n > elementRowCount) return "X";
    if (n == unmatchedElementNumber && atom.mass() != elementTable[n - 1].mass) return "X";
    return std::string(elementTable[n - 1].symbol);
}

// The unit cell's atoms as the expansion keeps them: images of one
// asymmetric atom closer than atomCoincidenceTolerance are one site.
void countUniqueSites(CrystalStructure& s, Ours& ours) {
    for (const AtomSite& atom : s.getCellAtoms()) {
        ++ours.perElement[elementKey(atom)];
        ++ours.total;
    }
    ours.expansionComplete = s.originalAtoms().empty() || ours.total > 0;
}

Ours load(const std::string& relativePath) {
    ReadNotes notes;
    CrystalStructure s = StructureReader().readCifFile(std::string(corpusRoot) + "/" + relativePath, &notes);
    Ours ours;
    ours.opened = notes.opened;
    ours.asymmetricAtoms = s.originalAtoms().size();
    for (const AtomSite& atom : s.originalAtoms()) ours.partlyOccupied = ours.partlyOccupied || atom.occupancy() < 1;
    const double cell[6] = {s.a(), s.b(), s.c(), s.alpha(), s.beta(), s.gamma()};
    std::copy(cell, cell + 6, ours.cell);
    countUniqueSites(s, ours);
    return ours;
}

// The collection read once for all tests of this file.
struct Corpus {
    std::vector<Reference> references;
    std::vector<Ours> ours;  // parallel to references
};

const Corpus& corpus() {
    static const Corpus loaded = [] {
        Corpus c;
        c.references = readReferences();
        for (const Reference& r : c.references) c.ours.push_back(load(r.path));
        return c;
    }();
    return loaded;
}

std::string describe(const ElementCounts& counts) {
    std::string text;
    for (const auto& [element, n] : counts) text += element + "=" + std::to_string(n) + " ";
    return text;
}

// Cell parameters that differ by more than 1e-3 relative, empty when none.
std::string cellDifferences(const Reference& ref, const Ours& ours) {
    static const char* const names[6] = {"a", "b", "c", "alpha", "beta", "gamma"};
    std::string text;
    for (int i = 0; i < 6; ++i)
        if (!(std::fabs(ours.cell[i] - ref.cell[i]) <= 1e-3 * std::fabs(ref.cell[i])))
            text += std::string(names[i]) + " " + std::to_string(ours.cell[i]) + " vs " + std::to_string(ref.cell[i]) +
                    "; ";
    return text;
}

bool corpusInstalled() { return std::filesystem::is_directory(corpusRoot); }

}  // namespace

TEST(CifCorpus, EveryFileLoadsWithAtoms) {
    if (!corpusInstalled()) GTEST_SKIP() << corpusRoot << " absent (Debian package libavogadro-data)";

    // The fixture must list exactly the installed files, or it is stale.
    std::vector<std::string> installed;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(corpusRoot))
        if (entry.is_regular_file() && entry.path().extension() == ".cif")
            installed.push_back(std::filesystem::relative(entry.path(), corpusRoot).generic_string());
    std::sort(installed.begin(), installed.end());
    std::vector<std::string> listed;
    for (const Reference& r : corpus().references) listed.push_back(r.path);
    ASSERT_EQ(listed, installed) << "regenerate tests/fixtures/gemmi_corpus.txt";
    EXPECT_EQ(installed.size(), 510u);

    // Its only atom row reads "? ? ? ?": no position, so no atom.
    const std::string noAtoms = "halides/AlCl3.cif";
    for (std::size_t i = 0; i < listed.size(); ++i) {
        const Ours& ours = corpus().ours[i];
        EXPECT_TRUE(ours.opened) << listed[i];
        EXPECT_EQ(ours.asymmetricAtoms > 0, listed[i] != noAtoms) << listed[i];
        EXPECT_TRUE(ours.expansionComplete) << listed[i];
    }
}

TEST(CifCorpus, CellAndUnitCellContentAgreeWithGemmi) {
    if (!corpusInstalled()) GTEST_SKIP() << corpusRoot << " absent (Debian package libavogadro-data)";
    const Corpus& c = corpus();
    for (std::size_t i = 0; i < c.references.size(); ++i) {
        const Reference& ref = c.references[i];
        if (!ref.read) continue;
        const Ours& ours = c.ours[i];
        EXPECT_EQ(cellDifferences(ref, ours), "") << ref.path;

        const bool sameTotal = ours.total == ref.total;
        const bool sameSplit = ours.perElement == ref.perElement;
        const std::string sites = "ours " + describe(ours.perElement) + "gemmi " + describe(ref.perElement);
        const KnownDisagreement* known = knownDisagreement(ref.path);
        if (!known) {
            EXPECT_TRUE(sameTotal && sameSplit) << ref.path << ": " << sites;
            continue;
        }
        // A listed file that agrees now means the table is stale.
        EXPECT_FALSE(sameTotal && sameSplit) << ref.path << " agrees with gemmi now; drop it from the table ("
                                             << known->reason << ")";
        if (known->totalAgrees) {
            EXPECT_TRUE(sameTotal) << ref.path << ": " << sites;
        }
    }

    for (const KnownDisagreement& known : knownDisagreements())
        for (const std::string& path : known.paths) {
            const bool listedAndRead = std::any_of(c.references.begin(), c.references.end(),
                                                   [&](const Reference& r) { return r.read && r.path == path; });
            EXPECT_TRUE(listedAndRead) << "table names a file gemmi did not read: " << path;
        }
}

TEST(CifCorpus, PartlyOccupiedFilesLoadAndRutileHasSixAtoms) {
    if (!corpusInstalled()) GTEST_SKIP() << corpusRoot << " absent (Debian package libavogadro-data)";
    std::size_t partly = 0;
    for (std::size_t i = 0; i < corpus().references.size(); ++i) {
        const Ours& ours = corpus().ours[i];
        if (!ours.partlyOccupied) continue;
        ++partly;
        EXPECT_GT(ours.total, 0) << corpus().references[i].path;
    }
    EXPECT_EQ(partly, 25u);

    ReadNotes notes;
    CrystalStructure rutile = StructureReader().readCifFile(std::string(corpusRoot) + "/oxides/TiO2-Rutile.cif", &notes);
    ElementCounts counts;
    for (const AtomSite& atom : rutile.getCellAtoms()) ++counts[elementKey(atom)];
    EXPECT_EQ(counts, (ElementCounts{{"O", 4}, {"Ti", 2}}));
}
