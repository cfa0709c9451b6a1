/*
 * Turns command-line arguments into structure-file paths. An argument that is not a directory is
 * passed on unchanged. A directory is listed, either flat or recursively, and the entries whose
 * names isStructureFile accepts are kept. Entries that skippedEntryReason rejects become problem
 * lines, sorted and placed ahead of the directory's own line for a listing error or an empty
 * result. Paths are sorted within each directory, but the arguments keep their command-line order.
 */
#include "io/structure_paths.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "io/directory_scan.h"
#include "io/gzip_stream.h"

namespace fs = std::filesystem;

namespace {

bool isStructureFile(const std::string& name) {
    // Names starting with '.' are never taken. The extension is compared in lower case after
    // withoutGzipExtension, so "A.CIF" counts.
    if (name.empty() || name[0] == '.') return false;
    std::string extension = fs::path(withoutGzipExtension(name)).extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == ".cif" || extension == ".xml" || extension == ".res" || extension == ".ins";
}

}  // namespace

std::vector<std::string> structureFilesIn(const std::vector<std::string>& arguments, std::vector<std::string>& problems,
                                          bool recursive) {
    std::vector<std::string> files;
    for (const std::string& argument : arguments) {
        std::error_code error;
        // A path that does not exist, or whose type cannot be read, also comes here, because
        // is_directory then returns false.
        if (!fs::is_directory(argument, error)) {
            files.push_back(argument);  // the loader reports a file it cannot read
            continue;
        }
        std::vector<std::string> names;  // relative to the argument
        std::vector<std::string> skipped;
        auto take = [&](const fs::directory_entry& entry) {
            std::error_code typeError;
            const std::string name = entry.path().filename().string();
            if (!isStructureFile(name)) return;
            // A folder named like a structure file is only walked into, with -r.
            if (recursive && entry.is_directory(typeError)) return;
            const std::string reason = skippedEntryReason(entry);
            // Names are kept relative to the argument, so sorting orders them within it before
            // joinPath puts the argument back in front.
            if (reason.empty()) names.push_back(fs::relative(entry.path(), argument, typeError).string());
            else skipped.push_back(reason);
        };
        if (recursive) {
            for (auto it = fs::recursive_directory_iterator(argument, fs::directory_options::skip_permission_denied,
                                                            error);
                 !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
                // With an error code: a link loop is no folder to walk into, and no reason to stop.
                std::error_code typeError;
                // Hidden files need no check here, because isStructureFile already rejects their
                // names.
                if (it->path().filename().string().rfind('.', 0) == 0 && it->is_directory(typeError)) {
                    it.disable_recursion_pending();  // no hidden folders
                    continue;
                }
                take(*it);
            }
        } else {
            for (const fs::directory_entry& entry : fs::directory_iterator(argument, error)) take(entry);
        }
        std::sort(skipped.begin(), skipped.end());
        problems.insert(problems.end(), skipped.begin(), skipped.end());
        // A listing error stops the walk. Names found before it are still sorted and returned
        // below.
        if (error) problems.push_back(argument + ": cannot be listed");
        else if (names.empty())
            problems.push_back(argument + ": no structure files (.cif, .xml, .res, .ins, each also .gz)");
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) files.push_back(joinPath(argument, name));
    }
    return files;
}
