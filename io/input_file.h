#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <memory>
#include <istream>
#include <string>

#include "io/structure_reader.h"

// Opens a regular file of text for reading (binary: the readers handle line
// ends themselves) and steps over a UTF-8 byte-order mark. False, with the
// reason in `reason`, for a path that does not exist, a folder, anything but a
// regular file (a pipe or a device would hang or never end), a file that
// cannot be opened, UTF-16 text and binary data.
bool openForReading(const std::string& path, std::ifstream& in, std::string* reason = nullptr);

// A plain file's stream that remembers the file's size and modification time
// when it was opened, so that a read can tell whether another process changed
// the file meanwhile (cut it short, rewrote it).
class WatchedFileStream : public std::ifstream {
public:
    explicit WatchedFileStream(std::string path) : path_(std::move(path)) {}
    // Takes the file's size and time now; false when they cannot be read.
    bool remember();
    // Why the file is no longer the one opened, or empty.
    std::string change() const;

private:
    std::string path_;
    std::uintmax_t size_ = 0;
    long long modified_ = 0;
};

// The same for a structure file that may be gzip-compressed (a name ending in
// ".gz"): a stream of its text, or null with the reason.
std::unique_ptr<std::istream> openStructureStream(const std::string& path, std::string* reason = nullptr);

// One line, ended by LF, CR LF or a lone CR (old Mac files), without its end.
// False at the end of the stream, and when a line runs past maxLineLength:
// then `tooLong` is set and the rest is not read, so a huge file without line
// ends never fills the memory.
constexpr std::size_t maxLineLength = std::size_t(16) << 20;
bool readLine(std::istream& in, std::string& line, bool* tooLong = nullptr);

// The frame of every read: the start line in the run log, then `parse` on the
// stream, or "fail()" and an empty structure when there is no stream (null),
// with `failure` as the problem that says why.
// Atoms of the asymmetric unit that share a site are reported in the notes.
CrystalStructure readLogged(std::istream* in, const std::string& startLine, ReadNotes* notes,
                            const std::function<CrystalStructure(std::istream&, ReadNotes&)>& parse,
                            const std::string& failure = std::string());

// The same frame for a file of several structures (CIF data blocks, FOX
// crystals): `parse` gives them all, and each gets its site findings in its
// own notes. Empty, with "fail()" logged, when there is no stream.
std::vector<CifBlock> readLoggedBlocks(std::istream* in, const std::string& startLine, ReadNotes* notes,
                                       const std::function<std::vector<CifBlock>(std::istream&, ReadNotes&)>& parse,
                                       const std::string& failure = std::string());
// The same for the file at `path`, opened as openStructureStream opens it.
std::vector<CifBlock> readLoggedBlocks(const std::string& path, const std::string& startLine, ReadNotes* notes,
                                       const std::function<std::vector<CifBlock>(std::istream&, ReadNotes&)>& parse);

// Adds one problem for each pair of atoms of the asymmetric unit that share a site.
void noteSharedSites(CrystalStructure& structure, ReadNotes& notes);
