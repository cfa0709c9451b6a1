/*
 * Builds an 8-bit indexed-colour PNG in memory and turns byte strings into base64 text. indexedPng
 * writes the signature and then the IHDR, PLTE, IDAT and IEND chunks through chunk, which frames
 * each one with its big-endian length and a zlib CRC-32. deflatedRows feeds the image rows through
 * a single deflate stream to make the IDAT data. base64 stands apart and can encode any bytes,
 * such as the finished PNG, for a data URI.
 */
#include "plot/png_image.h"

#include <zlib.h>

#include <stdexcept>

namespace {

// Writes the four bytes most significant first, as PNG needs for lengths, sizes and CRCs; for
// example 300 becomes 00 00 01 2C.
void putBigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xff);
}

// The CRC covers the four type bytes and the data but not the length, which is why the type is
// joined to the data before the checksum is taken.
void chunk(std::string& png, const char* type, const std::string& data) {
    putBigEndian(png, static_cast<std::uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    png += typed;
    putBigEndian(png, static_cast<std::uint32_t>(
                          crc32(0, reinterpret_cast<const Bytef*>(typed.data()), static_cast<uInt>(typed.size()))));
}

// The image rows, each after its filter byte (0: none), deflated a row at a
// time so that the unfiltered image is never held twice.
std::string deflatedRows(std::size_t width, std::size_t height, const std::vector<std::uint8_t>& indices) {
    z_stream z{};
    if (deflateInit(&z, 6) != Z_OK) throw std::runtime_error("zlib cannot start");
    std::string out;
    // row[0] is never overwritten, so every row keeps the filter byte 0 and only bytes 1 to width
    // take pixel indices.
    std::string row(width + 1, '\0');
    char buffer[1 << 16];
    // Runs height + 1 times: the extra pass, r == height, gives no input and asks Z_FINISH to
    // flush the stream and end it.
    for (std::size_t r = 0; r <= height; ++r) {
        const bool last = r == height;
        if (!last) std::copy(indices.begin() + static_cast<std::ptrdiff_t>(r * width),
                             indices.begin() + static_cast<std::ptrdiff_t>((r + 1) * width), row.begin() + 1);
        z.next_in = last ? nullptr : reinterpret_cast<Bytef*>(row.data());
        z.avail_in = last ? 0 : static_cast<uInt>(row.size());
        int status = Z_OK;
        // Repeats while deflate filled the whole buffer, since more output may be waiting; on the
        // last pass it also repeats until Z_STREAM_END.
        do {
            z.next_out = reinterpret_cast<Bytef*>(buffer);
            z.avail_out = sizeof buffer;
            status = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer, sizeof buffer - z.avail_out);
        } while (z.avail_out == 0 || (last && status != Z_STREAM_END));
    }
    deflateEnd(&z);
    return out;
}

}  // namespace

std::string indexedPng(std::size_t width, std::size_t height, const std::vector<Rgb>& palette,
                       const std::vector<std::uint8_t>& indices) {
    std::string png("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    putBigEndian(header, static_cast<std::uint32_t>(width));
    putBigEndian(header, static_cast<std::uint32_t>(height));
    header += std::string("\x08\x03\x00\x00\x00", 5);  // 8 bits, indexed colour, deflate, no filter choice, no interlace
    chunk(png, "IHDR", header);
    std::string colours;
    // Each palette entry adds three bytes, red, green and blue, so the PLTE length is three times
    // the palette size.
    for (const Rgb& c : palette) colours += {static_cast<char>(c.red), static_cast<char>(c.green), static_cast<char>(c.blue)};
    chunk(png, "PLTE", colours);
    chunk(png, "IDAT", deflatedRows(width, height, indices));
    chunk(png, "IEND", std::string());
    return png;
}

std::string base64(const std::string& bytes) {
    static const char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Rounds up to whole four-character groups: 7 bytes reserve (9 / 3) × 4 = 12 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const std::uint32_t v = std::uint32_t(std::uint8_t(bytes[i])) << 16 | std::uint32_t(std::uint8_t(bytes[i + 1])) << 8 |
                                std::uint8_t(bytes[i + 2]);
        out += {digits[v >> 18], digits[(v >> 12) & 63], digits[(v >> 6) & 63], digits[v & 63]};
    }
    // One byte left over makes two characters and two '='; two bytes left make three characters
    // and one '='.
    if (i + 1 == bytes.size()) {
        const std::uint32_t v = std::uint32_t(std::uint8_t(bytes[i])) << 16;
        out += {digits[v >> 18], digits[(v >> 12) & 63], '=', '='};
    } else if (i + 2 == bytes.size()) {
        const std::uint32_t v = std::uint32_t(std::uint8_t(bytes[i])) << 16 | std::uint32_t(std::uint8_t(bytes[i + 1])) << 8;
        out += {digits[v >> 18], digits[(v >> 12) & 63], digits[(v >> 6) & 63], '='};
    }
    return out;
}
