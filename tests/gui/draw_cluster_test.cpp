// The cluster window's drawing, read back from a bitmap: bars where the
// dendrogram puts them, in the colours of their distances.
#include <wx/bitmap.h>
#include <wx/dcmemory.h>
#include <wx/image.h>
#include <wx/scrolwin.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "gui_test_support.h"
#include "plot/dendrogram_layout.h"
#include "view/plot_window.h"

using namespace gui_test;

namespace {

struct Pixel {
    int red, green, blue;
    bool operator==(const Pixel& o) const { return red == o.red && green == o.green && blue == o.blue; }
};

std::ostream& operator<<(std::ostream& out, const Pixel& p) {
    return out << "(" << p.red << ", " << p.green << ", " << p.blue << ")";
}

const Pixel kWhite{255, 255, 255};
const Pixel kFar{150, 50, 50};    // 0.15 and beyond
const Pixel kClose{50, 150, 50};  // below 0.02

class Drawing {
public:
    Drawing(const DrawCluster& window, int width, int height) {
        wxBitmap bitmap(width, height, 24);
        {
            wxMemoryDC dc(bitmap);
            dc.SetBackground(*wxBLUE_BRUSH);  // anything the diagram leaves unpainted shows
            dc.Clear();
            window.drawDiagram(dc, wxSize(width, height));
        }
        image_ = bitmap.ConvertToImage();
    }

    Pixel at(int x, int y) const { return {image_.GetRed(x, y), image_.GetGreen(x, y), image_.GetBlue(x, y)}; }

    // The x of the last pixel in row y, left of `from`, that is not white.
    int lastInkLeftOf(int from, int y) const {
        for (int x = from; x >= 0; --x)
            if (!(at(x, y) == kWhite)) return x;
        return -1;
    }

    bool anyInk(int left, int top, int right, int bottom) const {
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                if (!(at(x, y) == kWhite)) return true;
        return false;
    }

private:
    wxImage image_;
};

// Three structures: 0 and 1 nearly alike, 2 far from both.
const SimilarityMatrix kThree = {{0.0f, 0.01f, 0.1f}, {0.01f, 0.0f, 0.2f}, {0.1f, 0.2f, 0.0f}};

}  // namespace

TEST(DrawCluster, ThreeStructuresDrawTwoBarsInTheirDistanceColours) {
    DrawCluster* window = new DrawCluster(nullptr, "FingerPrint similarity", wxDefaultPosition, wxSize(400, 300), kThree);
    ASSERT_EQ(window->mergePairs().size(), 2u);
    EXPECT_EQ(window->mergePairs()[0], (MergePair{0, 1}));
    EXPECT_EQ(window->mergePairs()[1], (MergePair{1, 2}));
    EXPECT_EQ(window->GetTitle(), "FingerPrint similarity");
    EXPECT_EQ(window->GetName(), "frame");
    EXPECT_TRUE(window->IsShown());

    for (const wxSize size : {wxSize(400, 300), wxSize(640, 480)}) {
        SCOPED_TRACE(testing::Message() << size.x << " x " << size.y);
        const int w = size.x, h = size.y;
        const Drawing drawing(*window, w, h);
        // Rows in leaf order 0, 1, 2 above the legend's strip; the (0, 1) cluster then sits between rows 0 and 1.
        const int row0 = 30, row1 = (h - 52) / 3 + 30, row2 = 2 * (h - 52) / 3 + 30;
        const int joined = (row0 + row1) / 2;
        const int farWidth = w - 30;  // the last merge, at its height 0.15, spans the plot
        const int closeWidth = static_cast<int>((w - 30) * 0.01f / 0.15f);

        EXPECT_EQ(drawing.at(2, 2), kWhite);  // the frame's white inside
        const int farRow = (joined + row2) / 2 + 5;
        EXPECT_EQ(drawing.at(w / 2, farRow), kFar);
        EXPECT_NEAR(drawing.lastInkLeftOf(w - 4, farRow), 20 + farWidth, 1);
        const int closeRow = row0 + 5;
        EXPECT_EQ(drawing.at(20 + closeWidth / 2, closeRow), kClose);
        EXPECT_NEAR(drawing.lastInkLeftOf(w - 4, closeRow), 20 + closeWidth, 1);
        // The closer pair's bar is drawn last, over the far one where they overlap.
        EXPECT_EQ(drawing.at(20 + closeWidth / 2, (joined + row1) / 2), kClose);
        // Row labels on the left, the distance axis along the top.
        EXPECT_TRUE(drawing.anyInk(3, row0 - 8, 17, row0 + 4));
        EXPECT_TRUE(drawing.anyInk(3, row2 - 8, 17, row2 + 4));
        EXPECT_FALSE(drawing.anyInk(3, row2 + 12, 17, h - 24));
        EXPECT_TRUE(drawing.anyInk(5, h - 18, 17, h - 7)) << "the legend's first swatch";
        EXPECT_EQ(drawing.at(w / 2, 20), (Pixel{0, 0, 0}));
    }
    window->Destroy();
    deleteClosedWindows();
}

TEST(DrawCluster, FewerThanTwoStructuresDrawWithoutBars) {
    const struct {
        const char* what;
        SimilarityMatrix matrix;
    } cases[] = {{"none", {}}, {"one", {{0.0f}}}, {"one, not a number", {{std::nanf("")}}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DrawCluster* window = new DrawCluster(nullptr, "Histogram similarity", wxDefaultPosition, wxSize(400, 300),
                                              c.matrix);
        EXPECT_TRUE(window->mergePairs().empty());
        const Drawing drawing(*window, 400, 300);
        EXPECT_EQ(drawing.at(200, 150), kWhite);
        EXPECT_FALSE(drawing.anyInk(20, 25, 396, 296));  // no axis, no bar
        EXPECT_EQ(drawing.anyInk(3, 20, 17, 40), !c.matrix.empty());  // the one row's label
        window->Refresh();
        window->Update();  // the window's own paint
        window->Destroy();
    }
    deleteClosedWindows();
}

// The window's menu: the diagram saved as SVG with every structure named, and
// the heat map in a window of its own, which saves too.
TEST(DrawCluster, SavesTheNamedDiagramAndShowsTheHeatMap) {
    const std::vector<std::string> names = {"quartz.cif", "cristobalite.cif:low", "rutile.cif"};
    DrawCluster* window =
        new DrawCluster(nullptr, "FingerPrint similarity", wxDefaultPosition, wxSize(400, 300), kThree, names);
    const std::string svg = "cluster-test.svg", heat = "heat-test.svg";
    ASSERT_EQ(window->saveDiagramSvg(svg), "");
    std::ifstream in(svg);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.rfind("<?xml", 0), 0u);
    EXPECT_NE(text.find("</svg>"), std::string::npos);
    for (const std::string& name : names) EXPECT_NE(text.find(">" + name + "</text>"), std::string::npos) << name;

    window->showHeatMap();
    PlotWindow* map = nullptr;
    for (wxWindow* child : window->GetChildren())
        if (auto* p = dynamic_cast<PlotWindow*>(child)) map = p;
    ASSERT_NE(map, nullptr);
    EXPECT_TRUE(map->IsShown());
    ASSERT_EQ(map->saveSvg(heat), "");
    std::ifstream heatIn(heat);
    const std::string heatText((std::istreambuf_iterator<char>(heatIn)), std::istreambuf_iterator<char>());
    EXPECT_NE(heatText.find(">rutile.cif</text>"), std::string::npos);
    std::remove(svg.c_str());
    std::remove(heat.c_str());
    window->Destroy();
    deleteClosedWindows();
}

// The Names switch labels the rows with the structures' names; off, the ids of the Part.
TEST(DrawCluster, NamesSwitchLabelsRowsWithNames) {
    const std::vector<std::string> names = {"quartz.cif", "cristobalite.cif", "rutile.cif"};
    DrawCluster* window =
        new DrawCluster(nullptr, "FingerPrint similarity", wxDefaultPosition, wxSize(400, 300), kThree, names);
    const auto rowLabels = [&] {
        wxBitmap bitmap(400, 300);
        wxMemoryDC dc(bitmap);
        window->drawDiagram(dc, wxSize(400, 300));
        const DendrogramLayout layout = layoutDendrogram(kThree, clusterMatrix(kThree), 400, 300,
                                                         window->namesShown() ? &names : nullptr);
        std::vector<std::string> labels;
        for (const LayoutItem& item : layout.items)
            if (const auto* t = std::get_if<LayoutText>(&item); t && t->x == 5) labels.push_back(t->text);
        return labels;
    };
    EXPECT_EQ(window->namesShown(), false);
    std::vector<std::string> ids = rowLabels();
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (std::vector<std::string>{"0", "1", "2"}));
    window->setNamesShown(true);
    std::vector<std::string> shown = rowLabels();
    std::sort(shown.begin(), shown.end());
    EXPECT_EQ(shown, (std::vector<std::string>{"cristobalite.cif", "quartz.cif", "rutile.cif"}));
    window->Destroy();
    deleteClosedWindows();
}

// Hovering a row label shows what the structure is.
TEST(DrawCluster, HoveringARowLabelShowsItsStructure) {
    DrawCluster* window = new DrawCluster(nullptr, "FingerPrint similarity", wxDefaultPosition, wxSize(400, 300), kThree,
                                          {"a.cif", "b.cif", "c.cif"});
    window->setRowTips({"a.cif \xe2\x80\x94 NaCl", "b.cif \xe2\x80\x94 KCl", "c.cif \xe2\x80\x94 CsCl"});
    const wxSize size = window->diagramSize();
    const DendrogramLayout layout = layoutDendrogram(kThree, clusterMatrix(kThree), size.x, size.y);
    for (int k = 0; k < 3; ++k) {
        const int y = static_cast<int>(layout.rowY[static_cast<std::size_t>(k)]) - 4;
        EXPECT_EQ(window->rowAt(y, size), k);
        window->showTipAt(10, y);
        EXPECT_EQ(window->diagramCanvas()->GetToolTipText().ToStdString(wxConvUTF8).substr(0, 5),
                  std::string("abc").substr(k, 1) + ".cif");
    }
    window->showTipAt(300, static_cast<int>(layout.rowY[0]) - 4);  // over the bars, not a label
    EXPECT_EQ(window->diagramCanvas()->GetToolTipText(), "");
    window->Destroy();
    deleteClosedWindows();
}

// With many structures the rows keep a text line each and the window scrolls:
// no two row labels and no two tick labels overlap, whatever the distances.
TEST(DrawCluster, ManyStructuresScrollWithoutOverprinting) {
    const std::size_t n = 300;
    SimilarityMatrix matrix(n, std::vector<float>(n, 0.0f));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j)
            if (i != j) matrix[i][j] = 0.01f * static_cast<float>(1 + (i * 7 + j * 7) % 400);
    DrawCluster* window = new DrawCluster(nullptr, "FingerPrint similarity", wxDefaultPosition, wxSize(400, 500), matrix);
    window->SendSizeEvent();
    wxYield();
    const wxSize size = window->diagramSize();
    EXPECT_GE(size.y, 30 + 14 * static_cast<int>(n));
    EXPECT_GT(size.y, window->diagramCanvas()->GetClientSize().y);  // so it scrolls
    EXPECT_EQ(window->diagramCanvas()->GetVirtualSize().y, size.y);

    wxBitmap bitmap(10, 10);
    wxMemoryDC dc(bitmap);
    dc.SetFont(*wxNORMAL_FONT);
    const DendrogramLayout layout = window->diagramLayout();
    std::vector<wxRect> rows, ticks;
    for (const LayoutItem& item : layout.items)
        if (const auto* t = std::get_if<LayoutText>(&item)) {
            const wxRect box(wxPoint(t->x, t->y), dc.GetTextExtent(wxString::FromUTF8(t->text.c_str())));
            (t->x == 5 ? rows : ticks).push_back(box);
        }
    ASSERT_EQ(rows.size(), n);
    for (const wxRect& row : rows) EXPECT_LE(row.GetRight(), layout.plotLeft) << "three-digit ids stay clear of the bars";
    ASSERT_GE(ticks.size(), 2u);
    for (const std::vector<wxRect>* boxes : {&rows, &ticks})
        for (std::size_t a = 0; a < boxes->size(); ++a)
            for (std::size_t b = a + 1; b < boxes->size(); ++b)
                EXPECT_FALSE((*boxes)[a].Intersects((*boxes)[b])) << a << " and " << b;
    window->Destroy();
    deleteClosedWindows();
}
