// Times the structure matcher pair by pair: reads "A B ..." lines (paths
// relative to FOLDER), loads every structure first, then matches each pair
// REPEAT times and prints one line per pair, "A B verdict median_cpu_ms",
// and at the end the median and 95th percentile over pairs. CPU time of this
// thread, so that other load on the machine counts little.
//   run_match_pairs PAIRS_FILE FOLDER [REPEAT]
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "io/directory_scan.h"
#include "io/run_log.h"
#include "matching/structure_match.h"

namespace {

double cpuMilliseconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

double quantile(std::vector<double> values, double q) {
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(q * double(values.size() - 1) + 0.5)];
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: run_match_pairs PAIRS_FILE FOLDER [REPEAT]\n");
        return 2;
    }
    const int repeat = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
    setRunLogEnabled(false);
    std::ifstream in(argv[1]);
    std::vector<std::pair<std::string, std::string>> pairs;
    std::map<std::string, LoadedStructure> structures;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string a, b;
        fields >> a >> b;
        pairs.push_back({a, b});
        for (const std::string& name : {a, b})
            if (!structures.count(name)) {
                LoadedFile file = loadStructureFile(std::string(argv[2]) + "/" + name);
                file.structure.getCellAtoms();
                structures[name] = file.structure;
            }
    }
    std::vector<double> perPair;
    for (const auto& [a, b] : pairs) {
        std::vector<double> times;
        bool same = false;
        for (int r = 0; r < repeat; ++r) {
            LoadedStructure x = structures[a], y = structures[b];
            x.getCellAtoms();
            y.getCellAtoms();
            const double start = cpuMilliseconds();
            same = matchStructures(x, y).same;
            times.push_back(cpuMilliseconds() - start);
        }
        perPair.push_back(quantile(times, 0.5));
        std::printf("%s %s %s %.4f\n", a.c_str(), b.c_str(), same ? "same" : "different", perPair.back());
    }
    std::printf("# %zu pairs: median %.4f ms, 95th percentile %.4f ms CPU per pair\n", perPair.size(),
                quantile(perPair, 0.5), quantile(perPair, 0.95));
    return 0;
}
