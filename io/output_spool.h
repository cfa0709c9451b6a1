#pragma once

#include <cstdio>
#include <memory>
#include <ostream>
#include <streambuf>
#include <string>

// Standard output held back until a run knows it will stand: a stream whose
// text is kept in memory and, past `memoryBytes`, in an unnamed temporary
// file, then copied out whole, or dropped.
class OutputSpool {
public:
    explicit OutputSpool(std::size_t memoryBytes = std::size_t(32) << 20);
    ~OutputSpool();
    OutputSpool(const OutputSpool&) = delete;
    OutputSpool& operator=(const OutputSpool&) = delete;

    std::ostream& stream() { return stream_; }
    // Empty, or why the spool lost text (no temporary file, a full disk).
    const std::string& problem() const { return problem_; }
    // Copies everything written so far to `out`; false when `out` failed.
    bool copyTo(std::ostream& out);

private:
    class Buffer : public std::streambuf {
    public:
        explicit Buffer(OutputSpool& owner) : owner_(owner) {}

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* data, std::streamsize size) override;

    private:
        OutputSpool& owner_;
    };
    void append(const char* data, std::size_t size);

    std::size_t memoryBytes_;
    std::string memory_;
    std::FILE* file_ = nullptr;
    std::string problem_;
    Buffer buffer_;
    std::ostream stream_;
};
