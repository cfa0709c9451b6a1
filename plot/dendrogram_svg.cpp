/*
 * Turns a DendrogramLayout into SVG text. A fixed header gives the surface size both as the
 * document size and as the viewBox. Each item is then written in drawing order by the write
 * overload that std::visit picks, inside one group that sets the font. Every text goes through
 * escaped on its way out.
 */
#include "plot/dendrogram_svg.h"

#include <cstddef>
#include <sstream>

#include "io/utf8.h"

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";

std::string escaped(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // A length of 0 marks a byte that starts no valid UTF-8 sequence. It becomes one
            // U+FFFD, and scanning resumes at the very next byte, so a lone 0xFF costs one
            // replacement and no following character is lost.
            const std::size_t length = utf8Length(text, i);
            if (length == 0) {
                out += kReplacement;
                ++i;
            } else {
                out.append(text, i, length);
                i += length;
            }
            continue;
        }
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default:
                // Below 0x20, XML 1.0 allows only tab, newline and carriage return; any other
                // control byte would make the document malformed.
                if (c < 0x20 && c != '\t' && c != '\n' && c != '\r')
                    out += kReplacement;
                else
                    out += static_cast<char>(c);
        }
        ++i;
    }
    return out;
}

std::string colour(Rgb c) {
    // The uint8_t channels promote to int, so their numbers are printed, not raw characters: {255,
    // 200, 20} gives "rgb(255,200,20)".
    return "rgb(" + std::to_string(c.red) + "," + std::to_string(c.green) + "," + std::to_string(c.blue) + ")";
}

void write(std::ostream& out, const LayoutRect& r) {
    out << "<rect x=\"" << r.left << "\" y=\"" << r.top << "\" width=\"" << r.width << "\" height=\"" << r.height
        << "\" fill=\"" << colour(r.fill) << "\" stroke=\"black\" stroke-width=\"" << r.penWidth << "\"/>\n";
}

void write(std::ostream& out, const LayoutLine& l) {
    out << "<line x1=\"" << l.x1 << "\" y1=\"" << l.y1 << "\" x2=\"" << l.x2 << "\" y2=\"" << l.y2
        << "\" stroke=\"black\" stroke-width=\"" << l.penWidth << "\"/>\n";
}

void write(std::ostream& out, const LayoutText& t) {
    // Hanging baseline: y is the top of the text, as the window draws it. Set
    // on each text because SVG 1.1 viewers do not inherit it from a group.
    out << "<text x=\"" << t.x << "\" y=\"" << t.y << "\" dominant-baseline=\"hanging\">" << escaped(t.text)
        << "</text>\n";
}

}  // namespace

std::string dendrogramSvg(const DendrogramLayout& layout, const std::string& title) {
    std::ostringstream out;
    // Width and height equal the viewBox, so one user unit is one pixel of the layout.
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" << layout.width << "\" height=\""
        << layout.height << "\" viewBox=\"0 0 " << layout.width << ' ' << layout.height << "\">\n"
        << "<title>" << escaped(title) << "</title>\n"
        << "<g font-family=\"sans-serif\" font-size=\"11px\" fill=\"black\">\n";
    for (const LayoutItem& item : layout.items) {
        // Shapes carry their own fill, so the group's black fill only reaches the texts.
        std::visit([&](const auto& shape) { write(out, shape); }, item);
    }
    out << "</g>\n</svg>\n";
    return out.str();
}
