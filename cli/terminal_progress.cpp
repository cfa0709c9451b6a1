/*
 * Installs a progress callback through setWorkProgress only when standard error is a terminal. The
 * callback redraws a single carriage-return line. The destructor removes the callback before
 * wiping any line drawn, so nothing is written after the wipe.
 */
#include "cli/terminal_progress.h"

#include <unistd.h>

#include <mutex>
#include <ostream>
#include <string>

#include "model/work_progress.h"

TerminalProgress::TerminalProgress(std::ostream& err) : err_(err) {
    if (!isatty(STDERR_FILENO)) return;
    installed_ = true;
    start_ = last_ = std::chrono::steady_clock::now();
    setWorkProgress([this](const char* stage, std::size_t done, std::size_t total) {
        // Files are read on several threads: one line at a time, the others skip theirs.
        const std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
        if (!lock) return;
        const auto now = std::chrono::steady_clock::now();
        if (now - start_ < std::chrono::seconds(1) || now - last_ < std::chrono::milliseconds(200)) return;
        last_ = now;
        std::string line = std::string(stage) + " " + std::to_string(done);
        if (total > 0) line += "/" + std::to_string(total) + " (" + std::to_string(100 * done / total) + "%)";
        // Padding to 79 columns blanks the tail of a longer earlier line; a 20-character line gets
        // 59 spaces.
        err_ << "\r" << line << std::string(line.size() < 79 ? 79 - line.size() : 0, ' ') << std::flush;
        shown_ = true;
    });
}

TerminalProgress::~TerminalProgress() {
    if (!installed_) return;
    setWorkProgress(nullptr);
    if (shown_) err_ << "\r" << std::string(80, ' ') << "\r" << std::flush;
}
