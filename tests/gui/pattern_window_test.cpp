// The pattern window: the simulated patterns of the marked structures and a
// measured one overlaid, a drag zooming into its 2θ span, and a PNG export.
#include <fstream>

#include <wx/image.h>

#include "app/menu_ids.h"
#include "gui_test_support.h"
#include "plot/pattern_plot.h"

using namespace gui_test;
namespace fs = std::filesystem;

namespace {

std::size_t curves(const Plot& plot) {
    std::size_t n = 0;
    for (const auto& item : plot.items) n += std::holds_alternative<PlotPath>(item);
    return n;
}

// The 2θ span a plot's curves cover, from the points' x back to angles.
std::pair<double, double> xSpan(const Plot& plot) {
    double low = 1e9, high = -1e9;
    for (const auto& item : plot.items)
        if (const auto* path = std::get_if<PlotPath>(&item))
            for (const auto& [x, y] : path->points) {
                low = std::min(low, x);
                high = std::max(high, x);
            }
    return {low, high};
}

}  // namespace

TEST(PatternWindow, OverlaysStructuresAndTheMeasurementAndZooms) {
    ScratchDirectory scratch;
    writeSaltCifs(scratch.path());
    FrameUnderTest frame;
    frame->scanDirectory(toWx(scratch.path().string()), "*.cif");
    frame->refreshDataList();
    // A measurement: NaCl's own pattern on a background, as columns.
    std::ofstream xy(scratch.path() / "nacl.xy");
    for (int j = 0; j <= 4500; ++j) xy << 5 + 0.01 * j << " " << 50 + (j % 700 == 0 ? 1000 : 0) << "\n";
    xy.close();
    ASSERT_TRUE(frame->loadMeasuredPattern((scratch.path() / "nacl.xy").string()));
    EXPECT_NE(commandText(*frame).find("nacl.xy: measured pattern, 2-theta 5.000000 to 50.000000, 4501 points"),
              std::string::npos);

    PlotWindow* window = frame->showPatternWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(curves(window->plot()), 4u) << "three structures and the measurement";
    const auto [left, right] = xSpan(window->plot());
    EXPECT_NEAR(left, patternPlotLeft, 1e-6);
    EXPECT_NEAR(right, patternPlotLeft + patternPlotWidth, 1e-6);

    // A drag over the axis's middle fifth shows 2θ 23.8 to 32.8 across the whole width.
    window->zoomTo(patternPlotLeft + 0.4 * patternPlotWidth, patternPlotLeft + 0.6 * patternPlotWidth);
    const auto [zoomLeft, zoomRight] = xSpan(window->plot());
    EXPECT_NEAR(zoomLeft, patternPlotLeft, 1.5);
    EXPECT_NEAR(zoomRight, patternPlotLeft + patternPlotWidth, 1.5);
    bool labelled = false;
    for (const auto& item : window->plot().items)
        if (const auto* t = std::get_if<PlotText>(&item)) labelled = labelled || t->text == "30";
    EXPECT_TRUE(labelled) << "a tick at 30 degrees inside the zoomed span";
    window->zoomTo(0, 0);
    EXPECT_NEAR(xSpan(window->plot()).second, patternPlotLeft + patternPlotWidth, 1e-6);

    const std::string png = (scratch.path() / "patterns.png").string();
    ASSERT_EQ(window->savePng(png), "");
    wxImage image;
    ASSERT_TRUE(image.LoadFile(toWx(png), wxBITMAP_TYPE_PNG));
    EXPECT_EQ(image.GetWidth(), static_cast<int>(window->plot().width));
}
