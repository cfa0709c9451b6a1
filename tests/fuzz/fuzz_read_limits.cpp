// Arbitrary bytes as a structure file read from disk, under bounds small
// enough for a fuzzer to reach: as CIF, SHELX or FOX text, or as gzip data of
// one. Whatever is read stays within the bounds, and whatever fails says why.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz_checks.h"
#include "io/directory_scan.h"
#include "io/load_report.h"
#include "io/read_budget.h"
#include "io/run_log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setRunLogEnabled(false);
    ReadBudget small;
    small.textFieldBytes = 256;
    small.loopValues = 64;
    small.instructionBytes = 256;
    small.cellAtoms = 500;
    setReadBudget(small);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the file's name, so that every reader and the gzip path are reached.
    static const char* const names[] = {"in.cif", "in.res", "in.xml", "in.cif.gz", "in.res.gz", "in.xml.gz"};
    const std::string name = std::string("fuzz-") + std::to_string(getpid()) + "-" + names[data[0] % 6];
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(data + 1),
                                               static_cast<std::streamsize>(size - 1));
    for (LoadedFile& file : loadStructureFiles(name)) {
        if (loadSucceeded(file.report)) {
            const std::size_t operations = file.structure.symmetryOperations().size();
            fuzzcheck::require(file.structure.originalAtoms().size() * (operations ? operations : 1) <=
                               readBudget().cellAtoms);
            fuzzcheck::require(file.structure.getCellAtoms().size() <= readBudget().cellAtoms);
        } else {
            fuzzcheck::require(!loadProblemLine(file.report).empty());
        }
    }
    std::remove(name.c_str());
    return 0;
}
