// Writes N seeded cimetidine candidates as FOX files into a folder, for the
// MPI runs to compare: write_candidates N FOLDER
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "candidate_structures.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: write_candidates N FOLDER\n");
        return 2;
    }
    try {
        candidates::writeFoxFiles(std::atoi(argv[1]), argv[2]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
