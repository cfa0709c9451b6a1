/*
 * Opens structure files for reading and frames each read of them. A path is first checked by its
 * kind and by its first bytes. A ".gz" name is then opened as a decompressing stream, and any
 * other as a WatchedFileStream that notes the file's size and modification time. readLine splits
 * either stream into lines under a length cap. readLogged logs the start and runs the parser. It
 * then drains a compressed stream to its end and compares a plain file with what was remembered,
 * refusing the whole read on damage or change. Only a read that passes both checks gets its
 * shared-site findings.
 */
#include "io/input_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <map>

#include "io/gzip_stream.h"
#include "io/run_log.h"
#include "symmetry/coincident_sites.h"

namespace {

// Why the file at `path` is no readable text, judged by its first bytes; empty
// when it is. Steps `in` back to its start (past a UTF-8 byte-order mark).
std::string textProblem(std::istream& in, bool canSeek) {
    char head[4096];
    in.read(head, sizeof head);
    const std::size_t got = static_cast<std::size_t>(in.gcount());
    // A file shorter than 4096 bytes leaves eofbit and failbit set; clearing them lets the seek
    // and the parser's reads go on.
    in.clear();
    if (canSeek) in.seekg(0);
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(head[i]); };
    if (got >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF)))
        return "encoding: UTF-16 text; save it as UTF-8 or ASCII";
    // A NUL byte anywhere in the head marks binary data.
    if (std::find(head, head + got, '\0') != head + got) return "binary data, not a text file";
    // Only a seekable stream can skip the UTF-8 mark, by starting again at byte 3; an unseekable
    // one has already been read past its head.
    if (canSeek && got >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) in.seekg(3);
    return std::string();
}

std::string fileProblem(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    // The error_code overload keeps a failed lookup from throwing.
    const fs::file_status status = fs::status(path, error);
    if (!fs::exists(status)) return "does not exist";
    if (fs::is_directory(status)) return "is a folder, not a file";
    if (!fs::is_regular_file(status)) return "not a regular file (a pipe, device or socket)";
    return std::string();
}

}  // namespace

bool openForReading(const std::string& path, std::ifstream& in, std::string* reason) {
    auto fail = [reason](const std::string& why) {
        if (reason) *reason = why;
        return false;
    };
    if (const std::string problem = fileProblem(path); !problem.empty()) return fail(problem);
    in.open(path, std::ios::in | std::ios::binary);
    // errno is read straight after the failed open so that it names its cause.
    if (!in.is_open()) return fail(std::string("cannot be read (") + std::strerror(errno) + ")");
    if (const std::string problem = textProblem(in, true); !problem.empty()) return fail(problem);
    return true;
}

bool WatchedFileStream::remember() {
    std::error_code error;
    // The size and the raw tick count of the last-write time are stored. change() compares them
    // with a second reading, so their unit does not matter as long as both readings come from the
    // same clock.
    size_ = std::filesystem::file_size(path_, error);
    if (error) return false;
    const auto time = std::filesystem::last_write_time(path_, error);
    if (error) return false;
    modified_ = static_cast<long long>(time.time_since_epoch().count());
    return true;
}

std::string WatchedFileStream::change() const {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path_, error);
    // A size that can no longer be read means the path no longer leads to a readable file.
    if (error) return "the file went away while it was read";
    const auto time = std::filesystem::last_write_time(path_, error);
    // A failing time lookup counts as a change too.
    if (size != size_ || error || static_cast<long long>(time.time_since_epoch().count()) != modified_)
        return "the file changed while it was read (another program writing it?)";
    return std::string();
}

std::unique_ptr<std::istream> openStructureStream(const std::string& path, std::string* reason) {
    if (!isGzipPath(path)) {
        auto in = std::make_unique<WatchedFileStream>(path);
        if (!openForReading(path, *in, reason)) return nullptr;
        // The snapshot is taken after the open succeeded, so it describes the file as it is being
        // read.
        in->remember();
        return in;
    }
    auto fail = [reason](const std::string& why) {
        if (reason) *reason = why;
        return nullptr;
    };
    if (const std::string problem = fileProblem(path); !problem.empty()) return fail(problem);
    {
        // The probe checks the text and the integrity of the first block, then closes at the end
        // of this scope. textProblem cannot seek it back, so the stream handed out is a fresh one
        // that starts at the first byte.
        GzipInputStream probe(path);
        if (!probe.isOpen()) return fail(std::string("cannot be read (") + std::strerror(errno) + ")");
        if (const std::string problem = textProblem(probe, false); !problem.empty()) return fail(problem);
        // Corrupt or cut-short data within the first 4096 bytes is found here, before any parser
        // runs.
        if (!probe.error().empty()) return fail(probe.error() + "; nothing read");
    }
    return std::make_unique<GzipInputStream>(path);
}

bool readLine(std::istream& in, std::string& line, bool* tooLong) {
    line.clear();
    std::streambuf* buffer = in.rdbuf();
    // A stream already at its end or failed yields nothing, so the call after the last line
    // returns false.
    if (!in.good() || !buffer) return false;
    bool any = false;
    for (;;) {
        // Characters come straight from the buffer one at a time, so line ends and the length cap
        // are handled here rather than by getline.
        const int c = buffer->sbumpc();
        if (c == std::char_traits<char>::eof()) {
            in.setstate(std::ios::eofbit);
            // A last line without a line end still counts: "abc" at the end gives the line "abc"
            // and true, with eofbit set so that the next call returns false.
            return any;
        }
        any = true;
        if (c == '\n') return true;
        if (c == '\r') {
            // This peeks so that CR LF ends one line, while after a lone CR the next character
            // starts the next line.
            if (buffer->sgetc() == '\n') buffer->sbumpc();
            return true;
        }
        // The cap is checked before each character is kept. A line of exactly maxLineLength (16
        // MiB) characters followed by its end passes; one more character fails.
        if (line.size() >= maxLineLength) {
            if (tooLong) *tooLong = true;
            in.setstate(std::ios::failbit);
            return false;
        }
        line.push_back(static_cast<char>(c));
    }
}

CrystalStructure readLogged(std::istream* in, const std::string& startLine, ReadNotes* notes,
                            const std::function<CrystalStructure(std::istream&, ReadNotes&)>& parse,
                            const std::string& failure) {
    ReadNotes local;
    ReadNotes& n = notes ? *notes : local;
    // The notes are reset even when the caller passed its own, so nothing from an earlier read
    // carries over.
    n = ReadNotes{};
    appendToLog(startLine);
    if (!in) {
        appendToLog("fail()");
        if (!failure.empty()) n.problems.push_back(failure);
        return CrystalStructure();
    }
    n.opened = true;
    CrystalStructure structure = parse(*in, n);
    // A compressed file is checked to its end: data cut short or corrupt makes
    // the whole read fail, not a smaller structure.
    if (auto* gzip = dynamic_cast<GzipInputStream*>(in)) {
        char rest[1 << 14];
        // read() turns false at the stream's end, so this loop drains everything the parser left,
        // and it stops early once the buffer records an error.
        while (gzip->error().empty() && gzip->read(rest, sizeof rest)) {
        }
        if (!gzip->error().empty()) {
            // What the parser made of the broken text follows from it: only the cause is said.
            n.problems.assign(1, gzip->error() + "; nothing read");
            n.refused = true;
            return CrystalStructure();
        }
    }
    // A file that changed under the reader gave a mixture of two files.
    if (auto* watched = dynamic_cast<WatchedFileStream*>(in)) {
        const std::string change = watched->change();
        if (!change.empty()) {
            n.problems.assign(1, change + "; nothing read");
            n.refused = true;
            return CrystalStructure();
        }
    }
    // This is reached only by a read that passed both checks.
    noteSharedSites(structure, n);
    return structure;
}

std::vector<CifBlock> readLoggedBlocks(std::istream* in, const std::string& startLine, ReadNotes* notes,
                                       const std::function<std::vector<CifBlock>(std::istream&, ReadNotes&)>& parse,
                                       const std::string& failure) {
    std::vector<CifBlock> blocks;
    ReadNotes local;
    ReadNotes& fileNotes = notes ? *notes : local;
    // readLogged's checks run around the block parser. The lambda keeps the blocks and hands back
    // an empty structure, so the file's own notes get the open, drain and change findings.
    readLogged(in, startLine, &fileNotes,
               [&](std::istream& stream, ReadNotes& n) {
                   blocks = parse(stream, n);
                   return CrystalStructure();
               },
               failure);
    // A refused file gives no blocks, not even those parsed before the damage showed.
    if (fileNotes.refused) return {};
    // Each block's site findings go into its own notes, not the file's.
    for (CifBlock& block : blocks) noteSharedSites(block.structure, block.notes);
    return blocks;
}

std::vector<CifBlock> readLoggedBlocks(const std::string& path, const std::string& startLine, ReadNotes* notes,
                                       const std::function<std::vector<CifBlock>(std::istream&, ReadNotes&)>& parse) {
    std::string reason;
    // The stream lives until this call returns. A failed open gives a null stream, and its reason
    // becomes the failure problem.
    const std::unique_ptr<std::istream> in = openStructureStream(path, &reason);
    return readLoggedBlocks(in.get(), startLine, notes, parse, reason);
}

void noteSharedSites(CrystalStructure& structure, ReadNotes& notes) {
    // Atoms the file lists separately on one site (mixed or disordered sites)
    // are kept apart; the user should know they were found, one line a site.
    const std::vector<AtomSite>& atoms = structure.originalAtoms();
    // The returned atoms are discarded; the call is made before the site queries below.
    structure.getCellAtoms();
    // Named up to a handful; a site shared by thousands of atoms stays one short line.
    constexpr std::size_t named = 8;
    for (const std::vector<std::size_t>& site : coincidentSites(structure)) {
        std::string names;
        // Beyond eight atoms, seven are named and the rest are counted: a site of 10 gives seven
        // names and then " and 3 more". A site of exactly eight names all eight.
        const std::size_t shown = site.size() > named ? named - 1 : site.size();
        for (std::size_t k = 0; k < shown; ++k)
            names += (k == 0 ? "" : k + 1 == site.size() ? " and " : ", ") + atoms[site[k]].label();
        if (shown < site.size()) names += " and " + std::to_string(site.size() - shown) + " more";
        // Two atoms read "both"; three or more read "all" with their count, as in "all 3".
        notes.siteLines.push_back("atoms " + names + " share one site; " + (site.size() == 2 ? "both" : "all") +
                                  (site.size() > 2 ? " " + std::to_string(site.size()) : std::string()) +
                                  " are kept with their occupancies");
    }
    for (const SharedOverlap& overlap : structure.sharedOverlaps()) {
        std::string names;
        for (std::size_t k = 0; k < overlap.atoms.size(); ++k)
            names += (k == 0 ? "" : k + 1 == overlap.atoms.size() ? " and " : ", ") + atoms[overlap.atoms[k]].label();
        char figures[96];
        std::snprintf(figures, sizeof figures, "up to %.2f A apart; occupancies scaled by %.3g", overlap.distance,
                      overlap.factor);
        notes.siteLines.push_back("atoms " + names + " overlap on one site (" + figures +
                                  ", so that the site holds one atom, as the file's dynamical occupancy correction asks)");
    }
    const std::vector<MergedImages>& merged = structure.mergedImages();
    // mergedImages is indexed like the original atoms; bounding i by both sizes keeps atoms[i] in
    // range.
    for (std::size_t i = 0; i < merged.size() && i < atoms.size(); ++i) {
        // An atom with fewer than two merged images had nothing taken together.
        if (merged[i].positions < 2) continue;
        char distance[32];
        std::snprintf(distance, sizeof distance, "%.2f", merged[i].farthest);
        notes.siteLines.push_back(atoms[i].label() + " lies " + distance + " A from a special position; its " +
                                  std::to_string(merged[i].positions) + " images are taken as one atom");
    }
}
