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
