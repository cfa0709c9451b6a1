/*
 * Turns a method and its settings into one line of name=value fields joined by semicolons, and
 * reads such a line back. Both directions walk the same two tables, numbers and switches, then the
 * peak shape. A field added to a table is therefore written and required at once, and a record
 * lacking it is refused. Reading gathers the fields into a map and takes each one out by name, so
 * their order in the line does not matter and anything left over is refused.
 */
#include "store/store_settings.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

namespace {

// Every field by name, read and written through one table.
std::vector<std::pair<const char*, double*>> numbers(SimilaritySettings& s) {
    PowderSettings& p = s.powder;
    // These names are the record's keys: renaming one makes every record already written
    // unreadable.
    return {{"from", &s.from},
            {"to", &s.to},
            {"step", &s.step},
            {"peak_width", &s.peakWidth},
            {"wavelength", &p.wavelength},
            {"two_theta_min", &p.twoThetaMin},
            {"two_theta_max", &p.twoThetaMax},
            {"two_theta_step", &p.step},
            {"fwhm", &p.fwhm},
            {"u", &p.u},
            {"v", &p.v},
            {"w", &p.w},
            {"eta", &p.eta},
            {"b", &p.b},
            {"monochromator", &p.monochromator},
            {"alpha2_ratio", &p.alpha2Ratio},
            {"alpha2_wavelength", &p.alpha2Wavelength},
            {"zero_shift", &p.zeroShift},
            {"triangle_width", &p.triangleWidth}};
}

std::vector<std::pair<const char*, bool*>> switches(SimilaritySettings& s) {
    return {{"include_hydrogens", &s.includeHydrogens},
            {"option", &s.methodOption},
            {"caglioti", &s.powder.caglioti}};
}

}  // namespace

std::string settingsRecord(SimilarityMethod method, const SimilaritySettings& settings) {
    // A copy, because the tables hand out pointers into a non-const settings object.
    SimilaritySettings s = settings;
    std::string text = std::string("method=") + methodInfo(method).name;
    char value[64];
    for (const auto& [name, field] : numbers(s)) {
        // %.17g prints enough digits for any double to read back unchanged; 0.1, for example,
        // comes out as 0.10000000000000001, which strtod returns to the same double.
        std::snprintf(value, sizeof value, ";%s=%.17g", name, *field);
        text += value;
    }
    for (const auto& [name, field] : switches(s)) text += std::string(";") + name + "=" + (*field ? "1" : "0");
    text += std::string(";shape=") + (s.powder.shape == PeakShape::PseudoVoigt ? "pseudo-voigt" : "gaussian");
    return text;
}

bool parseSettingsRecord(const std::string& record, SimilarityMethod& method, SimilaritySettings& settings,
                         std::string& problem) {
    std::map<std::string, std::string> fields;
    std::istringstream in(record);
    for (std::string item; std::getline(in, item, ';');) {
        const std::size_t equals = item.find('=');
        // An item without '=', or a name given twice, marks the whole line damaged; an empty item,
        // as from ";;", has no '=' and fails here too.
        if (equals == std::string::npos || !fields.emplace(item.substr(0, equals), item.substr(equals + 1)).second) {
            problem = "the settings line is damaged near '" + item + "'";
            return false;
        }
    }
    // Each field taken is erased, so whatever remains after the last take is a field this program
    // does not write.
    const auto take = [&](const std::string& name, std::string& value) {
        const auto found = fields.find(name);
        if (found == fields.end()) {
            problem = "the settings line lacks '" + name + "'";
            return false;
        }
        value = found->second;
        fields.erase(found);
        return true;
    };
    std::string value;
    if (!take("method", value)) return false;
    if (!methodFromName(value, method)) {
        problem = "the settings name an unknown method '" + value + "'";
        return false;
    }
    SimilaritySettings s;
    for (const auto& [name, field] : numbers(s)) {
        if (!take(name, value)) return false;
        char* end = nullptr;
        *field = std::strtod(value.c_str(), &end);
        // strtod must consume the whole value. An empty value is tested apart because strtod would
        // leave end on its terminating NUL and return 0.
        if (value.empty() || *end != '\0') {
            problem = "the setting '" + std::string(name) + "' is not a number: '" + value + "'";
            return false;
        }
    }
    for (const auto& [name, field] : switches(s)) {
        if (!take(name, value)) return false;
        if (value != "0" && value != "1") {
            problem = "the setting '" + std::string(name) + "' is neither 0 nor 1: '" + value + "'";
            return false;
        }
        *field = value == "1";
    }
    if (!take("shape", value)) return false;
    if (value != "gaussian" && value != "pseudo-voigt") {
        problem = "the peak shape '" + value + "' is unknown";
        return false;
    }
    s.powder.shape = value == "gaussian" ? PeakShape::Gaussian : PeakShape::PseudoVoigt;
    if (!fields.empty()) {
        problem = "the settings line has a field this program does not know: '" + fields.begin()->first + "'";
        return false;
    }
    // settings is written only here, after every field has passed; any failure leaves it as it
    // was.
    settings = s;
    return true;
}
