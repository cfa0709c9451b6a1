// One simulated powder pattern (reflections, form factors, peaks on the
// default 4,501-point grid, moving sums for the comparison): a Cimetidine
// candidate (68 cell atoms, no hydrogens) and a zeolite framework (DFO, 396 cell atoms).
#include <benchmark/benchmark.h>

#include <string>

#include "bench/candidate_structures.h"
#include "io/directory_scan.h"
#include "powder/powder_pattern.h"

namespace {

void pattern(benchmark::State& state, LoadedStructure structure) {
    const PowderSettings settings;
    structure.getCellAtoms();  // the expansion is the reader's work, not the pattern's
    std::size_t reflections = 0;
    for (auto _ : state) {
        LoadedStructure copy = structure;
        const PowderPattern p = simulatePowderPattern(copy, settings);
        benchmark::DoNotOptimize(movingSum(p.intensity, deGelderPoints(settings)));
        reflections = p.reflections.size();
    }
    state.counters["cell atoms"] = double(structure.getCellAtoms().size());
    state.counters["reflections"] = double(reflections);
}

void cimetidine(benchmark::State& state) {
    if (candidates::cimetidinePath().empty()) {
        state.SkipWithError("Cimetidine.xml not found");
        return;
    }
    pattern(state, candidates::make(1).front());
}

void zeolite(benchmark::State& state) {
    const LoadedFile file = loadStructureFile("/usr/share/avogadro2/crystals/zeolites/DFO.cif");
    if (!loadSucceeded(file.report)) {
        state.SkipWithError("zeolites/DFO.cif not readable");
        return;
    }
    pattern(state, file.structure);
}

}  // namespace

BENCHMARK(cimetidine)->Unit(benchmark::kMillisecond);
BENCHMARK(zeolite)->Unit(benchmark::kMillisecond);
