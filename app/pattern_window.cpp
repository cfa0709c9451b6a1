// The pattern window: simulated powder patterns of the shown structures and a
// measured pattern, overlaid, zoomed by dragging.
#include <wx/filedlg.h>
#include <wx/grid.h>

#include <algorithm>
#include <memory>

#include "app/menu_ids.h"
#include "app/tessaragui_frame.h"
#include "app/wx_text.h"
#include "io/measured_pattern_file.h"
#include "plot/pattern_plot.h"
#include "powder/powder_pattern.h"

namespace {

// Column numbers in the data list; they must match the numbers the grid's click handler uses for
// the same Compute and Show columns, or this window reads the wrong column.
constexpr int kComputeColumn = 1, kShowColumn = 2;

// The measurement on an even grid over its own range, background taken off,
// the largest 100: drawn beside the simulated patterns.
PowderPattern measuredForDisplay(const MeasuredPattern& m, const PowderSettings& simulated) {
    PowderPattern shown;
    // With fewer than two points there is no spacing to derive (one point would divide by zero),
    // so an empty pattern goes back; the span computation below skips empty patterns.
    if (m.twoTheta.size() < 2) return shown;
    PowderSettings grid = simulated;
    grid.twoThetaMin = m.twoTheta.front();
    grid.twoThetaMax = m.twoTheta.back();
    // The mean spacing over the whole range: 451 points from 5° to 50° give (50 − 5) / 450 = 0.1°.
    grid.step = (m.twoTheta.back() - m.twoTheta.front()) / double(m.twoTheta.size() - 1);
    std::string problem;
    shown.intensity = measuredOnGrid(m, grid, false, problem);
    shown.twoThetaMin = grid.twoThetaMin;
    shown.step = grid.step;
    const double top = shown.intensity.empty() ? 0 : *std::max_element(shown.intensity.begin(), shown.intensity.end());
    // Scaled so the highest point is 100: with a top of 2500, a value of 500 becomes 20. A top of
    // zero or less leaves the values as they are.
    if (top > 0)
        for (double& v : shown.intensity) v *= 100 / top;
    return shown;
}

}  // namespace

// On a read problem, the path and the reason go to the command window, false comes back, and the
// measured pattern held before stays. On success, a summary is printed and `measured` is replaced;
// showPatternWindow overlays it from then on.
bool TessaraguiFrame::loadMeasuredPattern(const std::string& path) {
    MeasuredPattern read = readMeasuredPattern(path);
    if (!read.problem.empty()) {
        appendToCommandWindow(path + ": " + read.problem + "\n");
        return false;
    }
    appendToCommandWindow(read.name + ": measured pattern, 2-theta " + std::to_string(read.twoTheta.front()) + " to " +
                          std::to_string(read.twoTheta.back()) + ", " + std::to_string(read.twoTheta.size()) +
                          " points\n");
    // Moved only after the summary line, which still reads from `read`.
    measured = std::move(read);
    return true;
}

void TessaraguiFrame::OnOpenPattern(wxCommandEvent&) {
    wxFileDialog dialog(this, "Open measured pattern", wxEmptyString, wxEmptyString,
                        "Powder patterns (*.xy;*.xye;*.dat;*.xml;*.gz)|*.xy;*.XY;*.xye;*.XYE;*.dat;*.DAT;*.xml;*.XML;*.gz|"
                        "All files|*",
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    if (dialog.ShowModal() == wxID_OK) loadMeasuredPattern(fromWx(dialog.GetPath()));
}

void TessaraguiFrame::OnShowPattern(wxCommandEvent&) { showPatternWindow(); }

// Returns the new plot window, or nullptr when the settings are refused or there is nothing to
// draw; each problem is reported in the command window.
PlotWindow* TessaraguiFrame::showPatternWindow() {
    // The shown structures, or those marked Compute when none is shown.
    std::vector<std::size_t> rows;
    // Show is searched first, and Compute only if no row is shown. For example, rows 0 and 3 shown
    // and row 1 marked Compute give rows {0, 3}.
    for (int column : {kShowColumn, kComputeColumn}) {
        for (int row = 0; row < dataGrid->GetNumberRows() && row < static_cast<int>(loadedStructures.size()); ++row)
            if (dataGrid->GetCellValue(row, column) == "TRUE") rows.push_back(static_cast<std::size_t>(row));
        if (!rows.empty()) break;
    }
    auto patterns = std::make_shared<std::vector<PowderPattern>>();
    auto names = std::make_shared<std::vector<std::string>>();
    const std::string refused = validatePowderSettings(powderSettings);
    if (!refused.empty()) {
        appendToCommandWindow("settings refused: " + refused + "\n");
        return nullptr;
    }
    for (std::size_t row : rows) {
        LoadedStructure copy = loadedStructures[row];
        PowderPattern p = simulatePowderPattern(copy, powderSettings);
        // A structure that fails is reported and skipped before anything is pushed, so `patterns`
        // and `names` keep the same length and order.
        if (!p.problem.empty()) {
            appendToCommandWindow(copy.fileName + ": " + p.problem + "\n");
            continue;
        }
        patterns->push_back(std::move(p));
        names->push_back(copy.fileName);
    }
    if (!measured.twoTheta.empty()) {
        patterns->push_back(measuredForDisplay(measured, powderSettings));
        names->push_back(measured.name + " (measured)");
    }
    if (patterns->empty()) {
        appendToCommandWindow("no powder pattern to show: load structures or a measured pattern first\n");
        return nullptr;
    }
    // The patterns and names are held by shared pointers so that the draw and zoom closures, kept
    // by the window, still reach them after this function returns.
    const auto draw = [patterns, names](double low, double high) {
        std::vector<NamedPattern> named;
        for (std::size_t k = 0; k < patterns->size(); ++k) named.push_back({(*names)[k], &(*patterns)[k]});
        return patternPlot(named, "Powder patterns", low, high);
    };
    // The 2θ span shown now, so that a drag maps its pixels to angles.
    auto span = std::make_shared<std::pair<double, double>>(0.0, 0.0);
    const auto whole = [patterns] {
        double low = 1e300, high = -1e300;
        for (const PowderPattern& p : *patterns) {
            if (p.intensity.empty()) continue;
            low = std::min(low, p.twoThetaMin);
            // The last angle of a pattern is its first angle plus (points − 1) steps: 451 points
            // from 5° at 0.1° end at 50°.
            high = std::max(high, p.twoThetaMin + double(p.intensity.size() - 1) * p.step);
        }
        return std::make_pair(low, high);
    };
    *span = whole();
    PlotWindow::Zoom zoom = [draw, span, whole](double fromX, double toX) {
        // A click without a drag gives equal ends and resets the view to the whole range.
        if (fromX == toX) {
            *span = whole();
        } else {
            const auto angle = [&](double x) {
                // The pixel's fraction across the plot area, clamped to it, is turned into an
                // angle within the current span: with the span 5° to 50°, a quarter of the way
                // across gives 16.25°.
                const double f = std::clamp((x - patternPlotLeft) / patternPlotWidth, 0.0, 1.0);
                return span->first + f * (span->second - span->first);
            };
            const double low = angle(fromX), high = angle(toX);
            // A drag from right to left gives high below low, and a span narrower than 0.001° also
            // leaves the view unchanged.
            if (high - low > 1e-3) *span = {low, high};
        }
        return draw(span->first, span->second);
    };
    return new PlotWindow(this, "Powder patterns", draw(span->first, span->second), zoom);
}
