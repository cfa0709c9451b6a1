#include "io/run_log.h"

#include "io/run_log_capture.h"

#include <atomic>
#include <cstdio>
#include <mutex>
#include <string>

namespace {
std::atomic<bool> logEnabled{true};
std::string logFile = "log.txt";  // set before any thread logs
thread_local RunLogCapture* activeCapture = nullptr;
}  // namespace

RunLogCapture::RunLogCapture() : previous_(activeCapture) { activeCapture = this; }
RunLogCapture::~RunLogCapture() { activeCapture = previous_; }

std::vector<std::string> RunLogCapture::takeLines() { return std::move(lines_); }

void setRunLogEnabled(bool enabled) { logEnabled = enabled; }
bool runLogEnabled() { return logEnabled; }
void setRunLogFile(const std::string& path) { logFile = path; }
const std::string& runLogFile() { return logFile; }

void appendToLog(const std::string& message) {
    if (!logEnabled) return;
    if (activeCapture) {
        activeCapture->lines_.push_back(message);
        return;
    }
    // Batch runs log from worker threads; keep their lines whole.
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    std::FILE* file = std::fopen(logFile.c_str(), "a");
    if (!file) return;
    std::fputs(message.c_str(), file);
    std::fputc('\n', file);
    std::fclose(file);
}
