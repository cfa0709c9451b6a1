#pragma once

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <string>

// CPU seconds of this whole process (every thread, user and system).
inline double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           1e-6 * double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// CPU and wall time since it was made or last reported, for the whole-run benchmarks.
struct ProcessClock {
    std::chrono::steady_clock::time_point wall = std::chrono::steady_clock::now();
    double cpu = cpuSeconds();
    // Prints "WHAT cpu C s wall W s" and starts again.
    void report(const std::string& what) {
        std::printf("%s cpu %.2f s wall %.2f s\n", what.c_str(), cpuSeconds() - cpu,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - wall).count());
        std::fflush(stdout);
        *this = ProcessClock{};
    }
};
