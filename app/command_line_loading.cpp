#include "app/command_line_loading.h"

#include <algorithm>
#include <cstddef>

#include "app/tessaragui_frame.h"
#include "app/wx_text.h"
#include "io/default_structure_set.h"
#include "io/directory_scan.h"
#include "io/load_report.h"

namespace {

// "-dir" reads every name as FOX XML whatever its extension, and records no path.
LoadedFile readFoxFile(const std::string& name, const std::string& path) {
    LoadedFile file = readStructureFile(StructureFormat::FoxXml, name, path);
    file.structure.filePath.clear();
    return file;
}

}  // namespace

void loadDefaultSet(TessaraguiFrame& frame) {
    const std::vector<std::string> paths = defaultStructureSet();
    if (paths.empty())
        frame.appendToCommandWindow(std::string("the built-in structure set is not installed (") +
                                    defaultStructureSetFolder() + ", Debian package libavogadro-data)\n");
    // All CIF files: read with the CIF reader, named by their file names (a
    // file of several data blocks gives an entry for each).
    for (const std::string& path : paths)
        for (const LoadedFile& file : loadStructureFiles(path)) frame.addLoadedFile(file);
}

void loadFromCommandLine(TessaraguiFrame& frame, const std::vector<std::string>& args) {
    const std::size_t count = args.size();
    // A switch at the end of the line stands with empty texts for its missing
    // arguments: nothing matches them, so it loads nothing, and says so.
    const auto argument = [&](std::size_t k) { return k < count ? args[k] : std::string(); };
    // Arguments a switch takes (the program's path, -dir's folder and names,
    // -all's folder and pattern) are not files of their own.
    std::vector<bool> taken(count, false);
    if (count > 0) taken[0] = true;
    std::size_t i = 0;
    while (i < count) {
        if (args[i] == "-dir") {
            taken[i] = true;
            const std::string directory = argument(i + 1);
            if (i + 1 >= count) frame.appendToCommandWindow("-dir needs a folder and the names of its FOX files\n");
            for (std::size_t j = i + 1; j < count; ++j) taken[j] = true;
            i += 2;
            // Names follow up to the end of the line; they are still looked at as
            // switches afterwards, starting with "-all" on the first of them.
            for (std::size_t j = i; j < count; ++j)
                frame.addLoadedFile(readFoxFile(args[j], joinPath(directory, args[j])));
            frame.refreshDataList();
            if (i >= count) break;
        }
        if (args[i] == "-all") {
            taken[i] = true;
            for (std::size_t j = i + 1; j < std::min(count, i + 3); ++j) taken[j] = true;
            if (i + 2 >= count)
                frame.appendToCommandWindow("-all needs a folder and a pattern (*.cif or *.xml): nothing loaded\n");
            frame.scanDirectory(toWx(argument(i + 1)), toWx(argument(i + 2)));
            frame.refreshDataList();
            i += 2;
        } else if (args[i] == "-default") {
            taken[i] = true;
            loadDefaultSet(frame);
            frame.refreshDataList();
        }
        i += 1;
    }

    // Everything else names files and folders to load, as a drop would; an
    // unknown switch is said so rather than ignored.
    std::vector<std::string> paths;
    for (std::size_t k = 0; k < count; ++k) {
        if (taken[k]) continue;
        if (args[k].size() > 1 && args[k][0] == '-')
            frame.appendToCommandWindow("unknown switch " + args[k] +
                                        ": tessara takes files and folders, -dir, -all and -default (tessara --help)\n");
        else
            paths.push_back(args[k]);
    }
    if (!paths.empty()) frame.loadPaths(paths);
}
