#pragma once

#include <atomic>
#include <iosfwd>
#include <string>
#include <vector>

#include "model/loaded_structure.h"
#include "similarity/similarity_settings.h"

// `tessara-cli compare [--method M] [options] PATH...`: the similarity matrix
// of every structure named, as the command window shows it, or as JSON/CSV,
// and the dendrogram as SVG.
int runCompareCommand(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The one method and its settings that `compare` would take from these
// options; an error line when they ask for anything else (paths, outputs,
// --method all, fingerprint files).
std::string methodSettingsFromArguments(const std::vector<std::string>& args, SimilarityMethod& method,
                                        SimilaritySettings& settings);

// Every structure of the files, read as `compare` reads them (on `threads`
// threads, in list order, within the budget of expanded atom lists); lines
// about files that gave none go to `err`, and `failed` counts them.
std::vector<LoadedStructure> readStructureFiles(const std::vector<std::string>& files, std::ostream& err,
                                                std::size_t& failed, const std::atomic<bool>& stop, unsigned threads);
