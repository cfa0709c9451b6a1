// From a number to its structures, and one picture of a clustering everywhere:
// the matrix table holds the matrix; the cluster window, the diagram it saves
// and the command line's diagram draw the same rows and merge heights; a click
// on a table cell, a heat-map cell or a merge bar shows exactly that pair.
#include <wx/grid.h>

#include <cmath>
#include <cstdlib>
#include <regex>

#include "crystal_view_support.h"
#include "gui_test_support.h"
#include "plot/dendrogram_layout.h"
#include "plot/heat_map.h"
#include "similarity/similarity_settings.h"
#include "view/matrix_window.h"
#include "view/plot_window.h"

using namespace gui_test;
using namespace crystal_view_test;

namespace {

// Builds CIF text with a = b, c of its own and right angles, enough for the cubic and tetragonal
// cells below. std::to_string writes six decimals, e.g. 5.64 becomes "5.640000".
std::string cif(const std::string& group, double a, double c, const std::vector<std::string>& atoms) {
    std::string text = "data_x\n_cell_length_a " + std::to_string(a) + "\n_cell_length_b " + std::to_string(a) +
                       "\n_cell_length_c " + std::to_string(c) +
                       "\n_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n"
                       "_symmetry_space_group_name_H-M '" + group + "'\n"
                       "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
                       "_atom_site_fract_z\n";
    // Each atom line is label, type, x, y and z, in the order of the loop header.
    for (const std::string& atom : atoms) text += atom + "\n";
    return text;
}

// Seven salts and oxides, two of them nearly alike, one far from all.
struct Files {
    // Owns the folder, so the files last as long as the Files object.
    ScratchDirectory scratch;
    std::vector<std::string> paths;
    // Loading paths in this order gives ids 0 to 6: nacl, nacl-hot, kcl, cscl, rutile, mgo, cu.
    Files() {
        const std::vector<std::pair<std::string, std::string>> files = {
            {"nacl.cif", cif("F m -3 m", 5.64, 5.64, {"Na Na 0 0 0", "Cl Cl 0.5 0.5 0.5"})},
            {"nacl-hot.cif", cif("F m -3 m", 5.70, 5.70, {"Na Na 0 0 0", "Cl Cl 0.5 0.5 0.5"})},
            {"kcl.cif", cif("F m -3 m", 6.29, 6.29, {"K K 0 0 0", "Cl Cl 0.5 0.5 0.5"})},
            {"cscl.cif", cif("P m -3 m", 4.12, 4.12, {"Cs Cs 0 0 0", "Cl Cl 0.5 0.5 0.5"})},
            {"rutile.cif", cif("P 42/m n m", 4.594, 2.959, {"Ti Ti 0 0 0", "O O 0.3053 0.3053 0"})},
            {"mgo.cif", cif("F m -3 m", 4.21, 4.21, {"Mg Mg 0 0 0", "O O 0.5 0.5 0.5"})},
            {"cu.cif", cif("F m -3 m", 3.61, 3.61, {"Cu Cu 0 0 0"})},
        };
        for (const auto& [name, text] : files) {
            const std::string path = (scratch.path() / name).string();
            // The temporary stream is closed at the end of the statement, so each file is complete
            // before anything reads it.
            std::ofstream(path) << text;
            paths.push_back(path);
        }
    }
};

// The diagram's rows (leaf names top to bottom) and merge heights, read back from an SVG.
struct Diagram {
    std::vector<std::string> rows;
    // Indexed by merge number; a merge found in no title stays NaN and fails any comparison.
    std::vector<double> heights;  // by merge
};

// Leaf labels are the right-anchored text elements, sorted by their y so rows read top to bottom.
// Heights come from titles of the form "merge k at h:", so "merge 2 at 0.31:" sets heights[2] =
// 0.31.
Diagram readDiagram(const std::string& svg) {
    Diagram d;
    std::vector<std::pair<double, std::string>> leaves;
    const std::regex leaf("<text x=\"[^\"]*\" y=\"([^\"]*)\" font-size=\"[^\"]*\" text-anchor=\"end\">([^<]*)</text>");
    for (std::sregex_iterator it(svg.begin(), svg.end(), leaf), end; it != end; ++it)
        leaves.emplace_back(std::stod((*it)[1]), (*it)[2]);
    // Sorts by y first, which puts the labels in drawing order whatever their order in the file.
    std::sort(leaves.begin(), leaves.end());
    for (const auto& l : leaves) d.rows.push_back(l.second);
    const std::regex merge("<title>merge ([0-9]+) at ([^:]+):");
    for (std::sregex_iterator it(svg.begin(), svg.end(), merge), end; it != end; ++it) {
        const auto k = static_cast<std::size_t>(std::stoul((*it)[1]));
        // Grows the vector to k + 1, filling the gaps with NaN, so titles can appear in any order
        // and still land at their index.
        if (d.heights.size() <= k) d.heights.resize(k + 1, std::nan(""));
        d.heights[k] = std::stod((*it)[2]);
    }
    return d;
}

// Sorted, so a shown pair compares equal to a sorted expected pair whatever order the pair was
// shown in.
std::vector<int> shownIds(TessaraguiFrame& frame) {
    std::vector<int> ids;
    for (const DisplayedStructure& s : frame.crystalWindow()->glCanvas()->shownStructures()) ids.push_back(s.id());
    std::sort(ids.begin(), ids.end());
    return ids;
}

// The frame with the files loaded and the PDF-modified command run with its defaults.
DrawCluster& compared(TessaraguiFrame& frame, const Files& files) {
    // Loads the seven files and accepts the PDF-modified settings unchanged; exactly one cluster
    // window must result, and the last one is returned.
    frame.loadPaths(files.paths);
    wxTEST_DIALOG(chooseMenu(frame, methodInfo(SimilarityMethod::PdfModified).menuId), SettingsAnswer(wxID_OK));
    EXPECT_EQ(clusterWindows().size(), 1u);
    return *clusterWindows().back();
}

}  // namespace

TEST(PairOverlay, TheMatrixTableHoldsTheMatrixAndSortsByAColumn) {
    Files files;
    FrameUnderTest frame;
    const DrawCluster& cluster = compared(*frame, files);
    const SimilarityMatrix& matrix = cluster.similarityMatrix();
    MatrixWindow* table = frame->matrixWindow();
    ASSERT_NE(table, nullptr);
    wxGrid* grid = table->grid();
    // Seven structures give a 7 by 7 matrix and a square grid.
    const int n = static_cast<int>(matrix.size());
    ASSERT_EQ(n, 7);
    ASSERT_EQ(grid->GetNumberRows(), n);
    ASSERT_EQ(grid->GetNumberCols(), n);
    for (int r = 0; r < n; ++r) {
        // Before any sort, row r is structure r, labelled with its file name.
        EXPECT_EQ(fromWx(grid->GetRowLabelValue(r)), frame->structures()[std::size_t(r)].fileName);
        // The cells are printed text, so they are parsed back and compared within 5e-5 to allow
        // for printing.
        for (int c = 0; c < n; ++c)
            EXPECT_NEAR(std::stod(fromWx(grid->GetCellValue(r, c))), matrix[std::size_t(r)][std::size_t(c)], 5e-5)
                << r << " " << c;
    }
    // Sorting by column 0 orders the rows by ascending value against structure 0; each later row's
    // value must not be smaller than the one before.
    table->sortRowsBy(0);
    EXPECT_EQ(table->rowStructure(0), 0) << "the structure itself first, at 0";
    for (int r = 1; r < n; ++r)
        EXPECT_LE(matrix[0][std::size_t(table->rowStructure(r - 1))], matrix[0][std::size_t(table->rowStructure(r))]);
    // Only the rows move: a cell in column 3 still holds the value for the row's structure against
    // structure 3.
    for (int r = 0; r < n; ++r)
        EXPECT_NEAR(std::stod(fromWx(grid->GetCellValue(r, 3))), matrix[std::size_t(table->rowStructure(r))][3], 5e-5);

    // A click on a cell shows the pair of its row and column.
    const int row = 2, column = table->rowStructure(row) == 5 ? 4 : 5;
    // A left click on that cell, sent to the grid as if the user made it.
    wxGridEvent click(grid->GetId(), wxEVT_GRID_CELL_LEFT_CLICK, grid, row, column);
    grid->ProcessWindowEvent(click);
    // Columns keep load order, so the column index is itself a structure id.
    std::vector<int> expected{table->rowStructure(row), column};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(shownIds(*frame), expected);
}

TEST(PairOverlay, WindowSavedDiagramAndCommandLineDiagramAgree) {
    Files files;
    FrameUnderTest frame;
    DrawCluster& cluster = compared(*frame, files);
    std::vector<std::string> names;
    for (const LoadedStructure& s : frame->structures()) names.push_back(s.fileName);

    // What the window draws.
    const DendrogramLayout layout = cluster.diagramLayout();
    // The window's own picture: leaf names in layout order, and heights turned from pixel x into
    // distance by distancePerPixel.
    Diagram window;
    for (int leaf : layout.leafOrder) window.rows.push_back(names[std::size_t(leaf)]);
    for (const DendrogramNode& node : layout.nodes) window.heights.push_back(node.x * layout.distancePerPixel);

    const std::string saved = (files.scratch.path() / "window.svg").string();
    // The assertion reads an empty return as a successful save.
    ASSERT_EQ(cluster.saveDiagramSvg(saved), "");
    const std::string cli = (files.scratch.path() / "cli.svg").string();
    // Runs the command-line tool on the same files, with each path single-quoted for the shell.
    std::string command = std::string(TESSARA_CLI) + " compare --dendrogram '" + cli + "'";
    for (const std::string& path : files.paths) command += " '" + path + "'";
    // Output is discarded through /dev/null; only an exit status of 0 is required.
    ASSERT_EQ(std::system((command + " > /dev/null").c_str()), 0) << command;

    for (const std::string& path : {saved, cli}) {
        SCOPED_TRACE(path);
        std::ifstream in(path);
        const Diagram read = readDiagram(std::string(std::istreambuf_iterator<char>(in), {}));
        EXPECT_EQ(read.rows, window.rows);
        ASSERT_EQ(read.heights.size(), window.heights.size());
        for (std::size_t k = 0; k < read.heights.size(); ++k)
            EXPECT_NEAR(read.heights[k], window.heights[k], 1e-5 * (1 + window.heights[k])) << "merge " << k;
    }
    // Heights only grow, so every bar nests inside the one that joins it.
    for (std::size_t k = 1; k < window.heights.size(); ++k) EXPECT_GE(window.heights[k], window.heights[k - 1] - 1e-6);
}

TEST(PairOverlay, AHeatMapCellOrAMergeBarShowsExactlyItsPair) {
    Files files;
    FrameUnderTest frame;
    DrawCluster& cluster = compared(*frame, files);
    // Shows structure 6 first, so the checks below prove that a click replaces what was shown
    // rather than adding to it.
    clickCell(*frame, 6, Show);  // something shown before, which the pair replaces
    PlotWindow* map = cluster.showHeatMap();
    ASSERT_NE(map, nullptr);
    std::vector<std::string> names;
    for (const LoadedStructure& s : frame->structures()) names.push_back(s.fileName);
    // The heat map's rows and columns follow the diagram's leaf order, not load order.
    const std::vector<int> order = cluster.diagramLayout().leafOrder;
    // Cell geometry of the heat map (left, top and cell size), used to aim the clicks.
    const HeatMapGrid grid = heatMapGrid(order, names);
    // The drawing canvas is taken to be the plot window's last child.
    wxWindow* canvas = map->GetChildren().back();
    // Three cells, including one below the diagonal.
    for (const auto& [r, c] : {std::pair<int, int>{1, 4}, {0, 6}, {3, 2}}) {
        wxMouseEvent up(wxEVT_LEFT_UP);
        // Aims at the centre of cell (r, c): for c = 4, x = left + 4.5 × cell.
        up.SetPosition(wxPoint(static_cast<int>(grid.left + grid.cell * (c + 0.5)), static_cast<int>(grid.top + grid.cell * (r + 0.5))));
        up.SetEventObject(canvas);
        canvas->ProcessWindowEvent(up);
        // Cell (r, c) stands for structures order[r] and order[c].
        std::vector<int> expected{order[std::size_t(r)], order[std::size_t(c)]};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(shownIds(*frame), expected) << r << " " << c;
        // The status bar must name both structures and the method.
        const std::string status = fromWx(frame->GetStatusBar()->GetStatusText());
        for (int id : expected) EXPECT_NE(status.find(names[std::size_t(id)]), std::string::npos) << status;
        EXPECT_NE(status.find(methodInfo(SimilarityMethod::PdfModified).title), std::string::npos) << status;
        // Grid Show cells follow.
        for (int row = 0; row < 7; ++row)
            EXPECT_EQ(cell(*frame, row, Show) == "TRUE", std::count(expected.begin(), expected.end(), row) == 1) << row;
    }
    // The matcher's verdict on two rock salts 1 % apart.
    EXPECT_TRUE(frame->showPair(0, 1));
    EXPECT_NE(fromWx(frame->GetStatusBar()->GetStatusText()).find("the same crystal, RMS"), std::string::npos)
        << fromWx(frame->GetStatusBar()->GetStatusText());

    // A merge bar: the first merge's pair.
    const DendrogramLayout layout = cluster.diagramLayout();
    // The first merge's bar spans node.y1 to node.y2.
    const DendrogramNode& node = layout.nodes[0];
    // Checks that this point, two pixels into the plot at the bar's mid-height, hits merge 0
    // before the click is sent.
    const int merge = cluster.mergeAt(layout.plotLeft + 2, static_cast<int>((node.y1 + node.y2) / 2));
    ASSERT_EQ(merge, 0);
    wxMouseEvent up(wxEVT_LEFT_UP);
    up.SetPosition(wxPoint(layout.plotLeft + 2, static_cast<int>((node.y1 + node.y2) / 2)));
    // A left button release at that point on the diagram canvas.
    cluster.diagramCanvas()->ProcessWindowEvent(up);
    // The structures that merge 0 joins, sorted for comparison.
    std::vector<int> pair{cluster.mergePairs()[0].first, cluster.mergePairs()[0].second};
    std::sort(pair.begin(), pair.end());
    EXPECT_EQ(shownIds(*frame), pair);
}

// A structure whose file failed (no atom loop, no cell) shown first must not
// blank the view: it is refused with its reason, and the next one is drawn.
TEST(PairOverlay, AFailedStructureLeavesTheViewDrawing) {
    ScratchDirectory scratch;
    const std::string bad = (scratch.path() / "no-atoms.cif").string(), good = (scratch.path() / "rutile.cif").string();
    // A CIF with only one cell length and no atom loop.
    std::ofstream(bad) << "data_x\n_cell_length_a 4\n";
    std::ofstream(good) << cif("P 42/m n m", 4.594, 2.959, {"Ti Ti 0 0 0", "O O 0.3053 0.3053 0"});
    FrameUnderTest frame;
    frame->loadPaths({bad, good});
    // The failed file still keeps its entry.
    ASSERT_EQ(frame->structures().size(), 2u);
    TestGLCanvas& canvas = readyCanvas(*frame, wxSize(320, 240));
    // The picture with nothing shown, to compare against later.
    const CanvasPicture empty = canvas.snapshot();
    clickCell(*frame, 0, Show);
    // The Show cell stays "FALSE" and the status bar gives the file name and the reason it was not
    // shown.
    EXPECT_EQ(cell(*frame, 0, Show), "FALSE");
    const std::string status = fromWx(frame->GetStatusBar()->GetStatusText());
    EXPECT_NE(status.find("no-atoms.cif: not shown: "), std::string::npos) << status;
    clickCell(*frame, 1, Show);
    EXPECT_EQ(cell(*frame, 1, Show), "TRUE");
    const CanvasPicture drawn = canvas.snapshot();
    ASSERT_EQ(drawn.rgb.size(), empty.rgb.size());
    std::size_t changed = 0;
    // Pixels are RGB triples, so the loop steps by 3 and counts pixels whose red or green changed;
    // more than 500 of the 320 × 240 must differ.
    for (std::size_t k = 0; k < drawn.rgb.size(); k += 3)
        if (drawn.rgb[k] != empty.rgb[k] || drawn.rgb[k + 1] != empty.rgb[k + 1]) ++changed;
    EXPECT_GT(changed, 500u) << "rutile is drawn";
    // A finite pivot shows that nothing from the failed structure reached the view's centring.
    for (float p : canvas.pivot()) EXPECT_TRUE(std::isfinite(p));

    // The view itself refuses a cell that is not a number, whoever asks.
    CrystalStructure broken;
    // A NaN cell length, passed straight to the view without a file.
    broken.setCell(std::nanf(""), 4, 4, 90, 90, 90);
    RgbColour colour;
    // The crystal window must refuse it even when the call does not come through the grid.
    EXPECT_FALSE(frame->crystalWindow()->showStructure(broken, colour));
}
