#pragma once

#include <memory>

#include "cli/compare_backend.h"

// `compare` split over the ranks of an MPI job (MPI must be initialised):
// each rank reads every K-th file and fingerprints what it read, every rank
// then holds all fingerprints and computes its share of the Gram block pairs,
// and rank 0 gathers the results and prints exactly what a single process
// prints. An MPI call that fails ends every rank with a line on stderr.
std::unique_ptr<CompareBackend> makeMpiBackend();

// Whether this process was started by an MPI launcher (mpirun, srun).
bool launchedByMpi();
// Ends every rank of the job after a line on stderr; for failures outside MPI
// calls (an exception in one rank) that would otherwise leave the others waiting.
[[noreturn]] void abortEveryRank(const std::string& why);
