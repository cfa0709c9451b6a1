#pragma once

#include <string>

// Writes `bytes` to `path` whole or not at all: into a temporary file beside
// it, then renamed over it. An interrupted run leaves no half-written file.
// False (and no file) when it cannot be written.
bool writeFileAtomically(const std::string& path, const std::string& bytes);
