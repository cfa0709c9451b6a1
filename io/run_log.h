#pragma once

#include <string>

// Appends `message` and a line break to the run log, "log.txt" in the working
// directory unless another file was set, opening and closing the file each
// time. A file that cannot be opened drops the message silently.
void appendToLog(const std::string& message);

// The file the run log goes to ("log.txt" to begin with).
void setRunLogFile(const std::string& path);
const std::string& runLogFile();

// Fuzzers and benchmarks read millions of inputs; they switch the log off.
void setRunLogEnabled(bool enabled);
bool runLogEnabled();
