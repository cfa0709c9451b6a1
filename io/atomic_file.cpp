#include "io/atomic_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

bool writeFileAtomically(const std::string& path, const std::string& bytes) {
    const std::filesystem::path target(path);
    std::string pattern = (target.has_parent_path() ? target.parent_path() / ("." + target.filename().string())
                                                    : std::filesystem::path("." + target.filename().string()))
                              .string() +
                          ".XXXXXX";
    const int fd = mkstemp(pattern.data());
    if (fd < 0) return false;
    // mkstemp makes the file private; the result should be an ordinary file.
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    std::FILE* file = fdopen(fd, "wb");
    if (!file) {
        close(fd);
        std::remove(pattern.c_str());
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed || std::rename(pattern.c_str(), path.c_str()) != 0) {
        std::remove(pattern.c_str());
        return false;
    }
    return true;
}
