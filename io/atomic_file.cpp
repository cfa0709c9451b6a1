#include "io/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

namespace {

std::string failure(const std::string& path, int error) {
    return path + ": cannot be written: " + std::strerror(error);
}

// Whether `path` names a device, a FIFO or a socket (/dev/null, /dev/stdout,
// a pipe): such a target is written into, never replaced by a rename.
bool specialTarget(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
}

// What `produce` writes, in a new temporary file beside `path` (in the system's
// temporary folder for a special target), named in `temporary`; "" or the reason line.
std::string writeTemporary(const std::string& path, const ByteProducer& produce, std::string& temporary) {
    const std::filesystem::path target(path);
    std::error_code ignored;
    std::string pattern =
        specialTarget(path)
            ? (std::filesystem::temp_directory_path(ignored) / "tessara-output").string()
            : (target.has_parent_path() ? target.parent_path() / ("." + target.filename().string())
                                        : std::filesystem::path("." + target.filename().string()))
                  .string();
    pattern += ".XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return failure(path, errno);
    // mkstemp makes the file private; the result should be an ordinary file.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    std::FILE* file = fdopen(fd, "wb");
    if (!file) {
        const int error = errno;
        close(fd);
        std::remove(pattern.c_str());
        return failure(path, error);
    }
    // The first failing step's reason: a full disk shows at the write or at the flush.
    int error = 0;
    produce([&](const char* data, std::size_t size) {
        if (error == 0 && std::fwrite(data, 1, size, file) != size) error = errno ? errno : EIO;
    });
    if (std::fflush(file) != 0 && error == 0) error = errno;
    if (std::fclose(file) != 0 && error == 0) error = errno;
    if (error != 0) {
        std::remove(pattern.c_str());
        return failure(path, error);
    }
    temporary = pattern;
    return "";
}

// Puts a written temporary in place: renamed over an ordinary path, copied
// into a special one (opened without waiting, so a FIFO nobody reads fails
// instead of hanging). The temporary is gone afterwards; "" or the reason line.
std::string land(const std::string& temporary, const std::string& path) {
    if (!specialTarget(path)) {
        if (std::rename(temporary.c_str(), path.c_str()) == 0) return "";
        const int error = errno;
        std::remove(temporary.c_str());
        return failure(path, error);
    }
    int error = 0;
    const int out = open(path.c_str(), O_WRONLY | O_NONBLOCK);
    std::FILE* in = std::fopen(temporary.c_str(), "rb");
    if (out < 0 || !in) error = errno ? errno : EIO;
    if (error == 0) fcntl(out, F_SETFL, fcntl(out, F_GETFL) & ~O_NONBLOCK);
    char buffer[1 << 16];
    for (std::size_t got; error == 0 && (got = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
        for (std::size_t done = 0; done < got && error == 0;) {
            const ssize_t put = write(out, buffer + done, got - done);
            if (put < 0 && errno != EINTR) error = errno;
            if (put > 0) done += static_cast<std::size_t>(put);
        }
    if (in) std::fclose(in);
    if (out >= 0) close(out);
    std::remove(temporary.c_str());
    return error == 0 ? std::string() : failure(path, error);
}

ByteProducer bytesOf(const std::string& bytes) {
    return [&bytes](const ByteSink& sink) { sink(bytes.data(), bytes.size()); };
}

}  // namespace

std::string writeFileAtomically(const std::string& path, const std::string& bytes) {
    std::string temporary;
    const std::string failed = writeTemporary(path, bytesOf(bytes), temporary);
    if (!failed.empty()) return failed;
    return land(temporary, path);
}

std::string OutputBatch::add(const std::string& path, const std::string& bytes) { return add(path, bytesOf(bytes)); }

std::string OutputBatch::add(const std::string& path, const ByteProducer& produce) {
    std::string temporary;
    const std::string failed = writeTemporary(path, produce, temporary);
    const std::lock_guard<std::mutex> lock(mutex_);
    if (failed.empty()) staged_.push_back({temporary, path});
    else failed_ = true;
    return failed;
}

bool OutputBatch::whole() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return !failed_;
}

std::vector<std::string> OutputBatch::commit() {
    std::vector<std::string> failures;
    if (failed_ && !staged_.empty()) {
        std::string names;
        for (const auto& [temporary, path] : staged_) names += (names.empty() ? "" : ", ") + path;
        failures.push_back(names + ": not written either, so that no output of a failed run is left");
        discard();
        return failures;
    }
    for (const auto& [temporary, path] : staged_)
        if (const std::string failed = land(temporary, path); !failed.empty()) failures.push_back(failed);
    staged_.clear();
    return failures;
}

void OutputBatch::discard() {
    for (const auto& [temporary, path] : staged_) std::remove(temporary.c_str());
    staged_.clear();
}
