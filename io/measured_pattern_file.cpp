/*
 * Reads a measured powder pattern in one of two forms, chosen by a ".xml" ending of the name after
 * any ".gz". One form is whitespace-separated columns of 2-theta, intensity and an optional sigma;
 * the other is the first X-ray pattern in a FOX XML file. Both open the file as structure files
 * are opened, fill one MeasuredPattern and record a problem in its text. The XML reader feeds
 * expat in blocks and keeps a stack of element names, so each value is taken only under the right
 * parent. A last check requires 2-theta to rise from the first point to the last.
 */
#include "io/measured_pattern_file.h"

#include <expat.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <type_traits>
#include <vector>

#include "io/input_file.h"

namespace {

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The whitespace-separated numbers of a line; false at the first word that is none.
bool numbersOf(const std::string& line, std::vector<double>& values, std::string& bad) {
    values.clear();
    std::istringstream words(line);
    for (std::string word; words >> word;) {
        char* end = nullptr;
        const double v = std::strtod(word.c_str(), &end);
        // The whole word must be a number: in "1.5x" end stops on the x, and infinities and NaN
        // are refused.
        if (!end || *end != '\0' || !std::isfinite(v)) {
            bad = word;
            return false;
        }
        values.push_back(v);
    }
    return true;
}

void readColumns(std::istream& in, MeasuredPattern& m) {
    std::string line, bad;
    std::vector<double> values;
    // number counts every line, blank and comment lines included, so a problem names the line as
    // it stands in the file.
    for (std::size_t number = 1; readLine(in, line); ++number) {
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#') continue;
        // A lone value with no bad word is too few numbers; a word that is not a number is quoted
        // as it stands.
        if (!numbersOf(line, values, bad) || values.size() < 2) {
            m.problem = "line " + std::to_string(number) + ": " +
                        (values.size() < 2 && bad.empty() ? "needs 2-theta and an intensity"
                                                          : "'" + bad + "' is not a number");
            return;
        }
        // Equal 2-theta values fail as well, since each must be strictly larger than the one
        // before.
        if (!m.twoTheta.empty() && !(values[0] > m.twoTheta.back())) {
            m.problem = "line " + std::to_string(number) + ": 2-theta " + std::to_string(values[0]) +
                        " does not increase on the line before";
            return;
        }
        m.twoTheta.push_back(values[0]);
        m.intensity.push_back(values[1]);
        if (values.size() > 2) m.sigma.push_back(values[2]);
    }
    // A third column on only some lines gives sigmas that cannot be matched to points, so all are
    // dropped: 3 points with sigma on 2 keep none.
    if (!m.sigma.empty() && m.sigma.size() != m.intensity.size()) m.sigma.clear();
    if (m.twoTheta.size() < 2) m.problem = "fewer than two points";
}

// The first X-ray PowderPattern of a FOX file. Only the pattern's own
// elements count: a PowderPatternCrystal inside it has a Radiation of its own.
class FoxPatternParser {
public:
    explicit FoxPatternParser(MeasuredPattern& m) : m_(m) {}

    void parse(std::istream& in) {
        // The parser is freed by XML_ParserFree on every way out of parse.
        const std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
            XML_ParserCreate(nullptr), &XML_ParserFree);
        XML_SetUserData(parser.get(), this);
        XML_SetElementHandler(parser.get(), &FoxPatternParser::onStart, &FoxPatternParser::onEnd);
        XML_SetCharacterDataHandler(parser.get(), &FoxPatternParser::onText);
        char buffer[1 << 16];
        // Reading stops once the pattern is complete, so the rest of a large file is never parsed.
        while (!done_) {
            in.read(buffer, sizeof buffer);
            const auto got = static_cast<int>(in.gcount());
            // A block of zero bytes marks the end of the input for expat.
            if (XML_Parse(parser.get(), buffer, got, got == 0) == XML_STATUS_ERROR) {
                // An error met in the same block after the pattern was complete does not concern
                // the pattern.
                if (done_) break;
                m_.problem = "line " + std::to_string(XML_GetCurrentLineNumber(parser.get())) + ": " +
                             XML_ErrorString(XML_GetErrorCode(parser.get()));
                return;
            }
            if (got == 0) break;
        }
        if (!found_) m_.problem = "no X-ray powder pattern (PowderPattern with its data) in the file";
    }

private:
    static const char* attribute(const XML_Char** attributes, const char* name) {
        // expat passes attributes as name/value pairs ending in a null name.
        for (int i = 0; attributes[i]; i += 2)
            if (std::strcmp(attributes[i], name) == 0) return attributes[i + 1];
        return nullptr;
    }

    static void onStart(void* self, const XML_Char* name, const XML_Char** attributes) {
        static_cast<FoxPatternParser*>(self)->start(name, attributes);
    }
    static void onEnd(void* self, const XML_Char* name) { static_cast<FoxPatternParser*>(self)->end(name); }
    static void onText(void* self, const XML_Char* text, int length) {
        auto* p = static_cast<FoxPatternParser*>(self);
        // Text is kept only from a start tag inside a pattern to the next tag, so text_ holds a
        // leaf element's own content.
        if (p->collecting_) p->text_.append(text, static_cast<std::size_t>(length));
    }

    void start(const char* name, const XML_Char** attributes) {
        // Every element is pushed, even outside patterns, so that end() can always pop and parents
        // stay right.
        path_.push_back(name);
        text_.clear();
        if (done_) return;
        const std::string here = name;
        if (here == "PowderPattern" && path_.size() >= 1) {
            // A new pattern: what an earlier, non-X-ray one gave is dropped.
            m_ = MeasuredPattern{};
            const char* title = attribute(attributes, "Name");
            m_.name = title ? title : "";
            inPattern_ = true;
            xray_ = false;
            tube_ = false;
            return;
        }
        if (!inPattern_) return;
        const std::string parent = path_.size() >= 2 ? path_[path_.size() - 2] : "";
        // Only the presence of the XRayTube attribute is used; its value is not read.
        if (here == "Radiation" && parent == "PowderPattern") tube_ = attribute(attributes, "XRayTube") != nullptr;
        if (here == "Option" && parent == "Radiation" && grandParentIsPattern()) {
            const char* option = attribute(attributes, "Name");
            const char* choice = attribute(attributes, "ChoiceName");
            if (option && choice && std::strcmp(option, "Radiation") == 0) xray_ = std::strcmp(choice, "X-Ray") == 0;
        }
        if (here == "Par") {
            const char* par = attribute(attributes, "Name");
            // The Name of a Par element is kept until its end tag, where its text is read
            // according to that name.
            parName_ = par ? par : "";
        }
        if (here == "IobsSigmaWeightList" && parent == "PowderPattern") {
            const char* min = attribute(attributes, "TThetaMin");
            const char* step = attribute(attributes, "TThetaStep");
            // The list holds no 2-theta values, so each point's position comes from these two
            // attributes; a missing attribute counts as 0.
            listMin_ = min ? std::atof(min) : 0;
            listStep_ = step ? std::atof(step) : 0;
        }
        collecting_ = true;
    }

    bool grandParentIsPattern() const { return path_.size() >= 3 && path_[path_.size() - 3] == "PowderPattern"; }

    void end(const char* name) {
        const std::string here = name;
        const std::string parent = path_.size() >= 2 ? path_[path_.size() - 2] : "";
        if (inPattern_ && !done_) {
            std::istringstream numbers(text_);
            if (here == "Par" && parent == "PowderPattern" && (parName_ == "Zero" || parName_ == "2ThetaZero"))
                numbers >> m_.zeroShift;
            else if (here == "Par" && parent == "Radiation" && grandParentIsPattern() && parName_ == "Wavelength")
                numbers >> m_.wavelength;
            else if (here == "XRayTubeDeltaLambda" && grandParentIsPattern())
                numbers >> deltaLambda_;
            else if (here == "XRayTubeAlpha2Alpha1Ratio" && grandParentIsPattern())
                numbers >> m_.alpha2Ratio;
            else if ((here == "TThetaIntensityList" || here == "XIntensityList") && parent == "PowderPatternBackground") {
                // Background points come as triples; the third value is read and dropped.
                for (double x, y, s; numbers >> x >> y >> s;) m_.background.push_back({x, y});
            } else if (here == "IobsSigmaWeightList" && parent == "PowderPattern") {
                std::size_t k = 0;
                // These are triples of intensity, sigma and weight. Point k lies at the minimum
                // plus k steps, so a minimum of 10 and a step of 0.02 put the third point (k = 2)
                // at 10.04.
                for (double y, s, w; numbers >> y >> s >> w; ++k) {
                    m_.twoTheta.push_back(listMin_ + double(k) * listStep_);
                    m_.intensity.push_back(y);
                    m_.sigma.push_back(s);
                }
            } else if (here == "XIobsSigmaWeightList" && parent == "PowderPattern") {
                // These are quadruples of 2-theta, intensity, sigma and weight; the weights are
                // dropped.
                for (double x, y, s, w; numbers >> x >> y >> s >> w;) {
                    m_.twoTheta.push_back(x);
                    m_.intensity.push_back(y);
                    m_.sigma.push_back(s);
                }
            } else if (here == "PowderPattern") {
                inPattern_ = false;
                // A pattern that is not X-ray, or has fewer than two points, leaves the search
                // going; the next PowderPattern start clears what it gave.
                if (xray_ && m_.twoTheta.size() >= 2) {
                    // A tube's wavelength is the doublet's mean: K-alpha1 lies below it.
                    if (tube_ && m_.alpha2Ratio > 0 && deltaLambda_ > 0) {
                        // With ratio r, K-alpha1 is the mean minus delta·r/(1+r). A mean of 1.5, a
                        // delta of 0.004 and an r of 0.5 give 1.498667 and a K-alpha2 of 1.502667,
                        // whose weighted mean is again 1.5.
                        m_.wavelength -= deltaLambda_ * m_.alpha2Ratio / (1 + m_.alpha2Ratio);
                        m_.alpha2Wavelength = m_.wavelength + deltaLambda_;
                    } else {
                        // Without a full doublet, the pattern is taken as having one wavelength.
                        m_.alpha2Ratio = 0;
                    }
                    found_ = done_ = true;
                }
            }
        }
        text_.clear();
        collecting_ = false;
        path_.pop_back();
    }

    MeasuredPattern& m_;
    std::vector<std::string> path_;
    std::string text_, parName_;
    bool collecting_ = false, inPattern_ = false, xray_ = false, tube_ = false, found_ = false, done_ = false;
    double listMin_ = 0, listStep_ = 0, deltaLambda_ = 0;
};

}  // namespace

MeasuredPattern readMeasuredPattern(const std::string& path) {
    MeasuredPattern m;
    m.name = std::filesystem::path(path).filename().string();
    std::string reason;
    const std::unique_ptr<std::istream> in = openStructureStream(path, &reason);
    if (!in) {
        m.problem = reason.empty() ? "cannot be opened" : reason;
        return m;
    }
    std::string plain = path;
    if (endsWith(plain, ".gz")) plain.resize(plain.size() - 3);
    // Only ".xml" or ".XML" exactly selects the XML reader; any other name is read as columns.
    if (endsWith(plain, ".xml") || endsWith(plain, ".XML")) {
        const std::string name = m.name;
        FoxPatternParser(m).parse(*in);
        // A PowderPattern start resets the pattern, so a pattern without a Name attribute falls
        // back to the file's name.
        if (m.name.empty()) m.name = name;
    } else {
        readColumns(*in, m);
    }
    // In FOX data, a step of zero places every point at one 2-theta value, which this check
    // catches.
    if (m.problem.empty() && (m.twoTheta.empty() || !(m.twoTheta.front() < m.twoTheta.back())))
        m.problem = "no increasing 2-theta values";
    return m;
}
