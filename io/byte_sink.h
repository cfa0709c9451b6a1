#pragma once

#include <cstddef>
#include <functional>
#include <string>

// Where a large output goes piece by piece (a file, a stream, a string), so
// that it is never held whole in memory.
using ByteSink = std::function<void(const char* data, std::size_t size)>;
// Writes a whole output into the sink it is given.
using ByteProducer = std::function<void(const ByteSink& sink)>;

// A producer's output as one string, for small outputs and tests.
inline std::string producedText(const ByteProducer& produce) {
    std::string text;
    produce([&text](const char* data, std::size_t size) { text.append(data, size); });
    return text;
}
