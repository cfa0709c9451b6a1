#pragma once

#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "model/loaded_structure.h"
#include "similarity/similarity_run.h"

// What a file gave `compare`: the structures kept, and the lines to print
// about it (problems, files left out), in the order a single run prints them.
struct FileLoad {
    std::vector<LoadedStructure> kept;  // ids not yet assigned
    std::vector<std::string> lines;
    std::size_t failed = 0;  // entries left out
    std::vector<std::string> logLines;  // what the readers logged, for the run log in file order
};
FileLoad loadFileForCompare(const std::string& file);

// Where `compare` reads and compares: in this process, or split over the
// ranks of an MPI job. Only the leader prints and writes the outputs; the
// others take part silently.
class CompareBackend {
public:
    virtual ~CompareBackend() = default;
    virtual bool leader() const = 0;
    // Every structure of the files in `files` order, ids 0..n-1. Lines about
    // the files go to `err`; `failed` counts the entries left out.
    virtual std::vector<LoadedStructure> load(const std::vector<std::string>& files, std::ostream& err,
                                              std::size_t& failed) = 0;
    virtual SimilarityResult compare(const std::vector<LoadedStructure>& structures, SimilarityMethod method,
                                     const SimilaritySettings& settings, const ComparisonRequest& request,
                                     unsigned threads, SimilarityProgress& progress, std::ostream& err) = 0;
    // The leader's exit status, the same on every rank.
    virtual int agreedStatus(int status) { return status; }
};

// The backend `compare` uses from now on; none (the default) runs in this process.
void setCompareBackend(std::unique_ptr<CompareBackend> backend);
CompareBackend* compareBackend();
