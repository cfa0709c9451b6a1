#pragma once

#include <string>

// Writes `bytes` to `path` whole or not at all: into a temporary file beside
// it, then renamed over it. An interrupted run leaves no half-written file,
// and two runs writing one name leave one run's file, whole.
// Returns "" when written; otherwise one line naming the file and the
// system's reason ("out.csv: cannot be written: No space left on device"),
// and no file is left behind.
std::string writeFileAtomically(const std::string& path, const std::string& bytes);
