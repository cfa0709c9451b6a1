// A store added to by processes that are killed, or that run at once.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>
#include <thread>

#include "bench/candidate_structures.h"
#include "child_process.h"
#include "scratch_directory.h"
#include "store/fingerprint_store.h"

namespace {

// Number of candidate structures written once per test and added by every run; after a crash the
// store must hold either none or exactly this many.
constexpr int candidateCount = 2000;

// Every stored name once, and no more than the candidates.
void expectEachOnce(const FingerprintStore& store, std::size_t expected) {
    // set::insert returns false for a name already present, which flags any structure stored
    // twice.
    std::set<std::string> names;
    for (const StoredStructure& r : store.records()) EXPECT_TRUE(names.insert(r.name).second) << r.name << " twice";
    EXPECT_EQ(store.size(), expected);
}

// Blocks until the child ends, then returns its exit status, or -1 when it did not exit normally,
// as after SIGKILL.
int waitFor(pid_t child) {
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(StoreCrash, AnAddKilledAnywhereLeavesWhatWasCommittedAndTheNextCompletesIt) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "whole runs of 2,000 structures; the plain build runs them";
#endif
    ScratchDirectory dir;
    candidates::writeFoxFiles(candidateCount, "cands");
    // A fixed seed gives the same sequence of kill delays on every run.
    std::mt19937 random(23);
    for (int seed = 0; seed < 4; ++seed) {
        const std::string store = "s" + std::to_string(seed);
        ASSERT_EQ(FingerprintStore::create(store, SimilarityMethod::Histogram,
                                           methodInfo(SimilarityMethod::Histogram).defaults),
                  "");
        const pid_t child = startQuietly({"store", "add", store.c_str(), "cands", "--threads", "2"});
        ASSERT_GT(child, 0);
        // Waits between 20 and 2500 ms before the kill, so across the four seeds the add is
        // interrupted at different stages, including before or after its commit.
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(20, 2500)(random)));
        kill(child, SIGKILL);
        // Reaps the killed child so the store is reopened only after the process has gone.
        waitFor(child);
        std::string problem;
        // open reports why it failed through problem; a store left by a killed add must still
        // open.
        auto opened = FingerprintStore::open(store, problem);
        ASSERT_TRUE(opened) << "seed " << seed << ": " << problem;
        // All or nothing: an add commits its structures in one transaction.
        EXPECT_TRUE(opened->size() == 0 || opened->size() == candidateCount) << opened->size();
        // The second add runs uninterrupted and must leave every candidate stored once, whether
        // the first add had committed or not.
        const pid_t again = startQuietly({"store", "add", store.c_str(), "cands"});
        ASSERT_EQ(waitFor(again), 0) << "seed " << seed;
        auto completed = FingerprintStore::open(store, problem);
        ASSERT_TRUE(completed) << problem;
        expectEachOnce(*completed, candidateCount);
        // The fingerprint file must hold 64 bytes ahead of exactly one row of rowLength floats per
        // structure; for example 2000 rows of 100 floats gives 64 + 800000 bytes, and rows left
        // over from the killed add would make it larger.
        EXPECT_EQ(std::filesystem::file_size(store + "/fingerprints.f32"),
                  64 + candidateCount * completed->rowLength() * sizeof(float));
    }
}

TEST(StoreCrash, TwoAddsAtOnceNeverInterleave) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "whole runs of 2,000 structures; the plain build runs them";
#endif
    ScratchDirectory dir;
    candidates::writeFoxFiles(candidateCount, "cands");
    ASSERT_EQ(FingerprintStore::create("s", SimilarityMethod::Histogram, methodInfo(SimilarityMethod::Histogram).defaults),
              "");
    // Both at once: one stores everything, the other is refused (status 1)
    // or, having started after it, finds everything stored.
    const pid_t first = startQuietly({"store", "add", "s", "cands"});
    // Started right after the first, without waiting for it, so the two adds overlap.
    const pid_t second = startQuietly({"store", "add", "s", "cands"});
    const int a = waitFor(first), b = waitFor(second);
    // Each status must be 0 or 1, and at least one must be 0, since two refusals would leave the
    // store empty.
    EXPECT_TRUE((a == 0 || a == 1) && (b == 0 || b == 1) && (a == 0 || b == 0)) << a << " " << b;
    std::string problem;
    auto store = FingerprintStore::open("s", problem);
    ASSERT_TRUE(store) << problem;
    // Whichever process won, the store ends with each candidate once and no duplicates from the
    // loser.
    expectEachOnce(*store, candidateCount);
}
