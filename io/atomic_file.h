#pragma once

#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "io/byte_sink.h"

// Writes `bytes` to `path` whole or not at all: into a temporary file beside
// it, then renamed over it. An interrupted run leaves no half-written file,
// and two runs writing one name leave one run's file, whole. A device, FIFO
// or socket (/dev/null, /dev/stdout, a pipe) is written into instead, once
// the whole output is made, and never replaced.
// Returns "" when written; otherwise one line naming the file and the
// system's reason ("out.csv: cannot be written: No space left on device"),
// and no file is left behind.
std::string writeFileAtomically(const std::string& path, const std::string& bytes);

// The outputs of one run, all or none: each is written whole to a temporary
// beside its name as it is added, and only `commit` renames them all into
// place, once every one was written. Whatever is not committed (a failure, a
// stop) is removed, also when the batch is destroyed.
class OutputBatch {
public:
    OutputBatch() = default;
    OutputBatch(const OutputBatch&) = delete;
    OutputBatch& operator=(const OutputBatch&) = delete;
    ~OutputBatch() { discard(); }

    // "" when written to its temporary; otherwise the reason line, as writeFileAtomically gives it.
    // Safe to call from several threads at once.
    std::string add(const std::string& path, const std::string& bytes);
    // The same for an output written piece by piece, never held whole.
    std::string add(const std::string& path, const ByteProducer& produce);
    // Whether every output added so far was written to its temporary.
    bool whole() const;
    // Renames every temporary into place, or, when an output could not be
    // written, none (a line names them); the reason lines of any that failed.
    std::vector<std::string> commit();
    void discard();

private:
    std::vector<std::pair<std::string, std::string>> staged_;  // temporary, final path
    bool failed_ = false;
    mutable std::mutex mutex_;
};
