#pragma once

#include <chrono>
#include <iosfwd>
#include <mutex>

// While alive, long work on one structure (a read, an expansion of many
// atoms) shows a progress line on `err` when it is a terminal: after a second,
// at most five times a second, wiped at the end.
class TerminalProgress {
public:
    explicit TerminalProgress(std::ostream& err);
    ~TerminalProgress();
    TerminalProgress(const TerminalProgress&) = delete;
    TerminalProgress& operator=(const TerminalProgress&) = delete;

private:
    std::ostream& err_;
    bool installed_ = false, shown_ = false;
    std::chrono::steady_clock::time_point start_, last_;
    std::mutex mutex_;
};
