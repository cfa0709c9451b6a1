// Arbitrary bytes as a measured powder pattern (columns or a FOX file, plain
// or gzip): either a reason, or increasing 2θ with an intensity for each, and
// the pattern on a grid and its background stay numbers.
#include <unistd.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include "fuzz_checks.h"
#include "io/measured_pattern_file.h"
#include "powder/measured_pattern.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    static const char* const names[] = {"in.xy", "in.xml", "in.xy.gz", "in.xml.gz"};
    const std::string name = std::string("fuzz-") + std::to_string(getpid()) + "-" + names[data[0] % 4];
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(data + 1),
                                               static_cast<std::streamsize>(size - 1));
    const MeasuredPattern m = readMeasuredPattern(name);
    std::remove(name.c_str());
    if (!m.problem.empty()) return 0;
    fuzzcheck::require(m.twoTheta.size() >= 2 && m.twoTheta.size() == m.intensity.size());
    fuzzcheck::require(m.sigma.empty() || m.sigma.size() == m.intensity.size());
    for (std::size_t i = 1; i < m.twoTheta.size(); ++i) fuzzcheck::require(m.twoTheta[i] > m.twoTheta[i - 1]);
    // On a grid inside the measurement, when it is wide enough for one.
    PowderSettings s;
    s.twoThetaMin = m.twoTheta.front();
    s.twoThetaMax = m.twoTheta.back();
    s.step = (s.twoThetaMax - s.twoThetaMin) / 100;
    if (!std::isfinite(s.step) || !(s.step > 0) || s.twoThetaMax > 1e6) return 0;
    s.fwhm = s.step;
    std::string problem;
    for (double v : measuredOnGrid(m, s, false, problem)) fuzzcheck::require(!std::isnan(v) || std::isnan(m.intensity[0]));
    return 0;
}
