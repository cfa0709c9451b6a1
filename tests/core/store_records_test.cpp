// What a fingerprint store keeps about a structure and about itself.
#include <gtest/gtest.h>

#include "store/store_settings.h"
#include "store/structure_hash.h"

namespace {

// Rutile with its atoms in the order given, labelled with `prefix`.
CrystalStructure rutile(const std::vector<int>& order, const std::string& prefix, float shift = 0) {
    // Two sites, Ti at the origin and O on the cell diagonal; shift moves only the O x coordinate,
    // so a tiny displacement can be tested.
    const AtomSite atoms[] = {AtomSite(0, 0, 0, prefix + "Ti", std::string("Ti")),
                              AtomSite(0.3049f + shift, 0.3049f, 0, prefix + "O", std::string("O"))};
    CrystalStructure s;
    s.setCell(4.594f, 4.594f, 2.959f, 90, 90, 90);
    s.setSpaceGroup("P 42/m n m");
    // order selects which sites are added and in what sequence: {1, 0} reverses them and {0}
    // leaves out O.
    for (int i : order) s.addAtom(atoms[i]);
    return s;
}

}  // namespace

TEST(StructureHash, TheSameStructureInAnyOrderHasOneHashAnyChangeAnother) {
    // The hash is returned as a string of 32 characters.
    const std::string hash = structureHash(rutile({0, 1}, "a"));
    EXPECT_EQ(hash.size(), 32u);
    // Other labels, atoms listed the other way round: the same structure.
    EXPECT_EQ(structureHash(rutile({1, 0}, "b")), hash);
    // An atom moved by 1e-6 of the cell, an atom fewer, another cell or group: another.
    EXPECT_NE(structureHash(rutile({0, 1}, "a", 1e-6f)), hash);
    EXPECT_NE(structureHash(rutile({0}, "a")), hash);
    CrystalStructure stretched = rutile({0, 1}, "a");
    // Only c changes, from 2.959 to 2.96, which must still change the hash.
    stretched.setCell(4.594f, 4.594f, 2.96f, 90, 90, 90);
    EXPECT_NE(structureHash(stretched), hash);
    CrystalStructure lower = rutile({0, 1}, "a");
    // The same atoms under P 1 must hash differently, so the space group takes part in the hash.
    lower.setSpaceGroup("P 1");
    EXPECT_NE(structureHash(lower), hash);
}

TEST(StoreSettings, EveryMethodsSettingsComeBackExactlyAndDamageIsRefused) {
    for (SimilarityMethod method : {SimilarityMethod::PdfModified, SimilarityMethod::DistanceAngle,
                                    SimilarityMethod::Cumulative, SimilarityMethod::Powder}) {
        SimilaritySettings s = methodInfo(method).defaults;
        // 0.1 / 3 has no short decimal form, so the round trip shows step is written with enough
        // digits that rewriting the parsed settings gives the same record.
        s.step = 0.1 / 3;  // not a short decimal
        s.powder.shape = PeakShape::PseudoVoigt;
        SimilarityMethod back;
        SimilaritySettings read;
        std::string problem;
        const std::string record = settingsRecord(method, s);
        ASSERT_TRUE(parseSettingsRecord(record, back, read, problem)) << problem;
        EXPECT_EQ(back, method);
        // Writing the parsed settings again must reproduce the record text exactly, which covers
        // every field and not only the method.
        EXPECT_EQ(settingsRecord(back, read), record);
    }
    // Each damaged record is cut from a valid one: truncated before two_theta_min, cut in half
    // with a stray field, an unknown method name, an extra key, and a non-numeric to value; reason
    // is a phrase the problem must contain.
    const std::string good = settingsRecord(SimilarityMethod::Pdf, methodInfo(SimilarityMethod::Pdf).defaults);
    const struct {
        std::string record, reason;
    } damaged[] = {{good.substr(0, good.find(";two_theta_min")), "lacks"},
                   {good.substr(0, good.size() / 2) + ";x", "damaged"},
                   {"method=nonsense" + good.substr(good.find(';')), "unknown method"},
                   {good + ";future=1", "does not know"},
                   {good.substr(0, good.find(";to=")) + ";to=ten" + good.substr(good.find(";step=")), "not a number"}};
    for (const auto& d : damaged) {
        SimilarityMethod method;
        SimilaritySettings settings;
        std::string problem;
        EXPECT_FALSE(parseSettingsRecord(d.record, method, settings, problem)) << d.record;
        // The problem is matched by substring, so only the key phrase of each message is fixed.
        EXPECT_NE(problem.find(d.reason), std::string::npos) << problem;
    }
}
