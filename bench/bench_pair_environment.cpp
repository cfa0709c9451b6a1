// The pair environment of one large structure in P 1 (carbon on a jittered
// grid, 0.1 atoms per cubic ångström, like an organic crystal): every pair
// within 10 Å of each of N atoms, found through the neighbour grid.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "geometry/pair_environment.h"
#include "io/run_log.h"

namespace {

CrystalStructure jitteredP1(int atoms) {
    const int side = static_cast<int>(std::ceil(std::cbrt(double(atoms))));
    const float a = static_cast<float>(std::cbrt(atoms / 0.1));
    CrystalStructure s;
    s.setCell(a, a, a, 90, 90, 90);
    s.setSpaceGroup("P 1");
    std::mt19937 random(1);
    std::uniform_real_distribution<float> jitter(-0.2f, 0.2f);
    int placed = 0;
    for (int i = 0; i < side && placed < atoms; ++i)
        for (int j = 0; j < side && placed < atoms; ++j)
            for (int k = 0; k < side && placed < atoms; ++k, ++placed)
                s.addAtom(AtomSite((i + 0.5f + jitter(random)) / side, (j + 0.5f + jitter(random)) / side,
                                   (k + 0.5f + jitter(random)) / side, "C" + std::to_string(placed), std::string("C")));
    return s;
}

void pairEnvironment(benchmark::State& state) {
    setRunLogEnabled(false);
    const CrystalStructure structure = jitteredP1(static_cast<int>(state.range(0)));
    std::size_t pairs = 0;
    for (auto _ : state) {
        PairEnvironment environment(structure, 10, false, 10.5);
        pairs = environment.pairs().size();
        benchmark::DoNotOptimize(pairs);
    }
    state.counters["pairs"] = static_cast<double>(pairs);
}

}  // namespace

BENCHMARK(pairEnvironment)->Arg(2000)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3);
