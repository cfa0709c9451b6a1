// The five fingerprints of three crystals against the same fingerprints
// computed from their per-atom definitions by an independent numpy program
// (tests/fixtures/make_reference_fingerprints.py), sample by sample.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "io/directory_scan.h"
#include "io/run_log.h"
#include "similarity/similarity_run.h"

namespace {

// One block of the reference file, with its samples flattened in the order they were read. rows is
// nonzero only for a two-dimensional field, whose values then run row by row with columns entries
// in each row.
struct Reference {
    std::string crystal, method;
    std::size_t rows = 0, columns = 0;  // rows only for the 2-D field
    std::vector<double> values;
};

// Reads every block of the fixture file. A block is a header line starting "fingerprint ", and the
// line right after it holds all the samples, separated by whitespace. Other lines are skipped. If
// the file cannot be opened, the result is empty and the count check in the test fails.
std::vector<Reference> readReferences() {
    std::vector<Reference> references;
    std::ifstream in(std::string(TESSARA_FIXTURES) + "/reference_fingerprints.txt");
    std::string line;
    while (std::getline(in, line)) {
        // rfind from position 0 only matches at the start, so this is a prefix test; lines before,
        // between or after the blocks are ignored.
        if (line.rfind("fingerprint ", 0) != 0) continue;
        Reference r;
        // 12 is the length of "fingerprint ", so the header is read as "crystal method N [M]".
        std::istringstream header(line.substr(12));
        header >> r.crystal >> r.method >> r.columns;
        // With one number, N is the curve length and rows stays 0. With two numbers, the swap puts
        // the first one into rows: "100 700" gives rows 100 and columns 700.
        if (!(header >> r.rows)) r.rows = 0;
        else std::swap(r.rows, r.columns);
        // The samples must be on the very next line; a blank line here would give a block with no
        // values.
        std::getline(in, line);
        std::istringstream values(line);
        double v;
        while (values >> v) r.values.push_back(v);
        references.push_back(r);
    }
    return references;
}

// The settings the reference was computed with.
SimilaritySettings settingsFor(SimilarityMethod method) {
    // Starts from the method's defaults. For every method it fixes the range at 0 to 6 and leaves
    // out hydrogens, then sets each method's own step and peak width, so both sides sample the
    // same grid.
    SimilaritySettings s = methodInfo(method).defaults;
    s.from = 0;
    s.to = 6;
    s.includeHydrogens = false;
    switch (method) {
        case SimilarityMethod::PdfModified:
        case SimilarityMethod::Pdf:
            s.step = 0.05;
            s.peakWidth = 0.1;
            s.methodOption = false;  // G(r) itself, no baseline fit
            break;
        case SimilarityMethod::Histogram:
        case SimilarityMethod::Cumulative:
            s.step = 0.2;
            s.methodOption = true;  // mass-weighted
            break;
        case SimilarityMethod::Powder:  // checked against gemmi and pymatgen elsewhere
            break;
        case SimilarityMethod::DistanceAngle:
            s.step = 0.5;
            s.peakWidth = 1.0;
            break;
    }
    return s;
}

}  // namespace

TEST(ReferenceFingerprints, AgreeSampleBySampleWithTheDefinitions) {
    setRunLogEnabled(false);
    const std::vector<Reference> references = readReferences();
    // A missing or truncated fixture shows up here, before any comparison is made.
    ASSERT_EQ(references.size(), 15u);  // three crystals, five methods
    for (const Reference& ref : references) {
        SimilarityMethod method;
        // Each method name in the file must be one that methodFromName accepts.
        ASSERT_TRUE(methodFromName(ref.method, method)) << ref.method;
        const LoadedFile file =
            loadStructureFile(std::string(TESSARA_FIXTURES) + "/invariance/" + ref.crystal + "__own.cif");
        const StructureFingerprint fp = computeFingerprint(file.structure, method, settingsFor(method));
        std::vector<double> ours;
        // A field is flattened row by row to match the reference order, and its row count and
        // every row length must match first.
        if (ref.rows > 0) {
            ASSERT_EQ(fp.field.size(), ref.rows) << ref.crystal;
            for (const auto& row : fp.field) {
                ASSERT_EQ(row.size(), ref.columns) << ref.crystal;
                ours.insert(ours.end(), row.begin(), row.end());
            }
        } else {
            ours.assign(fp.curve.begin(), fp.curve.end());
        }
        ASSERT_EQ(ours.size(), ref.values.size()) << ref.crystal << " " << ref.method;
        // The error is measured against the largest absolute reference sample. With scale 2.0 and
        // a worst difference of 1e-4, the ratio is 5e-5, which is under the 1e-4 limit.
        double scale = 0, worst = 0;
        for (double v : ref.values) scale = std::max(scale, std::fabs(v));
        // A reference that is all zeros would make the ratio meaningless, so it is refused.
        ASSERT_GT(scale, 0) << ref.crystal << " " << ref.method;
        std::size_t worstAt = 0;
        for (std::size_t i = 0; i < ours.size(); ++i)
            if (std::fabs(ours[i] - ref.values[i]) > worst) {
                worst = std::fabs(ours[i] - ref.values[i]);
                worstAt = i;
            }
        // Prints every block's relative error, so it can be read even when all blocks pass.
        std::printf("%-8s %-15s worst %.2e of %.4g\n", ref.crystal.c_str(), ref.method.c_str(), worst / scale, scale);
        EXPECT_LT(worst / scale, 1e-4) << ref.crystal << " " << ref.method << " at sample " << worstAt << ": ours "
                                       << ours[worstAt] << ", reference " << ref.values[worstAt];
    }
    setRunLogEnabled(true);
}
