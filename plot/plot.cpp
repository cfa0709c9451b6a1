/*
 * Shared drawing helpers and the SVG writer. textBox estimates a label's extent, niceTicks and
 * tickLabel build 1-2-5 axes and their labels, and scaleColour maps a fraction onto the colour
 * scale. writePlotSvg turns a Plot's items, in order, into SVG elements and hands them to a sink
 * in pieces of about 64 KiB. Text is escaped for XML, and numbers are printed with two decimals,
 * non-finite ones as 0. plotSvg returns the same output as one string.
 */
#include "plot/plot.h"

#include "plot/png_image.h"

#include "io/utf8.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

TextBox textBox(const PlotText& t) {
    // The width is estimated at 0.6 font sizes per byte, not per character. E.g. size 11 and ten
    // bytes give 66, so an End anchor starts at x - 66.
    const double length = 0.6 * t.size * double(t.text.size());
    double start = t.anchor == PlotText::Anchor::Start ? 0 : t.anchor == PlotText::Anchor::End ? -length : -length / 2;
    // Vertical text reads upward from (x, y), so its box spans the length above y, shifted by the
    // anchor offset.
    if (t.vertical) return {t.x - 0.8 * t.size, t.y - start - length, t.size, length};
    return {t.x + start, t.y - 0.8 * t.size, length, t.size};
}

std::vector<double> niceTicks(double top, int count) {
    if (!(top > 0) || !std::isfinite(top)) top = 1;
    // The step is the smallest of 1, 2, 5 or 10 times a power of ten that reaches top/count. E.g.
    // top 37 and count 6 give rough 6.17, power 1, step 10 and ticks 0 to 40.
    const double rough = top / std::max(1, count);
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = power;
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= rough) {
            step = m * power;
            break;
        }
    std::vector<double> ticks;
    for (int k = 0; k <= 1000; ++k) {
        ticks.push_back(k * step);
        // The relative slack keeps a top that is already a multiple from gaining an extra tick,
        // and at most 1001 ticks bound the loop.
        if (k * step >= top * (1 - 1e-9)) break;
    }
    return ticks;
}

std::string tickLabel(double value, double step) {
    // Gives enough decimals to show the step: 0.05 gives 2, 10 gives 0 after the clamp. The 1e-9
    // keeps step 0.1 at one decimal despite rounding in log10.
    const int decimals = std::clamp(static_cast<int>(std::ceil(-std::log10(step) - 1e-9)), 0, 6);
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

Rgb scaleColour(double f) {
    if (!(f >= 0)) f = 1;  // NaN, and the -1 of rows that cannot be compared: far
    f = std::min(f, 1.0);
    // Viridis at seventeen evenly spaced stops; linear between them it stays
    // within two units of the full table.
    static const Rgb stops[] = {{68, 1, 84},    {72, 24, 106},  {71, 45, 123},  {66, 64, 134},  {59, 82, 139},
                                {51, 99, 141},  {44, 114, 142}, {38, 130, 142}, {33, 145, 140}, {31, 160, 136},
                                {40, 174, 128}, {63, 188, 115}, {94, 201, 98},  {132, 212, 75}, {173, 220, 48},
                                {216, 226, 25}, {253, 231, 37}};
    constexpr int last = static_cast<int>(std::size(stops)) - 1;
    // Position along the sixteen intervals. i stops at last - 1, so f = 1 lands at t = 1 of the
    // final interval instead of reading past the table.
    const double position = f * last;
    const int i = std::min(last - 1, static_cast<int>(position));
    const double t = position - i;
    // The uint8 operands promote to int, so a falling channel gives a negative difference, not a
    // wrapped one.
    auto mix = [t](std::uint8_t a, std::uint8_t b) { return static_cast<std::uint8_t>(std::lround(a + (b - a) * t)); };
    return {mix(stops[i].red, stops[i + 1].red), mix(stops[i].green, stops[i + 1].green),
            mix(stops[i].blue, stops[i + 1].blue)};
}

namespace {

std::string escaped(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (static_cast<unsigned char>(c) >= 0x80) {
            // File names may hold any bytes; XML takes well-formed UTF-8 only.
            const std::size_t length = utf8Length(text, i);
            // A length of 0 puts one replacement character in place of that single byte, and the
            // scan resumes at the next byte.
            if (length == 0) {
                out += "\xEF\xBF\xBD";  // U+FFFD
            } else {
                out.append(text, i, length);
                // Minus one, because the loop's ++i adds the last byte.
                i += length - 1;
            }
            continue;
        }
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default:
                // Control characters are not allowed in XML.
                if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out += c;
        }
    }
    return out;
}

std::string colour(Rgb c) {
    char text[16];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", c.red, c.green, c.blue);
    return text;
}

std::string number(double v) {
    char text[32];
    // Non-finite values print as 0, since SVG attributes take no NaN or inf.
    std::snprintf(text, sizeof text, "%.2f", std::isfinite(v) ? v : 0.0);
    return text;
}

}  // namespace

std::string plotSvg(const Plot& plot, const std::string& title) {
    return producedText([&](const ByteSink& sink) { writePlotSvg(plot, title, sink); });
}

void writePlotSvg(const Plot& plot, const std::string& title, const ByteSink& sink) {
    std::string svg = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
                      number(plot.width) + "\" height=\"" + number(plot.height) + "\" viewBox=\"0 0 " +
                      number(plot.width) + " " + number(plot.height) +
                      "\" font-family=\"DejaVu Sans, sans-serif\">\n<title>" + escaped(title) +
                      "</title>\n<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    // Small items gather in `svg`, handed on now and then.
    for (const auto& item : plot.items) {
        // The check runs before each item, so one item's text may push the buffer past the limit
        // before it is handed on.
        if (svg.size() > (1u << 16)) {
            sink(svg.data(), svg.size());
            svg.clear();
        }
        if (const auto* l = std::get_if<PlotLine>(&item)) {
            svg += "<line x1=\"" + number(l->x1) + "\" y1=\"" + number(l->y1) + "\" x2=\"" + number(l->x2) + "\" y2=\"" +
                   number(l->y2) + "\" stroke=\"" + colour(l->colour) + "\" stroke-width=\"" + number(l->width) + "\"";
            // Tips are keyed by item index, recovered from the element's address in the items
            // vector; only lines write them.
            const auto tip = plot.tips.find(static_cast<std::size_t>(&item - plot.items.data()));
            svg += tip == plot.tips.end() ? "/>\n" : "><title>" + escaped(tip->second) + "</title></line>\n";
        } else if (const auto* b = std::get_if<PlotBox>(&item)) {
            svg += "<rect x=\"" + number(b->x) + "\" y=\"" + number(b->y) + "\" width=\"" + number(b->width) +
                   "\" height=\"" + number(b->height) + "\" fill=\"" + colour(b->fill) + "\"/>\n";
        } else if (const auto* t = std::get_if<PlotText>(&item)) {
            const char* anchor = t->anchor == PlotText::Anchor::Start ? "start"
                                 : t->anchor == PlotText::Anchor::End ? "end"
                                                                      : "middle";
            svg += "<text x=\"" + number(t->x) + "\" y=\"" + number(t->y) + "\" font-size=\"" + number(t->size) +
                   "\" text-anchor=\"" + anchor + "\"";
            // The rotation turns about the text's own anchor point.
            if (t->vertical) svg += " transform=\"rotate(-90 " + number(t->x) + " " + number(t->y) + ")\"";
            svg += ">" + escaped(t->text) + "</text>\n";
        } else if (const auto* path = std::get_if<PlotPath>(&item)) {
            svg += "<polyline fill=\"none\" stroke=\"" + colour(path->colour) + "\" stroke-width=\"" +
                   number(path->width) + "\" points=\"";
            for (std::size_t k = 0; k < path->points.size(); ++k) {
                svg += (k ? " " : "") + number(path->points[k].first) + "," + number(path->points[k].second);
                // Long polylines are also handed on within their points list.
                if (svg.size() > (1u << 16)) {
                    sink(svg.data(), svg.size());
                    svg.clear();
                }
            }
            svg += "\"/>\n";
        } else if (const auto* image = std::get_if<PlotImage>(&item)) {
            svg += "<image x=\"" + number(image->x) + "\" y=\"" + number(image->y) + "\" width=\"" +
                   number(image->width) + "\" height=\"" + number(image->height) +
                   "\" preserveAspectRatio=\"none\" style=\"image-rendering:pixelated\" href=\"data:image/png;base64,";
            // The buffer is handed on first, so the encoded PNG goes straight to the sink after
            // the open href attribute.
            sink(svg.data(), svg.size());
            svg.clear();
            // The PNG in base64, a few kilobytes at a time.
            const std::string png = indexedPng(image->columns, image->rows, image->palette, image->indices);
            // 3 << 12 is 12288 bytes, a multiple of three, so each piece encodes without padding
            // and the pieces join into one valid base64 string.
            constexpr std::size_t piece = 3 << 12;
            for (std::size_t at = 0; at < png.size(); at += piece) {
                const std::string encoded = base64(png.substr(at, piece));
                sink(encoded.data(), encoded.size());
            }
            svg += "\"/>\n";
        }
    }
    svg += "</svg>\n";
    // The closing tag goes out with whatever is still buffered.
    sink(svg.data(), svg.size());
}
