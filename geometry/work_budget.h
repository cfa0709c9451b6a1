#pragma once

#include <string>

// How much memory the computation may take: three quarters of this
// machine's physical memory for a whole run, and a share of it for the
// lists one structure builds (its pairs or triangles), since every core
// may be describing a structure at once.
double memoryLimitBytes();
double structureBudgetBytes();

// "1.5 GB", "850 MB": a byte count for a message.
std::string byteAmount(double bytes);

// The memory this process holds now (its resident set), in bytes; 0 when unknown.
double residentBytes();
