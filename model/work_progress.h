#pragma once

#include <cstddef>
#include <functional>

// Work on one large structure (reading its atoms, expanding its cell,
// checking shared sites, printing it) says how far it is, so that a front end
// can show a progress line; with no listener a report costs one test.
// `total` is 0 when not known in advance.
using WorkProgress = std::function<void(const char* stage, std::size_t done, std::size_t total)>;

// The process's listener; an empty one removes it. Set it while no work runs.
void setWorkProgress(WorkProgress listener);
void reportWork(const char* stage, std::size_t done, std::size_t total);

// Reports every `every`-th step only, so that a tight loop pays little.
inline void reportWorkEvery(std::size_t every, const char* stage, std::size_t done, std::size_t total) {
    if (done % every == 0) reportWork(stage, done, total);
}
