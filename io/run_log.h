#pragma once

#include <string>

// Appends `message` and a line break to the run log, "log.txt" in the working
// directory unless another file was set, opening and closing the file each
// time. A log grown past logRotationBytes is first renamed to its ".1" name
// (log.txt to log.1.txt, replacing an older one), so it stays bounded.
// A message that cannot be appended is dropped, and the reason kept for
// takeRunLogFailure.
void appendToLog(const std::string& message);

constexpr long long logRotationBytes = 4 << 20;

// The first reason an append failed ("log.txt: cannot be appended to: ...")
// since the log file was set, once: "" afterwards and when nothing failed.
// Front ends report it after a command.
std::string takeRunLogFailure();

// The file the run log goes to ("log.txt" to begin with).
void setRunLogFile(const std::string& path);
const std::string& runLogFile();

// Fuzzers and benchmarks read millions of inputs; they switch the log off.
void setRunLogEnabled(bool enabled);
bool runLogEnabled();
