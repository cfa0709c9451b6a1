/*
 * Sends each run-log line either to the calling thread's active RunLogCapture or, under fileMutex,
 * to the log file, rotating the file first when it has grown too large. A failure never stops the
 * run. Only the first reason is kept, and takeRunLogFailure hands it out once. setRunLogFile
 * clears that reason together with the file name.
 */
#include "io/run_log.h"

#include "io/run_log_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>

namespace {
std::atomic<bool> logEnabled{true};
std::string logFile = "log.txt";  // set before any thread logs
thread_local RunLogCapture* activeCapture = nullptr;
std::mutex fileMutex;  // batch runs log from worker threads; keep their lines whole
std::string failure;   // the first since the file was set
bool failureTaken = false;

// log.txt → log.1.txt
std::string rotatedName(const std::string& path) {
    // For example, "logs/run.txt" becomes "logs/run.1.txt", and a name without an extension such
    // as "log" becomes "log.1".
    const std::filesystem::path p(path);
    return (p.parent_path() / (p.stem().string() + ".1" + p.extension().string())).string();
}

void noteFailure(const std::string& what, int error) {
    // Keeps only the first reason. Its one caller, appendToLog, already holds fileMutex.
    if (failure.empty()) failure = logFile + ": " + what + ": " + std::strerror(error);
}

}  // namespace

// Captures nest per thread: each constructor makes itself active and each destructor restores the
// one before, so captures must end in reverse order of creation.
RunLogCapture::RunLogCapture() : previous_(activeCapture) { activeCapture = this; }
RunLogCapture::~RunLogCapture() { activeCapture = previous_; }

std::vector<std::string> RunLogCapture::takeLines() { return std::move(lines_); }

void setRunLogEnabled(bool enabled) { logEnabled = enabled; }
bool runLogEnabled() { return logEnabled; }
void setRunLogFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(fileMutex);
    logFile = path;
    failure.clear();
    failureTaken = false;
}

std::string takeRunLogFailure() {
    std::lock_guard<std::mutex> lock(fileMutex);
    if (failureTaken || failure.empty()) return "";
    failureTaken = true;
    return failure;
}
const std::string& runLogFile() { return logFile; }

void appendToLog(const std::string& message) {
    // The switch is checked before the capture, so a disabled log leaves captures empty as well.
    if (!logEnabled) return;
    // A capture belongs to this thread alone, so it takes the line without the mutex or the file.
    if (activeCapture) {
        activeCapture->lines_.push_back(message);
        return;
    }
    std::lock_guard<std::mutex> lock(fileMutex);
    std::error_code ec;
    const auto size = std::filesystem::file_size(logFile, ec);
    // A failed rotation is noted, but the line is still appended to the file that was not renamed.
    if (!ec && size > static_cast<std::uintmax_t>(logRotationBytes) &&
        std::rename(logFile.c_str(), rotatedName(logFile).c_str()) != 0)
        noteFailure("cannot be rotated to " + rotatedName(logFile), errno);
    // Opened without blocking: a FIFO nobody reads would otherwise stop the run for good.
    const int descriptor = ::open(logFile.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        // ENXIO is what a non-blocking open for writing returns on a FIFO with no reader. That
        // case gets its own wording instead of the system text.
        if (errno == ENXIO) {
            if (failure.empty()) failure = logFile + ": cannot be appended to: a FIFO that nothing reads";
        } else {
            noteFailure("cannot be appended to", errno);
        }
        return;
    }
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    // Blocking was switched back on just above, so a full pipe makes the write wait instead of
    // failing. fdopen takes over the descriptor, so it is closed by hand only when fdopen fails.
    std::FILE* file = ::fdopen(descriptor, "a");
    if (!file) {
        noteFailure("cannot be appended to", errno);
        ::close(descriptor);
        return;
    }
    int error = 0;
    // errno can still be 0 after a failed stdio call; EIO is used then, so error stays non-zero
    // and the failure is recorded.
    if (std::fputs(message.c_str(), file) < 0 || std::fputc('\n', file) == EOF) error = errno ? errno : EIO;
    if (std::fclose(file) != 0 && error == 0) error = errno;
    if (error != 0) noteFailure("cannot be appended to", error);
}
