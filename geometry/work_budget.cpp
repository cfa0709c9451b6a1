/*
 * Reports memory figures: a run-wide limit of three quarters of physical memory from sysconf, a
 * per-structure share of it with a 500 MB floor, the resident set read from /proc, and sizes
 * formatted for messages.
 */
#include "geometry/work_budget.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <thread>

double memoryLimitBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    // When sysconf cannot tell, 8e9 bytes is returned as the limit itself, not scaled by 0.75.
    if (pages <= 0 || size <= 0) return 8e9;
    return 0.75 * double(pages) * double(size);
}

double structureBudgetBytes() {
    // hardware_concurrency may report 0, so at least one core divides; 12e9 over 8 cores gives
    // 1.5e9.
    const double cores = std::max(1u, std::thread::hardware_concurrency());
    return std::max(5e8, memoryLimitBytes() / cores);
}

std::string byteAmount(double bytes) {
    char text[32];
    if (bytes >= 1e9) std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
    else std::snprintf(text, sizeof text, "%.0f MB", bytes / 1e6);
    return text;
}

double residentBytes() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) return 0;
    long total = 0, resident = 0;
    // The second statm field counts resident pages, so both fields must be read.
    const int read = std::fscanf(statm, "%ld %ld", &total, &resident);
    std::fclose(statm);
    const long size = sysconf(_SC_PAGE_SIZE);
    return read == 2 && size > 0 ? double(resident) * double(size) : 0;
}
