/*
 * Finds structure files in a folder and reads them into LoadedFile entries. listMatchingFiles
 * filters a directory listing by wildcard and by skippedEntryReason, and scanDirectory reads each
 * listed name through loadStructureFiles. That function splits CIF and FOX files into one entry
 * per block or crystal and sends other extensions to loadStructureFile and readStructureFile.
 * readStructureAgain reverses the naming scheme to find one such entry again by its filePath.
 */
#include "io/directory_scan.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include <fnmatch.h>

#include "io/gzip_stream.h"

namespace fs = std::filesystem;

std::string joinPath(const std::string& directory, const std::string& name) {
    if (directory.empty()) return name;
    // A trailing separator is not doubled: "data/" and "a.cif" give "data/a.cif".
    if (directory.back() == fs::path::preferred_separator) return directory + name;
    return directory + static_cast<char>(fs::path::preferred_separator) + name;
}

std::string skippedEntryReason(const fs::directory_entry& entry) {
    // The listing usually knows a plain file already; only the rest are looked at closer.
    std::error_code error;
    // error only keeps these queries from throwing; its value decides nothing here.
    if (entry.is_regular_file(error)) return "";
    const std::string path = entry.path().string();
    const fs::file_status status = fs::status(path, error);
    const char* what = "not a plain file";
    if (fs::is_directory(status)) what = "a folder";
    else if (fs::is_fifo(status)) what = "a FIFO";
    else if (fs::is_socket(status)) what = "a socket";
    else if (fs::is_block_file(status) || fs::is_character_file(status)) what = "a device";
    else if (fs::is_symlink(fs::symlink_status(path, error))) {
        std::error_code target;
        (void)fs::status(path, target);
        what = target == std::errc::too_many_symbolic_link_levels ? "a link loop" : "a link to nothing";
    }
    else if (!fs::exists(status)) what = "gone, or not readable";
    return path + ": skipped: " + what;
}

std::vector<std::string> listMatchingFiles(const std::string& directory, const std::string& pattern,
                                           std::vector<std::string>* skipped) {
    std::vector<std::string> names;
    std::error_code error;
    fs::directory_iterator it(directory, error);
    if (error) return names;
    for (const fs::directory_entry& entry : it) {
        const std::string name = entry.path().filename().string();
        // Names starting with '.' are dropped before any file-type check; fnmatch returns 0 only
        // on a match.
        if (name.empty() || name[0] == '.' || fnmatch(pattern.c_str(), name.c_str(), 0) != 0) continue;
        const std::string reason = skippedEntryReason(entry);
        // Plain files, links to them included, are kept; the rest go to skipped only when the
        // caller passed a vector.
        if (reason.empty()) names.push_back(name);
        else if (skipped) skipped->push_back(reason);
    }
    std::sort(names.begin(), names.end());
    // Sorting bytewise makes both lists independent of the order the directory yields its entries
    // in.
    if (skipped) std::sort(skipped->begin(), skipped->end());
    return names;
}

LoadedFile readStructureFile(StructureFormat format, const std::string& name, const std::string& path) {
    LoadedFile file;
    file.structure.fileName = name;
    file.structure.filePath = path;
    ReadNotes notes;
    const StructureReader reader;
    if (format == StructureFormat::FoxXml) file.structure = reader.readFoxXMLFile(path, &notes);
    else if (format == StructureFormat::Shelx) file.structure = reader.readShelxFile(path, &notes);
    else file.structure = reader.readCifFile(path, &notes);
    file.report = makeLoadReport(name, path, file.structure, notes);
    return file;
}

std::vector<LoadedFile> scanDirectory(const std::string& directory, const std::string& pattern,
                                      std::vector<std::string>* skipped) {
    std::vector<LoadedFile> files;
    // Only these five patterns lead to reading; any other returns no files even when the folder
    // can be listed.
    if (pattern != "*.xml" && pattern != "*.cif" && pattern != "*.res" && pattern != "*.ins" && pattern != "*.gz")
        return files;  // listed, but no reader for them
    for (const std::string& name : listMatchingFiles(directory, pattern, skipped)) {
        // A CIF file gives one entry per data block with atoms, a FOX file one
        // per crystal; SHELX and gzipped files are read by what their names say.
        for (LoadedFile& file : loadStructureFiles(joinPath(directory, name))) files.push_back(std::move(file));
    }
    return files;
}

LoadedFile loadStructureFile(const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    // The gzip suffix is removed first, so "x.CIF.gz" picks its reader by ".cif", lowered from
    // ".CIF".
    std::string extension = fs::path(withoutGzipExtension(path)).extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (extension == ".cif") return readStructureFile(StructureFormat::Cif, name, path);
    if (extension == ".xml") return readStructureFile(StructureFormat::FoxXml, name, path);
    if (extension == ".res" || extension == ".ins") return readStructureFile(StructureFormat::Shelx, name, path);
    LoadedFile file;
    file.structure.fileName = name;
    file.structure.filePath = path;
    file.report.fileName = name;
    file.report.path = path;
    std::error_code error;
    // A missing file and one of unknown kind both give one entry with an empty structure and a
    // single problem that tells the two apart.
    file.report.problems.push_back(std::filesystem::exists(path, error) ? "unknown format (not a .cif, .xml, .res or .ins file, or one of them gzipped)"
                                                                         : "does not exist");
    return file;
}

std::vector<LoadedFile> loadStructureFiles(const std::string& path) {
    const std::string name = fs::path(path).filename().string();
    std::string extension = fs::path(withoutGzipExtension(path)).extension().string();
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // SHELX and unknown files have no blocks to split, so they take the single-file path.
    if (extension != ".cif" && extension != ".xml") return {loadStructureFile(path)};
    ReadNotes fileNotes;
    const StructureReader reader;
    std::vector<CifBlock> blocks =
        extension == ".cif" ? reader.readCifBlocks(path, &fileNotes) : reader.readFoxCrystals(path, &fileNotes);
    // When no block has atoms, one entry still carries the file's notes, so the caller sees why
    // nothing was read.
    if (blocks.empty()) {
        LoadedFile file;
        file.structure.fileName = name;
        file.structure.filePath = path;
        file.report = makeLoadReport(name, path, file.structure, fileNotes);
        return {file};
    }
    std::vector<LoadedFile> files;
    for (CifBlock& block : blocks) {
        LoadedFile file;
        // Suffixes appear only when the file gave several blocks: "a.cif:b1" and "a.cif:b2", but
        // plain "a.cif" for one. readStructureAgain relies on this.
        const std::string entry = blocks.size() > 1 ? name + ":" + block.name : name;
        file.structure = std::move(block.structure);
        file.structure.fileName = entry;
        file.structure.filePath = blocks.size() > 1 ? path + ":" + block.name : path;
        // File-level problems go ahead of each block's own, so every entry's report lists them
        // first.
        block.notes.problems.insert(block.notes.problems.begin(), fileNotes.problems.begin(), fileNotes.problems.end());
        file.report = makeLoadReport(entry, path, file.structure, block.notes);
        files.push_back(std::move(file));
    }
    return files;
}

bool readStructureAgain(const std::string& filePath, LoadedStructure& out) {
    std::error_code error;
    std::string file = filePath;
    // Only a path that does not exist as given is cut at its last colon, so a file whose own name
    // holds a colon is still opened whole.
    if (!std::filesystem::exists(file, error) && file.rfind(':') != std::string::npos)
        file = file.substr(0, file.rfind(':'));  // "file.cif:block"
    for (LoadedFile& loaded : loadStructureFiles(file))
        if (loaded.structure.filePath == filePath && loadSucceeded(loaded.report)) {
            out = std::move(loaded.structure);
            return true;
        }
    return false;
}
