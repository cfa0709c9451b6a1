#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "model/loaded_structure.h"
#include "similarity/gram_measure.h"
#include "similarity/nearest_neighbours.h"
#include "similarity/similarity_settings.h"

// What a store keeps about each structure besides its fingerprint.
struct StoredStructure {
    std::string name;        // file, or file:block
    std::string hash;        // structureHash of the structure as read
    std::string formula;     // of the cell's content, Hill order
    std::string spaceGroup;  // as read
    int atoms = 0;           // in the cell
    bool removed = false;    // its row stays in the file, no longer answered
};

// A directory of fingerprints of one method and one set of settings, fixed
// when it is made:
//   store.sqlite      the settings, the program and format versions, and one
//                     record per structure (SQLite, in transactions);
//   fingerprints.f32  a 64-byte header (magic, format version, row length),
//                     then one row of single-precision samples per structure,
//                     appended in record order;
//   add.lock          held while an add runs.
// Rows are written and flushed to the disk before the transaction that makes
// them visible commits: a store stopped at any point (kill -9) opens with
// exactly the structures committed before, and the next add cuts away any
// rows beyond them.
class FingerprintStore {
public:
    static constexpr int formatVersion = 1;

    // A new, empty store in `directory`, made if missing; an error line, or
    // empty. A directory that holds a store already is refused.
    static std::string create(const std::string& directory, SimilarityMethod method,
                              const SimilaritySettings& settings);
    // The store in `directory`, checked: nullptr with `problem` set when it
    // cannot be used (none there, a newer format, damaged), with the reason.
    static std::unique_ptr<FingerprintStore> open(const std::string& directory, std::string& problem);
    ~FingerprintStore();
    FingerprintStore(const FingerprintStore&) = delete;
    FingerprintStore& operator=(const FingerprintStore&) = delete;

    SimilarityMethod method() const { return method_; }
    const SimilaritySettings& settings() const { return settings_; }
    const std::string& programVersion() const { return programVersion_; }
    // Structures stored and not removed.
    std::size_t size() const;
    std::size_t rowLength() const { return rowLength_; }
    // Every row's record, removed ones included: record i is row i.
    const std::vector<StoredStructure>& records() const { return records_; }
    // Row i's samples, read from the file.
    std::vector<float> row(std::size_t i) const;

    // A structure added that lies within the asked distance of one stored before.
    struct NearStored {
        std::size_t structure;  // its place in the list added
        std::size_t row;        // the stored structure's record
        float distance;
    };
    struct Added {
        std::size_t added = 0;
        std::vector<std::string> lines;  // structures skipped or not described, one line each
        std::string problem;             // nothing was added, and why
        std::vector<NearStored> near;    // with duplicateBelow: each added structure's nearest stored one below it
    };
    // Fingerprints the structures and appends those whose hash the store does
    // not hold yet (nor an earlier one of this call). One add at a time: a
    // second is refused while the first runs. With `duplicateBelow` > 0, each
    // structure added is measured against those stored before, and its
    // nearest one below that distance is reported.
    Added add(const std::vector<LoadedStructure>& structures, unsigned threads = 0, float duplicateBelow = 0);

    // Marks the stored structures of these names removed (their rows stay
    // in the file, so that row numbers never change); the names not stored
    // come back. A structure removed can be added again.
    struct Removed {
        std::size_t removed = 0;
        std::vector<std::string> unknown;
        std::string problem;
    };
    Removed remove(const std::vector<std::string>& names);
    // The rows of the structures stored and not removed, in row order (the
    // numbers queries give): their record indices.
    std::vector<std::size_t> liveRows() const;

    // The k nearest stored structures of each query row (rows of this store's
    // method and settings), nearest first, equal distances in row order;
    // every stored row measured exactly, the file mapped rather than read.
    // With a row range, only the stored rows [first, end) are measured (one
    // process's share of a store split over several).
    std::vector<std::vector<Neighbour>> nearest(const FingerprintRows& queries, std::size_t k, unsigned threads = 0,
                                                std::size_t first = 0, std::size_t end = SIZE_MAX) const;

private:
    FingerprintStore() = default;
    // The records as the database holds them now, other processes' commits
    // included; the reason when the store can no longer be opened.
    std::string refresh();
    struct Database;
    std::string directory_;
    SimilarityMethod method_ = SimilarityMethod::PdfModified;
    SimilaritySettings settings_;
    std::string programVersion_;
    std::size_t rowLength_ = 0;
    std::vector<StoredStructure> records_;
    std::unique_ptr<Database> database_;
    int rows_ = -1;  // the row file, open for reading
};
