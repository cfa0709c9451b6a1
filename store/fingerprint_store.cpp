/*
 * Keeps fingerprints on disk as a directory with an SQLite database of per-structure records and
 * settings, beside a flat file of float rows behind a 64-byte header. Row i of the file belongs to
 * record i; records are only appended and removal sets a flag, so indices stay fixed. create
 * writes the file header, then the database; open checks that both agree and loads the records;
 * add, under an exclusive file lock, writes and syncs new rows before committing their records in
 * one transaction. nearest maps the file and keeps the k closest live rows per query.
 */
#include "store/fingerprint_store.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <mutex>
#include <set>
#include <unordered_map>

#include "model/cell_formula.h"
#include "similarity/similarity_run.h"
#include "store/store_settings.h"
#include "store/structure_hash.h"

namespace {

// The first bytes of every fingerprint file; open refuses a file whose first 8 bytes differ.
constexpr char magic[8] = {'T', 'S', 'R', 'F', 'P', 'R', 'W', 'S'};
// Rows start at this offset: row i begins at 64 + i·rowLength·sizeof(float) bytes.
constexpr std::size_t headerBytes = 64;

// The header of the fingerprint file: what its rows are, so that a file and
// a database from two different stores are never read together.
struct Header {
    char magic[8];
    // Store format that wrote the file; open refuses one above formatVersion.
    std::uint32_t format;
    std::uint32_t reserved;
    // Floats per row; open requires it to equal the database's row_length and the length the
    // settings give.
    std::uint64_t rowLength;
    std::uint64_t settingsHash;  // of the settings line the database holds
    // Zero-filled to the full 64 bytes, since create value-initialises the header.
    char padding[headerBytes - 32];
};
static_assert(sizeof(Header) == headerBytes, "the header is 64 bytes");

// Each byte is xored into the state, which is then multiplied by a fixed constant, wrapping modulo
// 2^64; equal lines always give equal hashes.
std::uint64_t lineHash(const std::string& text) {
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (unsigned char c : text) h = (h ^ c) * 0x100000001b3ULL;
    return h;
}

std::string databasePath(const std::string& directory) { return directory + "/store.sqlite"; }
std::string rowsPath(const std::string& directory) { return directory + "/fingerprints.f32"; }

// Must run right after the failing call, before anything else can change errno.
std::string systemError(const std::string& what) { return what + ": " + std::strerror(errno); }

// pwrite may write less than asked, so it loops, advancing pointer and offset; a zero or failed
// write ends with false.
bool writeAll(int fd, const void* data, std::size_t size, off_t offset) {
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = pwrite(fd, bytes, size, offset);
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

}  // namespace

// Owns the connection and closes it in its destructor, so every early return in create and open
// releases it.
struct FingerprintStore::Database {
    sqlite3* db = nullptr;
    ~Database() {
        if (db) sqlite3_close(db);
    }
    // With no handle there is no SQLite message to read.
    std::string error() const { return db ? sqlite3_errmsg(db) : "cannot open"; }
    // Result rows are not read; failure shows only as false, with its text in error().
    bool run(const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    // The meta value of `key`, or false when absent.
    bool meta(const char* key, std::string& value) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT value FROM meta WHERE key = ?", -1, &statement, nullptr) != SQLITE_OK)
            return false;
        // SQLITE_STATIC suffices because `key` outlives the step that reads it.
        sqlite3_bind_text(statement, 1, key, -1, SQLITE_STATIC);
        const bool found = sqlite3_step(statement) == SQLITE_ROW;
        // The text is copied into `value` before finalize frees it.
        if (found) value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
        return found;
    }
    bool setMeta(const char* key, const std::string& value) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO meta (key, value) VALUES (?, ?)", -1, &statement,
                               nullptr) != SQLITE_OK)
            return false;
        sqlite3_bind_text(statement, 1, key, -1, SQLITE_STATIC);
        // SQLITE_TRANSIENT makes SQLite copy the value before the call returns.
        sqlite3_bind_text(statement, 2, value.c_str(), -1, SQLITE_TRANSIENT);
        const bool done = sqlite3_step(statement) == SQLITE_DONE;
        sqlite3_finalize(statement);
        return done;
    }
};

// Returns an empty string on success, otherwise the reason. A directory that already holds either
// file is refused, so an existing store is never overwritten.
std::string FingerprintStore::create(const std::string& directory, SimilarityMethod method,
                                     const SimilaritySettings& settings) {
    const std::string refused = validateSettings(method, settings);
    if (!refused.empty()) return "settings refused: " + refused;
    std::error_code error;
    std::filesystem::create_directories(directory, error);
    if (error) return directory + ": cannot be made: " + error.message();
    if (std::filesystem::exists(databasePath(directory)) || std::filesystem::exists(rowsPath(directory)))
        return directory + ": holds a store already";
    const std::string line = settingsRecord(method, settings);
    // Value-initialised, so reserved and padding go to disk as zeros.
    Header header{};
    std::memcpy(header.magic, magic, sizeof magic);
    header.format = formatVersion;
    header.rowLength = fingerprintRowLength(method, settings);
    header.settingsHash = lineHash(line);
    // The rows' file first: a database without it is no store.
    const int fd = ::open(rowsPath(directory).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    // O_EXCL makes the open fail when the file appeared after the existence check.
    if (fd < 0) return systemError(rowsPath(directory));
    // fsync puts the header on disk before the database naming its settings is made.
    const bool written = writeAll(fd, &header, sizeof header, 0) && fsync(fd) == 0;
    ::close(fd);
    if (!written) return systemError(rowsPath(directory));
    Database d;
    if (sqlite3_open_v2(databasePath(directory).c_str(), &d.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK)
        return databasePath(directory) + ": " + d.error();
    // Tables and meta rows are committed in one transaction, so they become visible together.
    const bool made = d.run("BEGIN") &&
                      d.run("CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL)") &&
                      d.run("CREATE TABLE structures (row INTEGER PRIMARY KEY, name TEXT NOT NULL, hash TEXT NOT NULL, "
                            "formula TEXT NOT NULL, space_group TEXT NOT NULL, atoms INTEGER NOT NULL, "
                            "removed INTEGER NOT NULL DEFAULT 0)") &&
                      d.run("CREATE INDEX structures_by_hash ON structures (hash)") &&
                      d.setMeta("format_version", std::to_string(formatVersion)) &&
                      d.setMeta("program_version", TESSARA_VERSION) && d.setMeta("settings", line) &&
                      d.setMeta("row_length", std::to_string(header.rowLength)) && d.setMeta("rows", "0") &&
                      d.run("COMMIT");
    if (!made) return databasePath(directory) + ": " + d.error();
    return std::string();
}

// Returns null and fills `problem` on any refusal; otherwise a store whose database and rows file
// have been checked against each other.
std::unique_ptr<FingerprintStore> FingerprintStore::open(const std::string& directory, std::string& problem) {
    const auto refuse = [&](const std::string& why) {
        problem = directory + ": " + why;
        return std::unique_ptr<FingerprintStore>();
    };
    if (!std::filesystem::exists(databasePath(directory))) return refuse("no store here (no store.sqlite)");
    std::unique_ptr<FingerprintStore> store(new FingerprintStore);
    store->directory_ = directory;
    store->database_ = std::make_unique<Database>();
    Database& d = *store->database_;
    if (sqlite3_open_v2(databasePath(directory).c_str(), &d.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return refuse("store.sqlite cannot be opened: " + d.error());
    // Waits up to 10 s for a lock another connection holds instead of failing at once.
    sqlite3_busy_timeout(d.db, 10000);
    std::string format, line, length, rows;
    if (!d.meta("format_version", format)) return refuse("store.sqlite is not a store's database (" + d.error() + ")");
    // Older or equal formats are read; only a newer one is refused.
    if (std::atoi(format.c_str()) > formatVersion)
        return refuse("made by a newer store format (" + format + ") than this program reads (" +
                      std::to_string(formatVersion) + "); use a newer Tessara");
    if (!d.meta("settings", line) || !d.meta("row_length", length) || !d.meta("rows", rows))
        return refuse("store.sqlite lacks its settings, row length or row count");
    // Optional: a missing row leaves programVersion_ as it was.
    d.meta("program_version", store->programVersion_);
    std::string why;
    if (!parseSettingsRecord(line, store->method_, store->settings_, why)) return refuse("the settings row is damaged: " + why);
    store->rowLength_ = static_cast<std::size_t>(std::strtoull(length.c_str(), nullptr, 10));

    // The rows' file must be this database's: its header names the same settings.
    Header header{};
    const int fd = ::open(rowsPath(directory).c_str(), O_RDONLY);
    if (fd < 0) return refuse("fingerprints.f32 cannot be opened: " + std::string(std::strerror(errno)));
    struct stat status {};
    // A short read or a failed stat both count as a damaged header.
    const bool read = pread(fd, &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header) && fstat(fd, &status) == 0;
    ::close(fd);
    if (!read || std::memcmp(header.magic, magic, sizeof magic) != 0)
        return refuse("fingerprints.f32 is not a fingerprint file (its header is missing or damaged)");
    if (header.format > static_cast<std::uint32_t>(formatVersion))
        return refuse("fingerprints.f32 is of a newer store format (" + std::to_string(header.format) + ")");
    // The header must carry the hash of this database's settings line, tying the two files to one
    // store.
    if (header.settingsHash != lineHash(line))
        return refuse("the settings row does not match the fingerprint file's: the settings were changed");
    // Header, database and the length the parsed settings give must all agree.
    if (header.rowLength != store->rowLength_ || store->rowLength_ != fingerprintRowLength(store->method_, store->settings_))
        return refuse("the row length (" + length + ") is not what the settings and the fingerprint file give");

    // Records 0..n-1, as many as the row count says and the file holds.
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(d.db, "SELECT row, name, hash, formula, space_group, atoms, removed FROM structures ORDER BY row", -1,
                           &statement, nullptr) != SQLITE_OK)
        return refuse("store.sqlite has no structure table (" + d.error() + ")");
    while (sqlite3_step(statement) == SQLITE_ROW) {
        // Records must be numbered 0, 1, 2, … without gaps, since a record's number is its row in
        // the file; e.g. rows 0, 1, 3 are refused at 3.
        if (sqlite3_column_int64(statement, 0) != static_cast<sqlite3_int64>(store->records_.size())) {
            sqlite3_finalize(statement);
            return refuse("the structure records skip row " + std::to_string(store->records_.size()));
        }
        // Columns 1–4 are NOT NULL in the schema create makes.
        const auto text = [&](int column) { return std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, column))); };
        store->records_.push_back(
            {text(1), text(2), text(3), text(4), sqlite3_column_int(statement, 5), sqlite3_column_int(statement, 6) != 0});
    }
    sqlite3_finalize(statement);
    const std::size_t n = store->records_.size();
    // Compared as text: the rows meta must be exactly the decimal count, e.g. "3" for three
    // records.
    if (std::to_string(n) != rows)
        return refuse("the row count (" + rows + ") disagrees with the " + std::to_string(n) + " structure records");
    // E.g. 3 rows of 1000 floats need 64 + 3·1000·4 = 12064 bytes.
    const std::uint64_t needed = headerBytes + std::uint64_t(n) * store->rowLength_ * sizeof(float);
    // A longer file is accepted: bytes past the counted rows are a tail that add truncates.
    if (std::uint64_t(status.st_size) < needed)
        return refuse("fingerprints.f32 holds " +
                      std::to_string((std::uint64_t(status.st_size) - std::min<std::uint64_t>(status.st_size, headerBytes)) /
                                     std::max<std::uint64_t>(1, store->rowLength_ * sizeof(float))) +
                      " rows where the records say " + std::to_string(n) + ": it was cut short");
    // This descriptor serves row(); nearest opens the file on its own.
    store->rows_ = ::open(rowsPath(directory).c_str(), O_RDONLY);
    return store;
}

FingerprintStore::~FingerprintStore() {
    if (rows_ >= 0) ::close(rows_);
}

// Reopens from disk and takes only the records; method, settings and row length stay as they are.
// Returns the open problem, empty when none.
std::string FingerprintStore::refresh() {
    std::string problem;
    std::unique_ptr<FingerprintStore> now = open(directory_, problem);
    if (now) records_ = std::move(now->records_);
    return problem;
}

// Counts live records; records_.size() includes removed ones.
std::size_t FingerprintStore::size() const {
    return static_cast<std::size_t>(
        std::count_if(records_.begin(), records_.end(), [](const StoredStructure& r) { return !r.removed; }));
}

// i is a record index, removed records included; any failed read gives a row of zeros.
std::vector<float> FingerprintStore::row(std::size_t i) const {
    std::vector<float> samples(rowLength_, 0.0f);
    const off_t offset = static_cast<off_t>(headerBytes + i * rowLength_ * sizeof(float));
    if (rows_ < 0 || pread(rows_, samples.data(), rowLength_ * sizeof(float), offset) !=
                         static_cast<ssize_t>(rowLength_ * sizeof(float)))
        samples.assign(rowLength_, 0.0f);
    return samples;
}

// Skips structures whose hash is stored or repeated in the batch, fingerprints the rest, reports
// near duplicates among earlier records, then appends.
FingerprintStore::Added FingerprintStore::add(const std::vector<LoadedStructure>& structures, unsigned threads,
                                              float duplicateBelow) {
    Added result;
    // One add at a time: the lock lives as long as this call.
    const int lock = ::open((directory_ + "/add.lock").c_str(), O_RDWR | O_CREAT, 0644);
    if (lock < 0) {
        result.problem = systemError(directory_ + "/add.lock");
        return result;
    }
    // Closing the descriptor on every return also releases the flock.
    struct Unlock {
        int fd;
        ~Unlock() { ::close(fd); }
    } unlock{lock};
    // LOCK_NB refuses a second add at once instead of waiting.
    if (flock(lock, LOCK_EX | LOCK_NB) != 0) {
        result.problem = directory_ + ": another add to this store is running; nothing was added";
        return result;
    }
    // Reloads the records so rows another process committed count before `first` is fixed.
    result.problem = refresh();
    if (!result.problem.empty()) return result;
    const std::size_t first = records_.size();

    // Hash to name of live records; removed ones are left out, so a removed structure can be
    // stored again.
    std::unordered_map<std::string, std::string> known;
    for (const StoredStructure& r : records_)
        if (!r.removed) known.emplace(r.hash, r.name);
    std::vector<LoadedStructure> fresh;
    std::vector<std::size_t> freshPlace;  // in `structures`
    std::vector<StoredStructure> freshRecords;
    for (const LoadedStructure& s : structures) {
        const std::string name = s.filePath.empty() ? s.fileName : s.filePath;
        const std::string hash = structureHash(s);
        // The batch's hashes enter `known` too, so a second copy within one call is also skipped.
        const auto [at, added] = known.emplace(hash, name);
        if (!added) {
            result.lines.push_back(name + ": stored already as " + at->second + " (skipped)");
            continue;
        }
        // getCellAtoms is called on a copy; the record keeps the cell's formula and atom count.
        LoadedStructure copy = s;
        const std::vector<AtomSite>& cell = copy.getCellAtoms();
        freshRecords.push_back({name, hash, cellFormula(cell).formula, s.spaceGroupName(), static_cast<int>(cell.size())});
        // Position of `s` within `structures`, so near duplicates are reported in the caller's
        // numbering.
        freshPlace.push_back(static_cast<std::size_t>(&s - structures.data()));
        fresh.push_back(s);
    }
    SimilarityOptions options;
    options.threads = threads;
    SimilaritySettings settings = settings_;
    settings.writeFingerPrints = false;
    const FingerprintSet set = computeFingerprints(fresh, method_, settings, options);
    // A structure that could not be described is not stored.
    std::vector<char> described(fresh.size(), 1);
    for (std::size_t k = 0; k < set.problems.size(); ++k) {
        // problemOwners[k] indexes `fresh`; that structure then gets neither row nor record.
        described[set.problemOwners[k]] = 0;
        result.lines.push_back(set.problems[k] + " (not stored)");
    }

    // Near ones among those stored before, measured as queries are.
    if (duplicateBelow > 0 && first > 0) {
        // records_ has not grown yet, so only structures stored before this add are candidates; k
        // = 1.
        const std::vector<std::vector<Neighbour>> closest = nearest(set.rows, 1, threads);
        for (std::size_t i = 0; i < fresh.size(); ++i)
            if (described[i] && !closest[i].empty() && closest[i][0].distance < duplicateBelow)
                result.near.push_back({freshPlace[i], closest[i][0].index, closest[i][0].distance});
    }

    // The rows first, flushed to the disk, any uncommitted tail cut away.
    const int fd = ::open(rowsPath(directory_).c_str(), O_RDWR);
    if (fd < 0) {
        result.problem = systemError(rowsPath(directory_));
        return result;
    }
    // Offset just past the last committed row, e.g. 64 + 3·1000·4 = 12064 for three rows of 1000
    // floats.
    off_t end = static_cast<off_t>(headerBytes + first * rowLength_ * sizeof(float));
    std::vector<StoredStructure> committed;
    // Cutting the file there drops rows an earlier add wrote but never committed.
    bool ok = ftruncate(fd, end) == 0;
    for (std::size_t i = 0; ok && i < fresh.size(); ++i) {
        // Undescribed structures get no row, so written rows and `committed` stay in step.
        if (!described[i]) continue;
        ok = writeAll(fd, set.rows.row(i), rowLength_ * sizeof(float), end);
        end += static_cast<off_t>(rowLength_ * sizeof(float));
        committed.push_back(freshRecords[i]);
    }
    // Rows reach the disk before any record names them; a failure after this leaves only a tail
    // that the next add cuts away.
    ok = ok && fsync(fd) == 0;
    ::close(fd);
    if (!ok) {
        result.problem = systemError(rowsPath(directory_)) + "; nothing was added";
        return result;
    }
    // Then the records, in one transaction: visible all together or not at all.
    Database& d = *database_;
    sqlite3_stmt* insert = nullptr;
    // IMMEDIATE takes the database's write lock before the first insert.
    ok = d.run("BEGIN IMMEDIATE") &&
         sqlite3_prepare_v2(d.db, "INSERT INTO structures (row, name, hash, formula, space_group, atoms) VALUES (?, ?, ?, ?, ?, ?)",
                            -1, &insert, nullptr) == SQLITE_OK;
    for (std::size_t i = 0; ok && i < committed.size(); ++i) {
        const StoredStructure& r = committed[i];
        sqlite3_reset(insert);
        // Numbers continue from `first`, matching the offsets the rows were written at.
        sqlite3_bind_int64(insert, 1, static_cast<sqlite3_int64>(first + i));
        sqlite3_bind_text(insert, 2, r.name.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 3, r.hash.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 4, r.formula.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(insert, 5, r.spaceGroup.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 6, r.atoms);
        ok = sqlite3_step(insert) == SQLITE_DONE;
    }
    if (insert) sqlite3_finalize(insert);
    // The row count changes in the same transaction as the records, keeping open's count check
    // true.
    ok = ok && d.setMeta("rows", std::to_string(first + committed.size())) && d.run("COMMIT");
    if (!ok) {
        result.problem = databasePath(directory_) + ": " + d.error() + "; nothing was added";
        // The rows written past the old end stay uncounted and are cut by the next add.
        d.run("ROLLBACK");
        return result;
    }
    // Memory follows the database only after the commit succeeded.
    records_.insert(records_.end(), committed.begin(), committed.end());
    result.added = committed.size();
    return result;
}

// For each query, up to k live rows in [first, end) by rising distance, ties by lower index; k =
// 0, an empty range or a query length unlike the row length give empty lists.
std::vector<std::vector<Neighbour>> FingerprintStore::nearest(const FingerprintRows& queries, std::size_t k,
                                                              unsigned threads, std::size_t first,
                                                              std::size_t end) const {
    std::vector<std::vector<Neighbour>> lists(queries.count);
    const std::size_t n = records_.size();
    end = std::min(end, n);
    if (k == 0 || first >= end || queries.count == 0 || queries.length != rowLength_) return lists;
    // Mapped, not read: the pages are the file's, shared and given back by the system.
    const int fd = ::open(rowsPath(directory_).c_str(), O_RDONLY);
    if (fd < 0) return lists;
    // Covers the header and every row the records name; rows past them are not mapped.
    const std::size_t bytes = headerBytes + n * rowLength_ * sizeof(float);
    void* mapped = mmap(nullptr, bytes, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED) return lists;
    const float* rows = reinterpret_cast<const float*>(static_cast<const char*>(mapped) + headerBytes);
    // Ties break on index, so equal distances end in one order whatever order blocks arrive in.
    const auto nearer = [](const Neighbour& a, const Neighbour& b) {
        return a.distance < b.distance || (a.distance == b.distance && a.index < b.index);
    };
    // The callback takes this mutex, so updates to `lists` never interleave.
    std::mutex mutex;
    crossMeasures(queries, rows + first * rowLength_, end - first, measureForm(method_), threads, [&](const MeasureBlock& block) {
        const std::lock_guard<std::mutex> lock(mutex);
        for (std::size_t i = block.rowBegin; i < block.rowEnd; ++i) {
            std::vector<Neighbour>& list = lists[i];
            for (std::size_t j = block.columnBegin; j < block.columnEnd; ++j) {
                // Block columns count from `first`, so the record index is first + j.
                const Neighbour candidate{first + j, block.at(i, j)};
                // Removed rows and NaN distances never enter; once the list holds k, a candidate
                // must be nearer than its last entry.
                if (records_[first + j].removed || std::isnan(candidate.distance) || (list.size() == k && !nearer(candidate, list.back()))) continue;
                // Sorted insertion, then trimming, keeps the k best; with k = 1 only the single
                // nearest stays.
                list.insert(std::upper_bound(list.begin(), list.end(), candidate, nearer), candidate);
                if (list.size() > k) list.pop_back();
            }
        }
    });
    munmap(mapped, bytes);
    return lists;
}

// Marks records removed by name; their rows stay in the file, so other indices keep their meaning.
// Names with no live record go to `unknown`.
FingerprintStore::Removed FingerprintStore::remove(const std::vector<std::string>& names) {
    Removed result;
    result.problem = refresh();
    if (!result.problem.empty()) return result;
    std::vector<std::size_t> rows;
    for (const std::string& name : names) {
        bool found = false;
        for (std::size_t i = 0; i < records_.size(); ++i)
            if (!records_[i].removed && records_[i].name == name) {
                rows.push_back(i);
                found = true;
            }
        if (!found) result.unknown.push_back(name);
    }
    Database& d = *database_;
    bool ok = d.run("BEGIN IMMEDIATE");
    for (std::size_t row : rows)
        ok = ok && d.run(("UPDATE structures SET removed = 1 WHERE row = " + std::to_string(row)).c_str());
    ok = ok && d.run("COMMIT");
    if (!ok) {
        result.problem = databasePath(directory_) + ": " + d.error() + "; nothing was removed";
        d.run("ROLLBACK");
        return result;
    }
    // Memory follows only after the commit.
    for (std::size_t row : rows) records_[row].removed = true;
    result.removed = rows.size();
    return result;
}

// Indices of live records, in ascending order.
std::vector<std::size_t> FingerprintStore::liveRows() const {
    std::vector<std::size_t> live;
    for (std::size_t i = 0; i < records_.size(); ++i)
        if (!records_[i].removed) live.push_back(i);
    return live;
}
