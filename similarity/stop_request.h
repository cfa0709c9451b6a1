#pragma once

#include <atomic>

// Lets the long loops deep inside one fingerprint see that the user asked to
// stop, without a flag passed through every call: a scope on the calling
// thread names the flag, and stopRequested() reads it (false outside a scope).
class StopScope {
public:
    explicit StopScope(const std::atomic<bool>* flag);
    ~StopScope();
    StopScope(const StopScope&) = delete;
    StopScope& operator=(const StopScope&) = delete;

private:
    const std::atomic<bool>* previous_;
};

bool stopRequested();

// For loops over millions of cheap steps: true (stop) on every 16384th call
// that finds a stop requested, so the flag is read rarely but still within
// milliseconds.
class StopPoll {
public:
    bool operator()() { return (++calls_ & 0x3FFF) == 0 && stopRequested(); }

private:
    unsigned long calls_ = 0;
};
