#include "geometry/work_budget.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <thread>

double memoryLimitBytes() {
    const long pages = sysconf(_SC_PHYS_PAGES), size = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || size <= 0) return 8e9;
    return 0.75 * double(pages) * double(size);
}

double structureBudgetBytes() {
    const double cores = std::max(1u, std::thread::hardware_concurrency());
    return std::max(5e8, memoryLimitBytes() / cores);
}

std::string byteAmount(double bytes) {
    char text[32];
    if (bytes >= 1e9) std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
    else std::snprintf(text, sizeof text, "%.0f MB", bytes / 1e6);
    return text;
}
