// A fingerprint store at scale, timed from outside (/usr/bin/time):
//   run_store build DIR N [BATCH]   a pdf-modified store of N seeded Cimetidine
//                                   candidates, added BATCH (10,000) at a time
//   run_store synthetic DIR N       N rows made from 1,000 real fingerprints,
//                                   each sample times (1 + 0.02 u), seeded,
//                                   written as the store writes them
//   run_store query DIR Q [K]       the K (10) nearest stored of the first Q
//                                   candidates
// Prints what it did with its CPU and wall seconds.
#include <sqlite3.h>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>

#include "bench/candidate_structures.h"
#include "bench/process_clock.h"
#include "similarity/similarity_run.h"
#include "store/fingerprint_store.h"

namespace {

// The one method of every mode, so a synthetic or built store and its queries use the same
// pdf-modified default settings.
const SimilarityMethod method = SimilarityMethod::PdfModified;

// Creates a store in the directory with the method's defaults, or prints the problem and ends the
// process with status 1; only then opens it. The reason text from open is not passed on.
std::unique_ptr<FingerprintStore> made(const std::string& directory) {
    const std::string problem = FingerprintStore::create(directory, method, methodInfo(method).defaults);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s\n", problem.c_str());
        std::exit(1);
    }
    std::string why;
    return FingerprintStore::open(directory, why);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: run_store build|synthetic|query DIR N [BATCH|K]\n");
        return 2;
    }
    const std::string mode = argv[1], directory = argv[2];
    const int n = std::atoi(argv[3]);
    ProcessClock clock;
    if (mode == "build") {
        // Without a fourth argument, candidates are added 10,000 at a time.
        const int batch = argc > 4 ? std::atoi(argv[4]) : 10000;
        std::unique_ptr<FingerprintStore> store = made(directory);
        // The same candidates as make(n), a batch at a time.
        const std::vector<LoadedStructure> all = candidates::make(n);
        // Adds the slice [first, min(n, first + batch)); for n = 25,000 and batch 10,000 that is
        // three adds of 10,000, 10,000 and 5,000. A reported problem is printed but the loop goes
        // on.
        for (int first = 0; first < n; first += batch) {
            const std::vector<LoadedStructure> part(all.begin() + first, all.begin() + std::min(n, first + batch));
            const FingerprintStore::Added added = store->add(part);
            if (!added.problem.empty()) std::fprintf(stderr, "%s\n", added.problem.c_str());
        }
        // The clock started before the candidates were made, so these seconds cover making them as
        // well as adding them.
        clock.report("built " + std::to_string(store->size()) + ":");
    } else if (mode == "synthetic") {
        // Called only to create a fresh store; the rows file and database it leaves are then
        // written directly, and the returned handle is dropped.
        made(directory);
        const FingerprintSet real = computeFingerprints(candidates::make(1000), method, methodInfo(method).defaults);
        // Rows and records as an add writes them: rows flushed, then one transaction.
        std::ofstream rows(directory + "/fingerprints.f32", std::ios::binary | std::ios::app);
        std::mt19937 random(11);
        std::uniform_real_distribution<float> jitter(-0.02f, 0.02f);
        std::vector<float> row(real.rows.length);
        for (int i = 0; i < n; ++i) {
            const float* from = real.rows.row(static_cast<std::size_t>(i % 1000));
            // Row i copies real row i mod 1000, each sample times (1 + u) with u uniform in
            // [-0.02, 0.02); the fixed seed 11 gives the same rows every run.
            for (std::size_t j = 0; j < row.size(); ++j) row[j] = from[j] * (1 + jitter(random));
            rows.write(reinterpret_cast<const char*>(row.data()), static_cast<std::streamsize>(row.size() * sizeof(float)));
        }
        rows.close();
        sqlite3* db = nullptr;
        sqlite3_open((directory + "/store.sqlite").c_str(), &db);
        // All n inserts and the row-count update sit in one BEGIN ... COMMIT, so they are written
        // as a single transaction.
        sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
        sqlite3_stmt* insert = nullptr;
        sqlite3_prepare_v2(db, "INSERT INTO structures (row, name, hash, formula, space_group, atoms) VALUES (?, ?, ?, ?, ?, ?)",
                           -1, &insert, nullptr);
        for (int i = 0; i < n; ++i) {
            const std::string name = "synthetic_" + std::to_string(i), hash = "s" + std::to_string(i);
            // The prepared statement is reset and bound again for each record; the row column i is
            // that record's position in the rows file.
            sqlite3_reset(insert);
            sqlite3_bind_int64(insert, 1, i);
            // SQLITE_TRANSIENT makes SQLite copy name and hash, which are destroyed at the end of
            // each pass; the literals can stay SQLITE_STATIC.
            sqlite3_bind_text(insert, 2, name.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, hash.c_str(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 4, "C10N6S", -1, SQLITE_STATIC);
            sqlite3_bind_text(insert, 5, "P 1 21/c 1", -1, SQLITE_STATIC);
            sqlite3_bind_int(insert, 6, 68);
            sqlite3_step(insert);
        }
        sqlite3_finalize(insert);
        // The meta "rows" value is set to n, the number of rows appended above.
        const std::string count = "UPDATE meta SET value = '" + std::to_string(n) + "' WHERE key = 'rows'";
        sqlite3_exec(db, count.c_str(), nullptr, nullptr, nullptr);
        sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        sqlite3_close(db);
        clock.report("wrote " + std::to_string(n) + " synthetic rows:");
    } else if (mode == "query") {
        const std::size_t k = argc > 4 ? std::strtoul(argv[4], nullptr, 10) : 10;
        std::string problem;
        std::unique_ptr<FingerprintStore> store = FingerprintStore::open(directory, problem);
        if (!store) {
            std::fprintf(stderr, "%s\n", problem.c_str());
            return 1;
        }
        // The queries come from the same seeded sequence as build, so they are the first n
        // structures a build of at least n would hold.
        const FingerprintSet queries = computeFingerprints(candidates::make(n), method, methodInfo(method).defaults);
        // A second clock so that the nearest search alone is timed; the outer clock covers
        // fingerprinting and search together.
        ProcessClock asking;
        const auto nearest = store->nearest(queries.rows, k);
        asking.report("nearest of " + std::to_string(n) + " among " + std::to_string(store->size()) + ":");
        // Needs at least one query and k of at least 1, since it reads the first entry of the
        // first list.
        std::printf("first query's nearest: row %zu at %.4f\n", nearest[0][0].index, double(nearest[0][0].distance));
        clock.report("whole query run:");
    } else {
        return 2;
    }
    return 0;
}
