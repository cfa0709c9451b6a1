#pragma once

#include <istream>
#include <memory>
#include <streambuf>
#include <string>

// A gzip-compressed file read as a stream of its text, decompressed piece by
// piece as it is read (zlib), never whole.
class GzipStreamBuffer : public std::streambuf {
public:
    explicit GzipStreamBuffer(const std::string& path);
    ~GzipStreamBuffer() override;
    GzipStreamBuffer(const GzipStreamBuffer&) = delete;
    GzipStreamBuffer& operator=(const GzipStreamBuffer&) = delete;

    bool isOpen() const { return file_ != nullptr; }
    // Why the last read failed (corrupt data), empty when it did not.
    const std::string& error() const { return error_; }

protected:
    int_type underflow() override;

private:
    void* file_ = nullptr;  // gzFile
    char buffer_[1 << 16];
    std::string error_;
};

// The stream over such a buffer.
class GzipInputStream : public std::istream {
public:
    explicit GzipInputStream(const std::string& path) : std::istream(nullptr), buffer_(path) { rdbuf(&buffer_); }
    bool isOpen() const { return buffer_.isOpen(); }
    const std::string& error() const { return buffer_.error(); }

private:
    GzipStreamBuffer buffer_;
};

// Whether a path names a gzip-compressed file by its name (".gz", any case).
bool isGzipPath(const std::string& path);
// The path without a final ".gz", so that its extension tells the format.
std::string withoutGzipExtension(const std::string& path);
