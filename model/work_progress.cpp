/*
 * Holds one process-wide progress listener; an atomic flag, set together with it, lets reportWork
 * skip the call when none is set.
 */
#include "model/work_progress.h"

#include <atomic>

namespace {

WorkProgress& listener() {
    static WorkProgress current;
    return current;
}
std::atomic<bool> listening{false};

}  // namespace

void setWorkProgress(WorkProgress l) {
    listening = static_cast<bool>(l);
    listener() = std::move(l);
}

void reportWork(const char* stage, std::size_t done, std::size_t total) {
    if (listening.load(std::memory_order_relaxed)) listener()(stage, done, total);
}
