/*
 * Decompresses a gzip file on demand for a std::istream. Each underflow fills the 64 KiB get area
 * from gzread. A failed read records its cause in error_ before it reports the end of the stream,
 * so callers must check error() to tell a damaged file from a finished one. The two helpers judge
 * compression by a case-insensitive ".gz" ending of the name.
 */
#include "io/gzip_stream.h"

#include <zlib.h>

#include <cctype>

GzipStreamBuffer::GzipStreamBuffer(const std::string& path) {
    file_ = gzopen(path.c_str(), "rb");
    if (file_) gzbuffer(static_cast<gzFile>(file_), 1 << 16);
    // An empty get area makes the first read call underflow.
    setg(buffer_, buffer_, buffer_);
}

GzipStreamBuffer::~GzipStreamBuffer() {
    if (file_) gzclose(static_cast<gzFile>(file_));
}

GzipStreamBuffer::int_type GzipStreamBuffer::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (!file_) return traits_type::eof();
    const int got = gzread(static_cast<gzFile>(file_), buffer_, sizeof buffer_);
    // Zero is returned both at a normal end and on failure; gzerror tells the two apart.
    if (got <= 0) {
        // A stream cut short ends like a whole one but for zlib's error code.
        int code = 0;
        const char* message = gzerror(static_cast<gzFile>(file_), &code);
        if (code == Z_BUF_ERROR) {
            error_ = "compressed data cut short";
        } else if (got < 0 || (code != Z_OK && code != Z_STREAM_END)) {
            // zlib puts the path before its reason; the reader names the file itself.
            std::string reason = message ? message : "gzip";
            const std::size_t colon = reason.rfind(": ");
            if (colon != std::string::npos) reason = reason.substr(colon + 2);
            error_ = "corrupt compressed data (" + reason + ")";
        }
        return traits_type::eof();
    }
    setg(buffer_, buffer_, buffer_ + got);
    return traits_type::to_int_type(*gptr());
}

bool isGzipPath(const std::string& path) {
    if (path.size() < 3) return false;
    std::string end = path.substr(path.size() - 3);
    // "DATA.GZ" ends in ".GZ", which becomes ".gz" here, so it matches.
    for (char& c : end) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return end == ".gz";
}

std::string withoutGzipExtension(const std::string& path) {
    return isGzipPath(path) ? path.substr(0, path.size() - 3) : path;
}
