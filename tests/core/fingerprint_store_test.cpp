// A fingerprint store: made, added to, reopened, and refused when damaged.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "scratch_directory.h"
#include "similarity/similarity_run.h"
#include "store/fingerprint_store.h"

namespace {

// Three sites (C, N, O) in a monoclinic cell. Calls with the same beta and shift build identical
// contents, and the store treats those as one structure under two names. A different beta or a
// nonzero shift of C1's x gives a distinct one.
LoadedStructure molecule(const char* name, float beta, float shift = 0) {
    LoadedStructure s;
    // The store names each record by this value, so the tests look records up as "a.cif" and so
    // on.
    s.fileName = s.filePath = name;
    s.setCell(7.2f, 8.3f, 9.9f, 90, beta, 90);
    s.setSpaceGroup("P 1 21/c 1");
    s.addAtom(AtomSite(0.11f + shift, 0.20f, 0.31f, "C1", std::string("C")));
    s.addAtom(AtomSite(0.23f, 0.15f, 0.40f, "N1", std::string("N")));
    s.addAtom(AtomSite(0.30f, 0.26f, 0.47f, "O1", std::string("O")));
    return s;
}

// Opens the store's SQLite file directly so a test can damage its tables behind the store's back.
// A failed statement prints SQLite's message with the failure.
void sql(const std::string& directory, const char* statement) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((directory + "/store.sqlite").c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// A store of two structures in `directory`.
void makeStore(const std::string& directory) {
    // A store needs a method and its settings at creation, and create returns an empty string on
    // success. Histogram with its defaults is enough for the tests that only need some store.
    const SimilarityMethod method = SimilarityMethod::Histogram;
    ASSERT_EQ(FingerprintStore::create(directory, method, methodInfo(method).defaults), "");
    std::string problem;
    auto store = FingerprintStore::open(directory, problem);
    ASSERT_TRUE(store) << problem;
    ASSERT_EQ(store->add({molecule("a.cif", 100), molecule("b.cif", 104)}).added, 2u);
}

}  // namespace

// The store is created once, and a second create on the same directory is refused. A fresh open
// holds no rows.
TEST(FingerprintStore, AddsOnlyWhatItDoesNotHoldAndKeepsItAcrossOpenings) {
    ScratchDirectory dir;
    const SimilarityMethod method = SimilarityMethod::PdfModified;
    const SimilaritySettings& settings = methodInfo(method).defaults;
    ASSERT_EQ(FingerprintStore::create("s", method, settings), "");
    EXPECT_NE(FingerprintStore::create("s", method, settings).find("holds a store already"), std::string::npos);
    std::string problem;
    auto store = FingerprintStore::open("s", problem);
    ASSERT_TRUE(store) << problem;
    EXPECT_EQ(store->size(), 0u);
    // The third is the first under another name; the fourth the second again in this call.
    const std::vector<LoadedStructure> first = {molecule("a.cif", 100), molecule("b.cif", 104)};
    FingerprintStore::Added added = store->add(first);
    EXPECT_EQ(added.added, 2u);
    // c.cif and d.cif are new, since d differs from a only by the 0.01 shift. a-copy matches a
    // stored row, and c-again matches a row added earlier in this same call, so both are skipped
    // with a line each.
    added = store->add({molecule("c.cif", 108), molecule("a-copy.cif", 100), molecule("d.cif", 100, 0.01f),
                        molecule("c-again.cif", 108)});
    EXPECT_EQ(added.added, 2u) << added.problem;
    ASSERT_EQ(added.lines.size(), 2u);
    EXPECT_EQ(added.lines[0], "a-copy.cif: stored already as a.cif (skipped)");
    EXPECT_EQ(added.lines[1], "c-again.cif: stored already as c.cif (skipped)");

    // A second open must see all four rows, in the order they were added, with the method the
    // store was created with.
    auto reopened = FingerprintStore::open("s", problem);
    ASSERT_TRUE(reopened) << problem;
    ASSERT_EQ(reopened->size(), 4u);
    EXPECT_EQ(reopened->method(), method);
    const std::vector<std::string> names = {"a.cif", "b.cif", "c.cif", "d.cif"};
    // The names differ from the stored ones, which shows a row depends only on the structure's
    // contents.
    const std::vector<LoadedStructure> all = {molecule("a", 100), molecule("b", 104), molecule("c", 108),
                                              molecule("d", 100, 0.01f)};
    const FingerprintSet expected = computeFingerprints(all, method, settings);
    for (std::size_t i = 0; i < names.size(); ++i) {
        const StoredStructure& r = reopened->records()[i];
        EXPECT_EQ(r.name, names[i]);
        EXPECT_EQ(r.formula, "CNO");
        // Each of the three sites has four images in P 1 21/c 1, so each record counts 12 atoms.
        EXPECT_EQ(r.atoms, 12);
        EXPECT_EQ(r.spaceGroup, "P 1 21/c 1");
        const std::vector<float> row = reopened->row(i);
        ASSERT_EQ(row.size(), expected.rows.length);
        // Rows are compared bit for bit: the store must hand back exactly what computeFingerprints
        // produced, not a near copy.
        EXPECT_EQ(std::memcmp(row.data(), expected.rows.row(i), row.size() * sizeof(float)), 0) << i;
    }
}

TEST(FingerprintStore, RowsBeyondTheCommittedOnesAreCutAwayByTheNextAdd) {
    // As a store killed after writing rows and before committing them leaves it.
    ScratchDirectory dir;
    makeStore("s");
    // Appends 1000 bytes past the two committed rows. The row count in the database still says 2.
    std::ofstream("s/fingerprints.f32", std::ios::app | std::ios::binary) << std::string(1000, '\x7f');
    std::string problem;
    auto store = FingerprintStore::open("s", problem);
    ASSERT_TRUE(store) << problem;
    EXPECT_EQ(store->size(), 2u);
    // The add writes its row where the committed rows end, not after the junk.
    EXPECT_EQ(store->add({molecule("c.cif", 108)}).added, 1u);
    auto reopened = FingerprintStore::open("s", problem);
    ASSERT_TRUE(reopened) << problem;
    const SimilarityMethod method = SimilarityMethod::Histogram;
    const FingerprintSet expected = computeFingerprints({molecule("c", 108)}, method, methodInfo(method).defaults);
    const std::vector<float> row = reopened->row(2);
    EXPECT_EQ(std::memcmp(row.data(), expected.rows.row(0), row.size() * sizeof(float)), 0);
    // The file must hold 64 leading bytes plus exactly three rows, so the junk was cut away rather
    // than kept between rows.
    EXPECT_EQ(std::filesystem::file_size("s/fingerprints.f32"), 64 + 3 * row.size() * sizeof(float));
}

TEST(FingerprintStore, OneAddAtATime) {
    ScratchDirectory dir;
    makeStore("s");
    // flock locks belong to the open file, so this descriptor's exclusive lock conflicts with the
    // store's own lock even within one process.
    const int fd = ::open("s/add.lock", O_RDWR | O_CREAT, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(flock(fd, LOCK_EX), 0);  // as another process's add holds it
    std::string problem;
    auto store = FingerprintStore::open("s", problem);
    ASSERT_TRUE(store);
    const FingerprintStore::Added refused = store->add({molecule("c.cif", 108)});
    EXPECT_EQ(refused.added, 0u);
    // The add returns at once with a reason instead of waiting, otherwise this single-threaded
    // test would hang.
    EXPECT_NE(refused.problem.find("another add to this store is running"), std::string::npos) << refused.problem;
    ::close(fd);
    // Closing the descriptor releases the lock, and the same store object can then add.
    EXPECT_EQ(store->add({molecule("c.cif", 108)}).added, 1u);
}

TEST(FingerprintStore, DamagedStoresAreRefusedWithTheReason) {
    const struct {
        const char* damage;
        void (*apply)();
        const char* reason;
    } cases[] = {
        {"no store", [] { std::filesystem::remove("s/store.sqlite"); }, "no store here"},
        {"fingerprint file cut short", [] { std::filesystem::resize_file("s/fingerprints.f32", 64 + 10); }, "cut short"},
        {"fingerprint header damaged", [] { std::fstream("s/fingerprints.f32", std::ios::in | std::ios::out | std::ios::binary) << "XXXX"; },
         "not a fingerprint file"},
        {"settings changed", [] { sql("s", "UPDATE meta SET value = replace(value, ';to=10;', ';to=11;') WHERE key = 'settings'"); },
         "settings were changed"},
        {"settings damaged", [] { sql("s", "UPDATE meta SET value = 'method=histogram;from=0' WHERE key = 'settings'"); },
         "settings row is damaged"},
        {"row count disagrees", [] { sql("s", "UPDATE meta SET value = '3' WHERE key = 'rows'"); }, "disagrees"},
        {"a record missing", [] { sql("s", "DELETE FROM structures WHERE row = 0"); }, "skip row 0"},
        {"newer format", [] { sql("s", "UPDATE meta SET value = '2' WHERE key = 'format_version'"); }, "newer store format"},
    };
    // Each case damages one part of a fresh two-row store, then expects open to fail with a
    // problem containing that case's reason.
    for (const auto& c : cases) {
        // A new scratch directory per case keeps one case's damage out of the next.
        ScratchDirectory dir;
        makeStore("s");
        c.apply();
        std::string problem;
        EXPECT_FALSE(FingerprintStore::open("s", problem)) << c.damage;
        EXPECT_NE(problem.find(c.reason), std::string::npos) << c.damage << ": " << problem;
    }
}

TEST(FingerprintStore, NearestStoredAreTheMatrixsNearestAmongThem) {
    // Stored in three adds or one, 1 or 2 threads: the K nearest stored
    // structures of each query are those of the whole matrix over stored and
    // query structures, limited to the stored ones.
    ScratchDirectory dir;
    const SimilarityMethod method = SimilarityMethod::PdfModified;
    const SimilaritySettings& settings = methodInfo(method).defaults;
    std::vector<LoadedStructure> stored, queries;
    // Stored betas run 96, 98, …, 112 degrees.
    for (int i = 0; i < 9; ++i) stored.push_back(molecule(("s" + std::to_string(i) + ".cif").c_str(), 96.0f + 2 * i));
    // Query betas of 99.3, 104.3 and 109.3 fall between stored ones, and the 0.002 shift keeps
    // each query distinct from every stored structure.
    for (int i = 0; i < 3; ++i) queries.push_back(molecule(("q" + std::to_string(i) + ".cif").c_str(), 99.3f + 5 * i, 0.002f));
    ASSERT_EQ(FingerprintStore::create("one", method, settings), "");
    ASSERT_EQ(FingerprintStore::create("three", method, settings), "");
    std::string problem;
    auto one = FingerprintStore::open("one", problem);
    auto three = FingerprintStore::open("three", problem);
    ASSERT_TRUE(one && three);
    ASSERT_EQ(one->add(stored).added, 9u);
    // Three adds of three rows each must index the rows 0 to 8 exactly as the single add does.
    for (int part = 0; part < 3; ++part)
        ASSERT_EQ(three->add({stored.begin() + 3 * part, stored.begin() + 3 * part + 3}).added, 3u);

    std::vector<LoadedStructure> all = stored;
    all.insert(all.end(), queries.begin(), queries.end());
    // The full 12 × 12 matrix: rows 9 to 11 are the queries, and their first nine columns are the
    // distances to the stored structures.
    const SimilarityResult whole = runSimilarity(all, method, settings);
    const FingerprintSet asked = computeFingerprints(queries, method, settings);
    const std::size_t k = 4;
    for (const FingerprintStore* store : {one.get(), three.get()})
        for (unsigned threads : {1u, 2u}) {
            const auto lists = store->nearest(asked.rows, k, threads);
            ASSERT_EQ(lists.size(), queries.size());
            for (std::size_t q = 0; q < queries.size(); ++q) {
                std::vector<Neighbour> expected;
                // For query q, the matrix row is stored.size() + q, and column s is stored row s.
                for (std::size_t s = 0; s < stored.size(); ++s) expected.push_back({s, whole.matrix[stored.size() + q][s]});
                std::sort(expected.begin(), expected.end(), [](const Neighbour& a, const Neighbour& b) {
                    // Equal distances are ordered by the lower stored index, and nearest must
                    // break ties the same way.
                    return a.distance < b.distance || (a.distance == b.distance && a.index < b.index);
                });
                ASSERT_EQ(lists[q].size(), k);
                for (std::size_t r = 0; r < k; ++r) {
                    EXPECT_EQ(lists[q][r].index, expected[r].index) << q << " " << r;
                    // Distances must be equal exactly, so nearest must compute them just as
                    // runSimilarity does, whatever the thread count or add pattern.
                    EXPECT_EQ(lists[q][r].distance, expected[r].distance) << q << " " << r;
                }
            }
        }
}
