/*
 * Runs the compare command across MPI ranks. Files are loaded round-robin, fingerprints are
 * computed on the rank that loaded their structures, and block pairs of the measure are split by
 * rank; results travel as length-prefixed byte messages built by Writer and read by Reader. Only
 * the main thread calls MPI: long work runs on a worker through watched while StopRelay passes
 * stops between ranks, and every rank meets in StopRelay::agree after each stage. watchStops must
 * precede load, and load must precede compare, which uses local_. Failed MPI calls go through
 * check to abortEveryRank.
 */
#include "cli/mpi_compare.h"

#include "io/run_log.h"
#include "model/structure_memory.h"

#include <mpi.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <iostream>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<char>;

// Messages go in pieces of at most this many bytes: MPI counts are ints.
constexpr std::size_t kPiece = std::size_t(1) << 30;

// Returns only on success. Any other code becomes a message naming the call and MPI's own error
// text, and the whole job stops.
void check(int code, const char* call) {
    if (code == MPI_SUCCESS) return;
    char text[MPI_MAX_ERROR_STRING];
    int length = 0;
    MPI_Error_string(code, text, &length);
    abortEveryRank(std::string("MPI error in ") + call + ": " + std::string(text, static_cast<std::size_t>(length)));
}

int rankOf() {
    int rank = 0;
    check(MPI_Comm_rank(MPI_COMM_WORLD, &rank), "MPI_Comm_rank");
    return rank;
}

int sizeOf() {
    int size = 1;
    check(MPI_Comm_size(MPI_COMM_WORLD, &size), "MPI_Comm_size");
    return size;
}

// ---- stops told between ranks ----

// Data go with tags 0 and 1; a stop with its own tag, so that it can be looked for at any time.
constexpr int kStopTag = 2;

// A rank stopped by a signal tells every other at once, so that none works on
// for nothing; at fixed points all ranks agree whether the run goes on. Only
// the main thread calls MPI: work runs on a worker thread meanwhile.
class StopRelay {
public:
    // heard_ gets one slot per rank. Until this runs, flag_ is null and poll does nothing.
    void watch(std::atomic<bool>& flag) {
        flag_ = &flag;
        heard_.assign(static_cast<std::size_t>(sizeOf()), 0);
    }

    // Takes the stops other ranks told, and tells this rank's own.
    void poll() {
        if (!flag_) return;
        // Drains every stop message that has arrived, not just one, and each one sets this rank's
        // flag so that its own worker ends too.
        for (;;) {
            int arrived = 0;
            MPI_Status status;
            check(MPI_Iprobe(MPI_ANY_SOURCE, kStopTag, MPI_COMM_WORLD, &arrived, &status), "MPI_Iprobe");
            if (!arrived) break;
            receiveStop(status.MPI_SOURCE);
            flag_->store(true);
        }
        // A rank announces only once, and only when its own stop came first. A rank that learned
        // of a stop from another stays silent, so stops are not echoed back and forth.
        if (*flag_ && !announced_ && !heardAny_) {
            announced_ = true;
            const int rank = rankOf();
            for (int r = 0; r < sizeOf(); ++r) {
                if (r == rank) continue;
                sends_.emplace_back();
                // These sends complete later, in agree. token_ is a member so that the send buffer
                // outlives the nonblocking sends.
                check(MPI_Isend(&token_, 1, MPI_INT, r, kStopTag, MPI_COMM_WORLD, &sends_.back()), "MPI_Isend");
            }
        }
    }

    // Every rank calls this at the same point: whether any rank was stopped.
    // Every stop told is taken here, so that none is left unread at the end.
    bool agree();

private:
    // A blocking receive is fine here: it is called only once a stop is known to have been sent.
    // The mark in heard_ keeps agree from receiving from the same rank twice.
    void receiveStop(int from) {
        int token = 0;
        check(MPI_Recv(&token, 1, MPI_INT, from, kStopTag, MPI_COMM_WORLD, MPI_STATUS_IGNORE), "MPI_Recv");
        heard_[static_cast<std::size_t>(from)] = 1;
        heardAny_ = true;
    }

    // flag_ is the stop flag shared with the worker thread. heard_ holds one entry per rank, and
    // sends_ holds this rank's announcements until agree waits for them.
    std::atomic<bool>* flag_ = nullptr;
    bool announced_ = false, heardAny_ = false;
    std::vector<char> heard_;
    std::vector<MPI_Request> sends_;
    int token_ = 1;
};

// One relay per process, used by await and watched as well as by the backend.
StopRelay relay;

// Waits for a transfer while still hearing and telling stops.
void await(MPI_Request& request) {
    // Spins on MPI_Test rather than blocking so that stops keep being heard during long transfers.
    // Polling is limited to about once every 2 ms, and the thread yields between tests.
    auto polled = std::chrono::steady_clock::now();
    for (;;) {
        int done = 0;
        check(MPI_Test(&request, &done, MPI_STATUS_IGNORE), "MPI_Test");
        if (done) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - polled > std::chrono::milliseconds(2)) {
            relay.poll();
            polled = now;
        }
        std::this_thread::yield();
    }
}

// Every rank must call agree at the same points and in the same order, since it makes two
// collective calls. The reduction takes the maximum of each rank's stop flag.
bool StopRelay::agree() {
    poll();
    int mine = flag_ && *flag_ ? 1 : 0, any = 0;
    MPI_Request request;
    check(MPI_Iallreduce(&mine, &any, 1, MPI_INT, MPI_MAX, MPI_COMM_WORLD, &request), "MPI_Iallreduce");
    await(request);
    // A rank may have told its stop while waiting above: who told is gathered,
    // and each stop not yet taken is taken now.
    int told = announced_ ? 1 : 0;
    // Example: with three ranks, where rank 2 announced but rank 0 has not yet probed its message,
    // tellers is {0, 0, 1}, and rank 0 receives that message below.
    std::vector<int> tellers(static_cast<std::size_t>(sizeOf()), 0);
    check(MPI_Allgather(&told, 1, MPI_INT, tellers.data(), 1, MPI_INT, MPI_COMM_WORLD), "MPI_Allgather");
    for (int r = 0; r < sizeOf(); ++r)
        if (tellers[static_cast<std::size_t>(r)] && r != rankOf() && !heard_[static_cast<std::size_t>(r)]) {
            receiveStop(r);
            any = 1;
        }
    // The announcements must complete before sends_ is cleared; their requests refer to token_.
    if (!sends_.empty())
        check(MPI_Waitall(static_cast<int>(sends_.size()), sends_.data(), MPI_STATUSES_IGNORE), "MPI_Waitall");
    sends_.clear();
    // An announcer counts as a stop even when the reduction ran before its flag was set.
    for (int t : tellers) any |= t;
    if (any && flag_) flag_->store(true);
    return any != 0;
}

// Runs `work` on a worker thread while this one relays stops.
void watched(const std::function<void()>& work) {
    // An exception in the worker is kept and rethrown on this thread after join, so it surfaces
    // where MPI may be called. done is atomic because the worker writes it while this thread reads
    // it.
    std::atomic<bool> done{false};
    std::exception_ptr error;
    std::thread worker([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
        done = true;
    });
    while (!done) {
        relay.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    worker.join();
    if (error) std::rethrow_exception(error);
}

// ---- a plain byte format for what the ranks exchange ----

class Writer {
public:
    // Copies an object's bytes as they lie in memory, so both ends must share byte order and type
    // sizes. Strings and float arrays carry a uint64 count first: "ab" takes 8 + 2 = 10 bytes.
    template <typename T>
    void put(const T& value) {
        const char* p = reinterpret_cast<const char*>(&value);
        bytes_.insert(bytes_.end(), p, p + sizeof(T));
    }
    void put(const std::string& text) {
        put<std::uint64_t>(text.size());
        bytes_.insert(bytes_.end(), text.begin(), text.end());
    }
    void putFloats(const float* values, std::size_t count) {
        put<std::uint64_t>(count);
        const char* p = reinterpret_cast<const char*>(values);
        bytes_.insert(bytes_.end(), p, p + count * sizeof(float));
    }
    Bytes take() { return std::move(bytes_); }

private:
    Bytes bytes_;
};

class Reader {
public:
    // Holds a reference, so the byte vector must outlive the reader. Reads must come in the same
    // order and with the same types as the writes.
    explicit Reader(const Bytes& bytes) : bytes_(bytes) {}
    template <typename T>
    T get() {
        T value;
        // Each read first checks that enough bytes remain, so a short or mismatched message stops
        // every rank instead of reading past the end.
        need(sizeof(T));
        std::memcpy(&value, bytes_.data() + at_, sizeof(T));
        at_ += sizeof(T);
        return value;
    }
    std::string getString() {
        const auto size = static_cast<std::size_t>(get<std::uint64_t>());
        need(size);
        std::string text(bytes_.data() + at_, size);
        at_ += size;
        return text;
    }
    std::vector<float> getFloats() {
        const auto count = static_cast<std::size_t>(get<std::uint64_t>());
        need(count * sizeof(float));
        std::vector<float> values(count);
        std::memcpy(values.data(), bytes_.data() + at_, count * sizeof(float));
        at_ += count * sizeof(float);
        return values;
    }
    // Lets a receiver loop over records until the message ends, with no record count sent.
    bool done() const { return at_ >= bytes_.size(); }

private:
    void need(std::size_t count) const {
        if (at_ + count > bytes_.size()) abortEveryRank("a message between ranks ended early");
    }
    const Bytes& bytes_;
    std::size_t at_ = 0;
};

// ---- transfers, in pieces ----

void sendBytes(const Bytes& bytes, int to) {
    // The length goes first, with tag 0, so that the receiver can size its buffer. The bytes
    // follow with tag 1 in pieces of at most kPiece, which fits an int count. For example, 2.5 GiB
    // go as 1, 1 and 0.5 GiB, and an empty message sends only its length.
    const std::uint64_t size = bytes.size();
    MPI_Request request;
    check(MPI_Isend(&size, 1, MPI_UINT64_T, to, 0, MPI_COMM_WORLD, &request), "MPI_Isend");
    await(request);
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
        check(MPI_Isend(bytes.data() + at, static_cast<int>(std::min(kPiece, bytes.size() - at)), MPI_BYTE, to, 1,
                        MPI_COMM_WORLD, &request),
              "MPI_Isend");
        await(request);
    }
}

// Mirrors sendBytes: both sides cut the same length at the same kPiece boundaries, so the pieces
// pair up one to one.
Bytes receiveBytes(int from) {
    std::uint64_t size = 0;
    MPI_Request request;
    check(MPI_Irecv(&size, 1, MPI_UINT64_T, from, 0, MPI_COMM_WORLD, &request), "MPI_Irecv");
    await(request);
    Bytes bytes(static_cast<std::size_t>(size));
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
        check(MPI_Irecv(bytes.data() + at, static_cast<int>(std::min(kPiece, bytes.size() - at)), MPI_BYTE, from, 1,
                        MPI_COMM_WORLD, &request),
              "MPI_Irecv");
        await(request);
    }
    return bytes;
}

// Rank 0 gets every rank's bytes, in rank order (its own first); the others get nothing.
std::vector<Bytes> gatherToLeader(Bytes mine) {
    // Rank 0 receives from rank 1, then rank 2 and so on, in that fixed order.
    std::vector<Bytes> all;
    if (rankOf() != 0) {
        sendBytes(mine, 0);
        return all;
    }
    all.push_back(std::move(mine));
    for (int r = 1; r < sizeOf(); ++r) all.push_back(receiveBytes(r));
    return all;
}

// Rank 0's bytes replace whatever the other ranks held: the size goes first, then every rank
// resizes and takes the same pieces. All ranks must call it together.
void broadcastBytes(Bytes& bytes) {
    std::uint64_t size = bytes.size();
    MPI_Request request;
    check(MPI_Ibcast(&size, 1, MPI_UINT64_T, 0, MPI_COMM_WORLD, &request), "MPI_Ibcast");
    await(request);
    bytes.resize(static_cast<std::size_t>(size));
    for (std::size_t at = 0; at < bytes.size(); at += kPiece) {
        check(MPI_Ibcast(bytes.data() + at, static_cast<int>(std::min(kPiece, bytes.size() - at)), MPI_BYTE, 0,
                         MPI_COMM_WORLD, &request),
              "MPI_Ibcast");
        await(request);
    }
}

// Every rank gets every rank's bytes, in rank order.
std::vector<Bytes> gatherToAll(Bytes mine) {
    // Non-leaders hold no parts after the gather. Resizing gives them one empty slot per rank,
    // which the broadcasts then fill one rank at a time.
    std::vector<Bytes> all = gatherToLeader(std::move(mine));
    all.resize(static_cast<std::size_t>(sizeOf()));
    for (Bytes& part : all) broadcastBytes(part);
    return all;
}

class MpiBackend : public CompareBackend {
public:
    MpiBackend() : rank_(rankOf()), size_(sizeOf()) {
        // Failed calls return here, so that they end the job with a line instead of a hang.
        check(MPI_Comm_set_errhandler(MPI_COMM_WORLD, MPI_ERRORS_RETURN), "MPI_Comm_set_errhandler");
    }

    bool leader() const override { return rank_ == 0; }

    // Splits count items into contiguous ranges that cover them all and differ in size by at most
    // one. For example, 10 items over 3 ranks give [0,3), [3,6) and [6,10).
    void share(std::size_t count, std::size_t& first, std::size_t& end) const override {
        const std::size_t ranks = static_cast<std::size_t>(size_), rank = static_cast<std::size_t>(rank_);
        first = count * rank / ranks;
        end = count * (rank + 1) / ranks;
    }

    // Each list is written as its length followed by (index, distance) pairs. Every rank's lists,
    // its own included, are merged in rank order into one NeighbourLists of k per item, so each
    // rank returns the combined result.
    std::vector<std::vector<Neighbour>> mergeNearest(const std::vector<std::vector<Neighbour>>& mine,
                                                     std::size_t k) override {
        Writer out;
        for (const std::vector<Neighbour>& list : mine) {
            out.put<std::uint64_t>(list.size());
            for (const Neighbour& n : list) {
                out.put<std::uint64_t>(n.index);
                out.put<float>(n.distance);
            }
        }
        NeighbourLists merged(mine.size(), k);
        for (const Bytes& part : gatherToAll(out.take())) {
            Reader reader(part);
            // Read in the order mine was written: one list per item, each with its count first.
            std::vector<std::vector<Neighbour>> theirs(mine.size());
            for (std::vector<Neighbour>& list : theirs)
                for (auto n = reader.get<std::uint64_t>(); n > 0; --n) {
                    const auto index = static_cast<std::size_t>(reader.get<std::uint64_t>());
                    list.push_back({index, reader.get<float>()});
                }
            merged.merge(theirs);
        }
        return merged.lists();
    }

    // load and compare read stop_ without a null check, so this must run first.
    void watchStops(std::atomic<bool>& flag) override {
        stop_ = &flag;
        relay.watch(flag);
    }

    // Rank 0 packs the inputs, the broadcast hands them to every rank, and the others unpack them
    // field by field in the order they were written, replacing their own.
    void shareInputs(RunInputs& inputs) override {
        Writer out;
        if (rank_ == 0) {
            for (const auto* list : {&inputs.files, &inputs.listing, &inputs.notes}) {
                out.put<std::uint64_t>(list->size());
                for (const std::string& text : *list) out.put(text);
            }
            out.put(inputs.ending);
            out.put<std::int32_t>(inputs.endStatus);
            out.putFloats(inputs.reference.data(), inputs.reference.size());
            out.put(inputs.referenceName);
            out.put<std::uint64_t>(inputs.radiation.size());
            for (double v : inputs.radiation) out.put<double>(v);
        }
        Bytes bytes = out.take();
        broadcastBytes(bytes);
        if (rank_ == 0) return;
        Reader in(bytes);
        for (auto* list : {&inputs.files, &inputs.listing, &inputs.notes}) {
            list->clear();
            for (auto k = in.get<std::uint64_t>(); k > 0; --k) list->push_back(in.getString());
        }
        inputs.ending = in.getString();
        inputs.endStatus = in.get<std::int32_t>();
        inputs.reference = in.getFloats();
        inputs.referenceName = in.getString();
        inputs.radiation.clear();
        for (auto k = in.get<std::uint64_t>(); k > 0; --k) inputs.radiation.push_back(in.get<double>());
    }

    std::vector<LoadedStructure> load(const std::vector<std::string>& files, std::ostream& err,
                                      std::size_t& failed) override {
        // Every size_-th file, from this rank's number on; what each file gave goes to every rank.
        Writer mine;
        // Example: with 3 ranks and 7 files, rank 1 reads files 1 and 4. Each file read gives a
        // record of its index, failure count, message lines, log lines and the name and path of
        // each structure kept. The structures themselves stay on the rank that read them.
        std::vector<std::vector<LoadedStructure>> kept(files.size());
        watched([&] {
        // The stop flag is checked between files, so a stop ends this rank's reading after the
        // current file.
        for (std::size_t k = static_cast<std::size_t>(rank_); k < files.size() && !*stop_;
             k += static_cast<std::size_t>(size_)) {
            FileLoad load = loadFileForCompare(files[k]);
            mine.put<std::uint64_t>(k);
            mine.put<std::uint64_t>(load.failed);
            mine.put<std::uint64_t>(load.lines.size());
            for (const std::string& line : load.lines) mine.put(line);
            mine.put<std::uint64_t>(load.logLines.size());
            for (const std::string& line : load.logLines) mine.put(line);
            mine.put<std::uint64_t>(load.kept.size());
            for (const LoadedStructure& s : load.kept) {
                mine.put(s.fileName);
                mine.put(s.filePath);
            }
            kept[k] = std::move(load.kept);
        }
        });
        // Every rank must reach this agree, even one with no file to read. A stop on any rank
        // gives every rank an empty list.
        if (relay.agree()) return {};
        struct Told {
            std::size_t failed = 0;
            std::vector<std::string> lines, logLines;
            std::vector<std::pair<std::string, std::string>> names;
        };
        std::vector<Told> told(files.size());
        // Records arrive grouped by rank rather than by file, so each one is placed by its index
        // k.
        for (const Bytes& part : gatherToAll(mine.take())) {
            Reader reader(part);
            while (!reader.done()) {
                const auto k = static_cast<std::size_t>(reader.get<std::uint64_t>());
                if (k >= told.size()) abortEveryRank("a rank told of a file that is not in the list");
                Told& t = told[k];
                t.failed = static_cast<std::size_t>(reader.get<std::uint64_t>());
                for (auto n = reader.get<std::uint64_t>(); n > 0; --n) t.lines.push_back(reader.getString());
                for (auto n = reader.get<std::uint64_t>(); n > 0; --n) t.logLines.push_back(reader.getString());
                for (auto n = reader.get<std::uint64_t>(); n > 0; --n) {
                    std::string name = reader.getString();
                    t.names.emplace_back(std::move(name), reader.getString());
                }
            }
        }
        // Ids in file order, as a single process gives them; the structures
        // another rank read are names only here.
        std::vector<LoadedStructure> structures;
        ExpansionBudget budget;
        local_.clear();
        // Walking the files in order makes error lines, failure counts and ids come out in file
        // order, whichever rank read each file.
        for (std::size_t k = 0; k < files.size(); ++k) {
            // The run log as a single process writes it: the leader alone, in file order.
            if (rank_ == 0)
                for (const std::string& line : told[k].logLines) appendToLog(line);
            for (const std::string& line : told[k].lines) err << line << "\n";
            failed += told[k].failed;
            // The rule of the reading loop picks the rank that holds this file's structures.
            const bool mineToRead = k % static_cast<std::size_t>(size_) == static_cast<std::size_t>(rank_);
            for (std::size_t b = 0; b < told[k].names.size(); ++b) {
                LoadedStructure s;
                // Only the reading rank moves in the loaded structure. The bounds test keeps a
                // name with no kept structure from indexing past the end.
                if (mineToRead && b < kept[k].size()) s = std::move(kept[k][b]);
                s.fileName = told[k].names[b].first;
                s.filePath = told[k].names[b].second;
                s.setId(static_cast<int>(structures.size()));
                // local_ runs in step with the returned list, one flag per structure, so that
                // compare fingerprints only the structures held on this rank.
                local_.push_back(mineToRead);
                structures.push_back(std::move(s));
                budget.appended(structures);
            }
        }
        return structures;
    }

    // Works in three stages, each closed by agree: fingerprint this rank's structures, share every
    // fingerprint with every rank, then measure this rank's share of the block pairs. After that
    // only rank 0 assembles the result; the other ranks return theirs without a matrix, lists or
    // pairs.
    SimilarityResult compare(const std::vector<LoadedStructure>& structures, SimilarityMethod method,
                             const SimilaritySettings& settings, const ComparisonRequest& request, unsigned threads,
                             SimilarityProgress& progress, OutputBatch& fingerprintFiles,
                             SharedPairFingerprints* sharedPairs, std::ostream&) override {
        const auto started = std::chrono::steady_clock::now();
        SimilarityResult result;
        result.error = validateSettings(method, settings);
        if (!result.error.empty()) return result;
        const std::size_t n = structures.size();

        // This rank's structures, fingerprinted here.
        std::vector<LoadedStructure> mine;
        SimilarityOptions options;
        options.threads = threads;
        options.progress = &progress;
        options.fingerprintFiles = &fingerprintFiles;
        options.sharedPairs = sharedPairs;
        // The index test guards a structures list longer than the one load returned.
        for (std::size_t i = 0; i < n; ++i)
            if (i < local_.size() && local_[i]) {
                mine.push_back(structures[i]);
                options.fileIds.push_back(structures[i].id());
            }
        FingerprintSet part;
        watched([&] { part = computeFingerprints(mine, method, settings, options); });
        if (relay.agree()) {
            result.cancelled = true;
            return result;
        }

        // Every fingerprint to every rank, placed by id.
        std::uint64_t length = part.rows.length, longest = 0;
        // Ranks may produce rows of different lengths, so every row is padded with zeros to the
        // longest length found on any rank, giving one stride for the shared array.
        MPI_Request longestKnown;
        check(MPI_Iallreduce(&length, &longest, 1, MPI_UINT64_T, MPI_MAX, MPI_COMM_WORLD, &longestKnown),
              "MPI_Iallreduce");
        await(longestKnown);
        Writer out;
        // The lines come in structure order: each structure's are the next run of its owner.
        std::size_t next[3] = {0, 0, 0};
        // Row r of part belongs to mine[r]. Each owner vector names the row each line came from,
        // and the lambda takes the run owned by r, moving its cursor in next. For example,
        // problemOwners {0, 0, 2} gives row 0 two lines, row 1 none and row 2 one.
        for (std::size_t r = 0; r < mine.size(); ++r) {
            out.put<std::uint64_t>(static_cast<std::uint64_t>(mine[r].id()));
            std::vector<float> row(static_cast<std::size_t>(longest), 0.0f);
            std::copy(part.rows.row(r), part.rows.row(r) + part.rows.length, row.begin());
            out.putFloats(row.data(), row.size());
            const auto lines = [&](std::size_t& at, const std::vector<std::string>& text,
                                   const std::vector<std::size_t>& owners) {
                std::size_t end = at;
                while (end < owners.size() && owners[end] == r) ++end;
                out.put<std::uint64_t>(end - at);
                for (; at < end; ++at) out.put(text[at]);
            };
            lines(next[0], part.problems, part.problemOwners);
            lines(next[1], part.writeFailures, part.writeFailureOwners);
            lines(next[2], part.logLines, part.logLineOwners);
        }
        FingerprintSet set;
        set.form = part.form;
        set.rows.count = n;
        set.rows.length = static_cast<std::size_t>(longest);
        set.rows.values.assign(n * set.rows.length, 0.0f);
        std::vector<std::vector<std::string>> problems(n), failures(n), logLines(n);
        // Each record is placed by its structure id, so the order in which ranks sent them does
        // not matter.
        for (const Bytes& bytes : gatherToAll(out.take())) {
            Reader reader(bytes);
            while (!reader.done()) {
                const auto id = static_cast<std::size_t>(reader.get<std::uint64_t>());
                if (id >= n) abortEveryRank("a rank sent a fingerprint of no listed structure");
                const std::vector<float> row = reader.getFloats();
                std::copy(row.begin(), row.end(), set.rows.values.begin() + static_cast<std::ptrdiff_t>(id * set.rows.length));
                for (auto* list : {&problems[id], &failures[id], &logLines[id]})
                    for (auto k = reader.get<std::uint64_t>(); k > 0; --k) list->push_back(reader.getString());
            }
        }
        // Lines are joined in id order, so problems and log lines come out structure by structure.
        for (std::size_t i = 0; i < n; ++i) {
            set.problems.insert(set.problems.end(), problems[i].begin(), problems[i].end());
            set.writeFailures.insert(set.writeFailures.end(), failures[i].begin(), failures[i].end());
            set.logLines.insert(set.logLines.end(), logLines[i].begin(), logLines[i].end());
        }

        // This rank's share of the block pairs; what they give goes to rank 0.
        NeighbourLists neighbours(n, request.matrix ? 0 : request.neighbours);
        // When a matrix is requested, the neighbour lists above are built with size 0, since the
        // full matrix is returned instead.
        PairsBelow pairs(n, request.duplicateBelow);
        Writer blocks;
        const bool pairsWanted = request.matrix || request.neighbours > 0 || request.duplicates;
        watched([&] {
        // gramMeasures gets this rank's index and the rank count so that it measures only this
        // rank's share of the block pairs. It also gets a check of the stop flag so that a stop
        // cuts the work short. With nothing requested it is skipped, but every rank still reaches
        // the agree below.
        if (pairsWanted)
        gramMeasures(
            set.rows, set.form, threads,
            [&](const MeasureBlock& block) {
                // With a matrix requested, raw blocks are kept for rank 0. Otherwise each block
                // only updates this rank's neighbour lists and pairs.
                if (request.matrix) {
                    // Called from several threads: the buffer is this rank's alone, so guard it.
                    const std::lock_guard<std::mutex> lock(blockMutex_);
                    blocks.put<std::uint64_t>(block.rowBegin);
                    blocks.put<std::uint64_t>(block.rowEnd);
                    blocks.put<std::uint64_t>(block.columnBegin);
                    blocks.put<std::uint64_t>(block.columnEnd);
                    blocks.putFloats(block.values, (block.rowEnd - block.rowBegin) * (block.columnEnd - block.columnBegin));
                } else {
                    if (request.neighbours > 0) neighbours.add(block);
                    if (request.duplicates) pairs.add(block);
                }
            },
            [&] { return stop_->load(); }, BlockShare{static_cast<std::size_t>(rank_), static_cast<std::size_t>(size_)});
        });
        if (relay.agree()) {
            result.cancelled = true;
            return result;
        }
        // Without a matrix, one neighbour list per structure is written (count, then index and
        // distance), followed by the pair count and the pairs.
        if (!request.matrix) {
            for (const auto& list : neighbours.lists()) {
                blocks.put<std::uint64_t>(list.size());
                for (const Neighbour& nb : list) {
                    blocks.put<std::uint64_t>(nb.index);
                    blocks.put<float>(nb.distance);
                }
            }
            blocks.put<std::uint64_t>(pairs.pairs().size());
            for (const auto& [a, b] : pairs.pairs()) {
                blocks.put<std::uint64_t>(a);
                blocks.put<std::uint64_t>(b);
            }
        }
        // Only rank 0 receives here. The other ranks return after sending.
        const std::vector<Bytes> gathered = gatherToLeader(blocks.take());
        if (rank_ != 0) return result;  // the leader prints and writes

        if (request.matrix) result.matrix.assign(n, std::vector<float>(n, 0.0f));
        for (std::size_t from = 0; from < gathered.size(); ++from) {
            Reader reader(gathered[from]);
            // Only entries with j >= i are read, and each is copied to both halves. Example: a
            // block of rows [0,2) and columns [1,3) fills (0,1), (0,2), (1,1) and (1,2) and their
            // mirrors.
            if (request.matrix) {
                while (!reader.done()) {
                    MeasureBlock block{};
                    block.rowBegin = static_cast<std::size_t>(reader.get<std::uint64_t>());
                    block.rowEnd = static_cast<std::size_t>(reader.get<std::uint64_t>());
                    block.columnBegin = static_cast<std::size_t>(reader.get<std::uint64_t>());
                    block.columnEnd = static_cast<std::size_t>(reader.get<std::uint64_t>());
                    const std::vector<float> values = reader.getFloats();
                    if (block.rowEnd > n || block.columnEnd > n) abortEveryRank("a rank sent a block outside the matrix");
                    block.values = values.data();
                    for (std::size_t i = block.rowBegin; i < block.rowEnd; ++i)
                        for (std::size_t j = std::max(i, block.columnBegin); j < block.columnEnd; ++j)
                            result.matrix[i][j] = result.matrix[j][i] = block.at(i, j);
                }
                continue;
            }
            if (from == 0) continue;  // the leader's own lists and pairs are in place already
            std::vector<std::vector<Neighbour>> lists(n);
            for (auto& list : lists)
                for (auto k = reader.get<std::uint64_t>(); k > 0; --k) {
                    const auto index = static_cast<std::size_t>(reader.get<std::uint64_t>());
                    list.push_back({index, reader.get<float>()});
                }
            // Other ranks' lists merge into the leader's own, and their pairs are added to its
            // PairsBelow.
            neighbours.merge(lists);
            std::vector<std::pair<std::size_t, std::size_t>> found;
            for (auto k = reader.get<std::uint64_t>(); k > 0; --k) {
                const auto a = static_cast<std::size_t>(reader.get<std::uint64_t>());
                found.emplace_back(a, static_cast<std::size_t>(reader.get<std::uint64_t>()));
            }
            pairs.addPairs(found);
        }
        // Every rank holds every fingerprint: the leader measures them against the reference alone.
        if (!request.reference.empty()) result.toReference = distancesToReference(set, request.reference);
        completeComparison(set, method, request, neighbours, pairs, started, result);
        return result;
    }

    // Commits only if no rank was stopped and every rank reports its part whole: MPI_MIN over 1s
    // and 0s is 1 only when all are 1. For example, two ranks whole and one not give 0, so every
    // rank declines.
    bool agreeToCommit(bool whole) override {
        const bool stopped = relay.agree();
        int mine = whole ? 1 : 0, every = 0;
        check(MPI_Allreduce(&mine, &every, 1, MPI_INT, MPI_MIN, MPI_COMM_WORLD), "MPI_Allreduce");
        return !stopped && every == 1;
    }

    // Rank 0's status overwrites the others', so every rank ends with the same exit status.
    int agreedStatus(int status) override {
        check(MPI_Bcast(&status, 1, MPI_INT, 0, MPI_COMM_WORLD), "MPI_Bcast");
        return status;
    }

private:
    int rank_, size_;
    std::atomic<bool>* stop_ = nullptr;
    std::vector<bool> local_;
    std::mutex blockMutex_;
};

}  // namespace

std::unique_ptr<CompareBackend> makeMpiBackend() { return std::make_unique<MpiBackend>(); }

// Any one of these launcher environment variables being set counts as running under MPI. main then
// initialises MPI and installs this backend.
bool launchedByMpi() {
    for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMI_SIZE", "PMIX_RANK", "SLURM_STEP_NUM_TASKS"})
        if (std::getenv(name)) return true;
    return false;
}

void abortEveryRank(const std::string& why) {
    int rank = -1;
    // Not passed through check, since check calls back here on failure. std::abort ends the
    // process should MPI_Abort return.
    MPI_Comm_rank(MPI_COMM_WORLD, &rank);
    std::cerr << "tessara-cli (rank " << rank << "): " << why << "; stopping every rank\n" << std::flush;
    MPI_Abort(MPI_COMM_WORLD, 1);
    std::abort();
}
