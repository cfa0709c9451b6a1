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

}  // namespace

std::string writeFileAtomically(const std::string& path, const std::string& bytes) {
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
    if (std::fwrite(bytes.data(), 1, bytes.size(), file) != bytes.size()) error = errno ? errno : EIO;
    if (std::fflush(file) != 0 && error == 0) error = errno;
    if (std::fclose(file) != 0 && error == 0) error = errno;
    if (error == 0 && std::rename(pattern.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        std::remove(pattern.c_str());
        return failure(path, error);
    }
    return "";
}
