/*
 * Collects everything written to stream() in memory_ until a write would take the total past
 * memoryBytes_, then moves the held text into a temporary file and keeps writing there. copyTo
 * replays the text in the order it was written. Once problem_ is set, all further text is dropped.
 */
#include "io/output_spool.h"

#include <cerrno>
#include <cstring>

// buffer_ and stream_ are declared after the members they use, so initialization builds them in an
// order that hands stream_ a ready buffer.
OutputSpool::OutputSpool(std::size_t memoryBytes) : memoryBytes_(memoryBytes), buffer_(*this), stream_(&buffer_) {}

OutputSpool::~OutputSpool() {
    if (file_) std::fclose(file_);
}

// Buffer sets no put area, so every character and block goes straight to overflow or xsputn. An
// eof argument writes nothing and reports success.
OutputSpool::Buffer::int_type OutputSpool::Buffer::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    owner_.append(&ch, 1);
    return c;
}

std::streamsize OutputSpool::Buffer::xsputn(const char* data, std::streamsize size) {
    owner_.append(data, static_cast<std::size_t>(size));
    return size;
}

void OutputSpool::append(const char* data, std::size_t size) {
    if (!problem_.empty()) return;
    if (!file_ && memory_.size() + size <= memoryBytes_) {
        memory_.append(data, size);
        return;
    }
    if (!file_) {
        // Unnamed and removed at once: nothing is left behind, however the run ends.
        file_ = std::tmpfile();
        if (!file_ || std::fwrite(memory_.data(), 1, memory_.size(), file_) != memory_.size()) {
            problem_ = std::string("standard output could not be held in a temporary file: ") + std::strerror(errno);
            return;
        }
        // Swapping with an empty string gives the memory back, which clear() alone need not do.
        std::string().swap(memory_);
    }
    if (std::fwrite(data, 1, size, file_) != size)
        problem_ = std::string("standard output could not be held in a temporary file: ") + std::strerror(errno);
}

bool OutputSpool::copyTo(std::ostream& out) {
    if (!file_) {
        out.write(memory_.data(), static_cast<std::streamsize>(memory_.size()));
        return bool(out);
    }
    // The file position sits at the end after writing, so it is flushed and rewound before the
    // copy; reads then go in 64 KiB blocks.
    if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) return false;
    char block[1 << 16];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, file_)) > 0;)
        if (!out.write(block, static_cast<std::streamsize>(got))) return false;
    return bool(out);
}
