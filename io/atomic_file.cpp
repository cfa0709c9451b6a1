#include "io/atomic_file.h"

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

// What `produce` writes, in a new temporary file beside `path`, named in `temporary`; "" or the reason line.
std::string writeTemporary(const std::string& path, const ByteProducer& produce, std::string& temporary) {
    const std::filesystem::path target(path);
    std::string pattern = (target.has_parent_path() ? target.parent_path() / ("." + target.filename().string())
                                                    : std::filesystem::path("." + target.filename().string()))
                              .string() +
                          ".XXXXXX";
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

ByteProducer bytesOf(const std::string& bytes) {
    return [&bytes](const ByteSink& sink) { sink(bytes.data(), bytes.size()); };
}

}  // namespace

std::string writeFileAtomically(const std::string& path, const std::string& bytes) {
    std::string temporary;
    const std::string failed = writeTemporary(path, bytesOf(bytes), temporary);
    if (!failed.empty()) return failed;
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        std::remove(temporary.c_str());
        return failure(path, error);
    }
    return "";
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
        if (std::rename(temporary.c_str(), path.c_str()) != 0) {
            failures.push_back(failure(path, errno));
            std::remove(temporary.c_str());
        }
    staged_.clear();
    return failures;
}

void OutputBatch::discard() {
    for (const auto& [temporary, path] : staged_) std::remove(temporary.c_str());
    staged_.clear();
}
