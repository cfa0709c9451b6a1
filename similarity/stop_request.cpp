/*
 * Keeps one flag pointer per thread; each StopScope installs its flag and restores the previous
 * one when destroyed.
 */
#include "similarity/stop_request.h"

namespace {
thread_local const std::atomic<bool>* currentFlag = nullptr;
}  // namespace

StopScope::StopScope(const std::atomic<bool>* flag) : previous_(currentFlag) { currentFlag = flag; }
StopScope::~StopScope() { currentFlag = previous_; }

bool stopRequested() { return currentFlag && currentFlag->load(std::memory_order_relaxed); }
