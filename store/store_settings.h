#pragma once

#include <string>

#include "similarity/similarity_settings.h"

// A method and its settings as one line of text, every number exact
// ("method=pdf-modified;from=0;to=10;..."): what a store is fixed to.
std::string settingsRecord(SimilarityMethod method, const SimilaritySettings& settings);
// The line back; false, with the reason, for a line this program cannot use.
bool parseSettingsRecord(const std::string& record, SimilarityMethod& method, SimilaritySettings& settings,
                         std::string& problem);
