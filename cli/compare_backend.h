#pragma once

#include <atomic>
#include <iosfwd>
#include <memory>
#include <string>
#include <vector>

#include "io/atomic_file.h"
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

// What `compare` reads, as the leader resolved it: the files in order, lines
// about paths that gave none, lines to print first, or the line and status
// that end the run before anything is read.
struct RunInputs {
    std::vector<std::string> files, listing, notes;
    std::string ending;
    int endStatus = 0;
    // With --pattern: the measurement as a compared row, its name, and the
    // radiation it sets (wavelength, K-alpha2 ratio and wavelength, 2θ zero).
    std::vector<float> reference;
    std::string referenceName;
    std::vector<double> radiation;
};

// Where `compare` reads and compares: in this process, or split over the
// ranks of an MPI job. Only the leader prints and writes the outputs; the
// others take part silently and write only their share of fingerprint files.
class CompareBackend {
public:
    virtual ~CompareBackend() = default;
    virtual bool leader() const = 0;
    // The run's stop flag, set by a signal here; a stop on any rank sets it on every rank.
    virtual void watchStops(std::atomic<bool>& flag) = 0;
    // The leader's inputs, given to every rank.
    virtual void shareInputs(RunInputs& inputs) = 0;
    // Every structure of the files in `files` order, ids 0..n-1. Lines about
    // the files go to `err`; `failed` counts the entries left out.
    virtual std::vector<LoadedStructure> load(const std::vector<std::string>& files, std::ostream& err,
                                              std::size_t& failed) = 0;
    virtual SimilarityResult compare(const std::vector<LoadedStructure>& structures, SimilarityMethod method,
                                     const SimilaritySettings& settings, const ComparisonRequest& request,
                                     unsigned threads, SimilarityProgress& progress, OutputBatch& fingerprintFiles,
                                     SharedPairFingerprints* sharedPairs, std::ostream& err) = 0;
    // Every rank says whether its outputs were staged whole; true when every
    // one was and no rank was stopped, so that each commits what it staged.
    virtual bool agreeToCommit(bool whole) = 0;
    // The leader's exit status, the same on every rank.
    virtual int agreedStatus(int status) = 0;
    // This process's share [first, end) of `count` things split over the ranks.
    virtual void share(std::size_t count, std::size_t& first, std::size_t& end) const = 0;
    // Every rank's nearest lists merged into the k nearest of each row, on every rank.
    virtual std::vector<std::vector<Neighbour>> mergeNearest(const std::vector<std::vector<Neighbour>>& mine,
                                                             std::size_t k) = 0;
};

// The backend `compare` uses from now on; none (the default) runs in this process.
void setCompareBackend(std::unique_ptr<CompareBackend> backend);
CompareBackend* compareBackend();
