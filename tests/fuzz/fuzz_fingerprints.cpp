// Arbitrary bytes as a CIF file, then all five fingerprints of what was read,
// with small settings: every accepted structure gives finite fingerprints of
// the expected shape, and a structure compared with its copy is identical.
// Structures that would take long (many atoms, cells thinner than 2 Å) are
// passed over, so each input stays within a fraction of a second.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

#include "fuzz_checks.h"
#include "io/run_log.h"
#include "io/structure_reader.h"
#include "similarity/similarity_run.h"

namespace {

SimilaritySettings smallSettings(SimilarityMethod method) {
    SimilaritySettings s = methodInfo(method).defaults;
    s.to = 3;
    s.step = method == SimilarityMethod::DistanceAngle ? 0.5 : 0.1;
    return s;
}

bool quickEnough(CrystalStructure& structure) {
    if (structure.originalAtoms().empty() || structure.getCellAtoms().size() > 64) return false;
    for (double spacing : latticePlaneSpacings(structure.cell()))
        if (!(spacing >= 2) || !std::isfinite(spacing)) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setRunLogEnabled(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    ReadNotes notes;
    CrystalStructure read = StructureReader().readCifStream(in, "fuzz.cif", &notes);
    if (!quickEnough(read)) return 0;
    LoadedStructure structure;
    structure = read;
    structure.fileName = "fuzz.cif";
    for (SimilarityMethod method : {SimilarityMethod::PdfModified, SimilarityMethod::Pdf, SimilarityMethod::DistanceAngle,
                                    SimilarityMethod::Histogram, SimilarityMethod::Cumulative}) {
        const SimilaritySettings settings = smallSettings(method);
        fuzzcheck::require(validateSettings(method, settings).empty());
        const StructureFingerprint fp = computeFingerprint(structure, method, settings);
        for (float v : fp.curve) fuzzcheck::require(std::isfinite(v));
        for (const auto& row : fp.field)
            for (float v : row) fuzzcheck::require(std::isfinite(v));
        fuzzcheck::require(fp.curve.empty() != fp.field.empty() || !fp.problem.empty());
        const SimilarityResult result = runSimilarity({structure, structure}, method, settings);
        fuzzcheck::require(result.error.empty() && result.matrix.size() == 2);
        // Identical copies: 0, or NaN when the fingerprints hold nothing to compare.
        const float self = result.matrix[0][1];
        fuzzcheck::require(self == 0.0f || std::isnan(self));
    }
    return 0;
}
