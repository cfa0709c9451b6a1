#include <csignal>
#include <exception>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "cli/command_line.h"

#ifdef TESSARA_MPI
#include <mpi.h>

#include "cli/compare_backend.h"
#include "cli/mpi_compare.h"
#endif

int main(int argc, char** argv) {
    // Past a file-size limit a write fails and is reported like any other
    // failed write, instead of the signal ending the run without a word.
    std::signal(SIGXFSZ, SIG_IGN);
    const std::vector<std::string> args(argv + 1, argv + argc);
#ifdef TESSARA_MPI
    // Under mpirun the ranks share the work of `compare`; rank 0 alone speaks.
    if (launchedByMpi()) {
        int provided = 0;
        MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided);
        int rank = 0;
        MPI_Comm_rank(MPI_COMM_WORLD, &rank);
        setCompareBackend(makeMpiBackend());
        std::ostringstream quiet;
        int status = 1;
        try {
            status = rank == 0 ? runCommandLine(args, std::cout, std::cerr) : runCommandLine(args, quiet, quiet);
        } catch (const std::exception& e) {
            abortEveryRank(e.what());
        }
        std::cout << std::flush;
        setCompareBackend(nullptr);
        MPI_Finalize();
        return status;
    }
#endif
    return runCommandLine(args, std::cout, std::cerr);
}
