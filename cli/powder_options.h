#pragma once

#include <string>
#include <vector>

#include "powder/powder_settings.h"

// The powder-pattern options shared by `compare --method powder` and
// `pattern`. When args[i] is one, it is read into `settings` (i moves past its
// value) and true is returned; `problem` then says what is wrong with it, if anything.
bool readPowderOption(const std::vector<std::string>& args, std::size_t& i, PowderSettings& settings,
                      std::string& problem);
// Whether `arg` names one of those options.
bool isPowderOption(const std::string& arg);

// The options' lines for a usage text.
extern const char* const powderOptionsUsage;
