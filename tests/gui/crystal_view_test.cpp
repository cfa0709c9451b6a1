// The crystal view driven from the data list: a real OpenGL context, colours
// in the read-back picture, the ten slots, the pivot, and the grid kept in step
// with the view.
#include <GL/gl.h>
#include <wx/image.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "crystal_view_support.h"

using namespace gui_test;
using namespace crystal_view_test;

namespace {

// Eleven P1 structures in one 10 Å cell, each a C–C pair (1.5 Å) at its own x.
std::vector<LoadedStructure> elevenPairs() {
    std::vector<LoadedStructure> structures;
    for (int k = 0; k < 11; ++k) {
        const float x = 0.15f + 0.07f * k;
        structures.push_back(cubicStructure("pair" + std::to_string(k), 10, "P 1", {{"C", x, 0.45f, 0.5f}, {"C", x, 0.6f, 0.5f}}));
    }
    return structures;
}

std::array<float, 3> pairAtom(int k) { return {0.15f + 0.07f * k, 0.45f, 0.5f}; }

// Pixels of `colour` where pair k's atom would be, seen through shown structure `seenBy` (same cell).
int pixelsAtPair(const TestGLCanvas& canvas, const CanvasPicture& picture, int seenBy, int k, const RgbColour& colour) {
    const DisplayedStructure* s = canvas.findShown(seenBy);
    float c[3];
    s->fracToCartesian(pairAtom(k)[0], pairAtom(k)[1], pairAtom(k)[2], c);
    return shadedPixels(picture, projected(canvas, *s, {c[0], c[1], c[2]}), 3, colour);
}

}  // namespace

TEST(CrystalView, DrawsWithMesaAndTakesTheFocusOnAClick) {
    FrameUnderTest frame;
    DrawCrystalData* view = frame->crystalWindow();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetTitle(), "Crystal view");
    EXPECT_EQ(view->GetName(), "frame");
    EXPECT_FALSE(view->GetWindowStyleFlag() & wxCLOSE_BOX);
    EXPECT_TRUE(view->IsShown());
    EXPECT_EQ(view->glCanvas()->GetName(), "TestGLCanvas");

    TestGLCanvas& canvas = readyCanvas(*frame);
    ASSERT_TRUE(canvas.makeCurrent());
    const char* renderer = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    ASSERT_NE(renderer, nullptr);
    GLint depthBits = 0, doubleBuffered = 0;
    glGetIntegerv(GL_DEPTH_BITS, &depthBits);
    glGetIntegerv(GL_DOUBLEBUFFER, &doubleBuffered);
    EXPECT_GT(depthBits, 0) << renderer;
    EXPECT_TRUE(doubleBuffered) << renderer;

    const CanvasPicture empty = canvas.snapshot();
    ASSERT_EQ(empty.width, 640);
    ASSERT_EQ(empty.height, 480);
    EXPECT_EQ(differingPixels(empty, CanvasPicture{640, 480, std::vector<unsigned char>(640 * 480 * 3, 255)}, 0), 0)
        << "an empty view is white";

    frame->dataList()->SetFocus();
    // Without a window manager X gives the focus to the window under the
    // pointer; a real click happens there, so the pointer goes there first.
    canvas.WarpPointer(100, 100);
    wxTheApp->Yield(true);
    mouse(canvas, wxEVT_LEFT_DOWN, 100, 100, {true});
    wxTheApp->Yield(true);
    EXPECT_EQ(wxWindow::FindFocus(), &canvas);
}

TEST(CrystalView, ColoursComeFromTheFirstFreeSlotAndTheEleventhIsRefused) {
    FrameUnderTest frame;
    load(*frame, elevenPairs());
    TestGLCanvas& canvas = readyCanvas(*frame);
    const auto id = [&](int row) { return frame->structures()[row].id(); };

    for (int row : {0, 1, 2}) clickCell(*frame, row, Show);
    const RgbColour expected[] = {kRed, kYellow, kGreen};
    CanvasPicture picture = canvas.snapshot();
    for (int row : {0, 1, 2}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(cell(*frame, row, Show), "TRUE");
        EXPECT_EQ(cellColour(*frame, row, Show), expected[row]);
        EXPECT_GT(atomPixels(canvas, picture, id(row), pairAtom(row)), 5);
    }

    clickCell(*frame, 1, Show);  // hide B
    EXPECT_EQ(cell(*frame, 1, Show), "FALSE");
    EXPECT_EQ(cellColour(*frame, 1, Show), kWhite);
    clickCell(*frame, 3, Show);  // D takes B's yellow, not blue
    EXPECT_EQ(cellColour(*frame, 3, Show), kYellow);
    picture = canvas.snapshot();
    EXPECT_EQ(pixelsAtPair(canvas, picture, id(0), 1, kYellow), 0) << "B is gone from the picture";
    EXPECT_GT(atomPixels(canvas, picture, id(3), pairAtom(3)), 5);
    EXPECT_EQ(canvas.findShown(id(3))->colour, kYellow);

    for (int row = 4; row < 11; ++row) clickCell(*frame, row, Show);
    ASSERT_EQ(canvas.shownStructures().size(), 10u);
    for (int slot = 0; slot < maxDisplayedStructures; ++slot) EXPECT_TRUE(colourSlots().inUse(slot));

    clickCell(*frame, 1, Show);  // the eleventh
    EXPECT_EQ(cell(*frame, 1, Show), "FALSE");
    EXPECT_EQ(cellColour(*frame, 1, Show), kWhite);
    EXPECT_EQ(canvas.shownStructures().size(), 10u);

    const RgbColour freed = cellColour(*frame, 6, Show);
    clickCell(*frame, 6, Show);
    for (int slot = 0; slot < maxDisplayedStructures; ++slot)
        EXPECT_EQ(colourSlots().inUse(slot), !(ColourSlots::colourOf(slot) == freed)) << slot;
    clickCell(*frame, 1, Show);
    EXPECT_EQ(cell(*frame, 1, Show), "TRUE");
    EXPECT_EQ(cellColour(*frame, 1, Show), freed);
    picture = canvas.snapshot();
    // Ten overlapping structures: each atom keeps a few pixels of its own colour.
    for (int row : {0, 1, 2, 3, 4, 5, 7, 8, 9, 10}) EXPECT_GT(atomPixels(canvas, picture, id(row), pairAtom(row)), 3) << row;
}

TEST(CrystalView, TheFirstShownCellCentreIsThePivot) {
    FrameUnderTest frame;
    load(*frame, {cubicStructure("big", 10, "P 1", {{"C", 0.2f, 0.5f, 0.5f}}),
                  cubicStructure("small", 6, "P 1", {{"C", 0.8f, 0.5f, 0.5f}})});
    TestGLCanvas& canvas = readyCanvas(*frame);
    const int big = frame->structures()[0].id(), small = frame->structures()[1].id();
    EXPECT_EQ(canvas.pivot(), (std::array<float, 3>{0, 0, 0}));

    clickCell(*frame, 1, Show);
    clickCell(*frame, 0, Show);
    EXPECT_EQ(canvas.pivot(), (std::array<float, 3>{3, 3, 3}));
    // Turned a little, so that the pivot matters for where the atoms land.
    mouse(canvas, wxEVT_LEFT_DOWN, 320, 240, {true});
    mouse(canvas, wxEVT_MOTION, 420, 180, {true});
    CanvasPicture picture = canvas.snapshot();
    EXPECT_GT(atomPixels(canvas, picture, big, {0.2f, 0.5f, 0.5f}), 5);
    EXPECT_GT(atomPixels(canvas, picture, small, {0.8f, 0.5f, 0.5f}), 5);

    clickCell(*frame, 1, Show);
    EXPECT_EQ(canvas.pivot(), (std::array<float, 3>{5, 5, 5}));
    picture = canvas.snapshot();
    EXPECT_GT(atomPixels(canvas, picture, big, {0.2f, 0.5f, 0.5f}), 5);
}

TEST(CrystalView, TheDataListStaysInStepWithTheViewAcrossLoads) {
    FrameUnderTest frame;
    load(*frame, {cubicStructure("a", 10, "P 1", {{"C", 0.2f, 0.5f, 0.5f}}),
                  cubicStructure("b", 10, "P 1", {{"C", 0.5f, 0.5f, 0.5f}}),
                  cubicStructure("c", 10, "P 1", {{"C", 0.8f, 0.5f, 0.5f}})});
    TestGLCanvas& canvas = readyCanvas(*frame);

    clickCell(*frame, 0, Compute);
    EXPECT_EQ(cell(*frame, 0, Compute), "FALSE");
    clickCell(*frame, 0, Compute);
    EXPECT_EQ(cell(*frame, 0, Compute), "TRUE");

    clickCell(*frame, 2, Move);
    clickCell(*frame, 0, Move);
    for (int row = 0; row < 3; ++row) EXPECT_EQ(cell(*frame, row, Move), row == 0 ? "TRUE" : "FALSE") << row;

    clickCell(*frame, 1, Show);
    clickCell(*frame, 1, Move);
    load(*frame, {cubicStructure("d", 10, "P 1", {{"C", 0.5f, 0.2f, 0.5f}})});
    ASSERT_EQ(frame->dataList()->GetNumberRows(), 4);
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(cell(*frame, row, Show), row == 1 ? "TRUE" : "FALSE");
        EXPECT_EQ(cellColour(*frame, row, Show), row == 1 ? kRed : kWhite);
        EXPECT_EQ(cell(*frame, row, Move), row == 1 ? "TRUE" : "FALSE");
    }
    EXPECT_TRUE(canvas.findShown(frame->structures()[1].id())->active);

    clickCell(*frame, 1, Show);  // hides the one copy there is
    EXPECT_TRUE(canvas.shownStructures().empty());
    for (int slot = 0; slot < maxDisplayedStructures; ++slot) EXPECT_FALSE(colourSlots().inUse(slot));
}

TEST(CrystalView, AMoleculeCrossingACellFaceIsDrawnWhole) {
    FrameUnderTest frame;
    // C–C 1.2 Å across the face x = 1; the centroid at x = 1.01 brings both back by −1.
    load(*frame, {cubicStructure("across", 10, "P 1", {{"C", 0.95f, 0.5f, 0.5f}, {"C", 1.07f, 0.5f, 0.5f}})});
    TestGLCanvas& canvas = readyCanvas(*frame);
    clickCell(*frame, 0, Show);
    const int id = frame->structures()[0].id();
    const CanvasPicture picture = canvas.snapshot();
    EXPECT_GT(atomPixels(canvas, picture, id, {-0.05f, 0.5f, 0.5f}), 5) << "outside the box";
    EXPECT_GT(atomPixels(canvas, picture, id, {0.07f, 0.5f, 0.5f}), 5);
    EXPECT_GT(atomPixels(canvas, picture, id, {0.01f, 0.5f, 0.5f}), 3) << "the bond";
    EXPECT_EQ(atomPixels(canvas, picture, id, {0.95f, 0.5f, 0.5f}), 0) << "not split across the face";
}

TEST(CrystalView, ABondAlongMinusZIsDrawnAlongItsOwnDirection) {
    FrameUnderTest frame;
    // A bond runs from its second atom towards its first, in list order: here along −z.
    load(*frame, {cubicStructure("down", 10, "P 1", {{"C", 0.5f, 0.5f, 0.45f}, {"C", 0.5f, 0.5f, 0.6f}})});
    TestGLCanvas& canvas = readyCanvas(*frame);
    clickCell(*frame, 0, Show);
    clickCell(*frame, 0, Move);
    for (int i = 0; i < 180; ++i) key(canvas, WXK_LEFT, true);  // −90° about x: the bond now runs up the screen
    const int id = frame->structures()[0].id();
    const CanvasPicture picture = canvas.snapshot();
    for (float z : {0.6f, 0.525f, 0.45f}) EXPECT_GT(atomPixels(canvas, picture, id, {0.5f, 0.5f, z}), 3) << z;
    EXPECT_EQ(atomPixels(canvas, picture, id, {0.5f, 0.5f, 0.7f}), 0) << "nothing beyond the second atom";
}

TEST(CrystalView, ACanvasWithoutHeightDrawsWithoutDividingByZero) {
    FrameUnderTest frame;
    load(*frame, {cubicStructure("a", 10, "P 1", {{"C", 0.2f, 0.5f, 0.5f}})});
    TestGLCanvas& canvas = readyCanvas(*frame);
    clickCell(*frame, 0, Show);
    frame->crystalWindow()->SetClientSize(wxSize(640, 0));
    for (int i = 0; i < 20; ++i) wxTheApp->Yield(true);
    canvas.render();
    mouse(canvas, wxEVT_LEFT_DOWN, 0, 0, {true});
    mouse(canvas, wxEVT_MOTION, 5, 0, {true});
    const CameraState camera = canvas.camera();
    for (float element : camera.transform) EXPECT_TRUE(std::isfinite(element));
}

// View/Save picture: a PNG of the view's size, the shown structure's colour in it.
TEST(CrystalView, SavePictureWritesThePictureAsPng) {
    FrameUnderTest frame;
    load(*frame, elevenPairs());
    TestGLCanvas& canvas = readyCanvas(*frame, wxSize(320, 240));
    clickCell(*frame, 0, Show);
    const std::string path = "crystal-view-test.png";
    ASSERT_TRUE(frame->savePicturePng(path));
    wxImage image;
    ASSERT_TRUE(image.LoadFile(path, wxBITMAP_TYPE_PNG));
    EXPECT_EQ(image.GetWidth(), canvas.GetClientSize().x);
    EXPECT_EQ(image.GetHeight(), canvas.GetClientSize().y);
    int red = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (image.GetRed(x, y) > 150 && image.GetGreen(x, y) < 80 && image.GetBlue(x, y) < 80) ++red;
    EXPECT_GT(red, 20) << "the first slot's red";

    // At another size, larger than the window and not a multiple of it, the
    // picture is drawn in tiles of the window's size.
    ASSERT_TRUE(frame->savePicturePng(path, 800, 600));
    wxImage large;
    ASSERT_TRUE(large.LoadFile(path, wxBITMAP_TYPE_PNG));
    EXPECT_EQ(large.GetWidth(), 800);
    EXPECT_EQ(large.GetHeight(), 600);
    // Scaled back down it is the window's picture, tile seams included.
    const wxImage down = large.Scale(image.GetWidth(), image.GetHeight(), wxIMAGE_QUALITY_BOX_AVERAGE);
    long difference = 0;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) difference += std::abs(int(down.GetRed(x, y)) - int(image.GetRed(x, y)));
    EXPECT_LT(double(difference) / (image.GetWidth() * image.GetHeight()), 12.0);
    std::remove(path.c_str());
}

// View/Colour by element: rutile's Ti (grey) and O (red) atoms differ, and the
// structure's slot colour comes back when it is switched off.
TEST(CrystalView, ColourByElementTellsTitaniumFromOxygen) {
    FrameUnderTest frame;
    const LoadedStructure rutile = rutileStructure();
    load(*frame, {rutile});
    TestGLCanvas& canvas = readyCanvas(*frame, wxSize(320, 240));
    clickCell(*frame, 0, Show);
    // Pixels of a red hue: every atom and bond in the first slot's red, then
    // only the O atoms (red in the element table) and the bonds.
    const auto redPixels = [&] {
        const CanvasPicture picture = canvas.snapshot();
        int red = 0;
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x) {
                const unsigned char* p = picture.pixel(x, y);
                if (p[0] > p[1] + 60 && p[0] > p[2] + 60) ++red;
            }
        return red;
    };
    const int before = redPixels();
    canvas.setColourByElement(true);
    const int byElement = redPixels();
    EXPECT_GT(byElement, 0) << "O stays red";
    EXPECT_LT(byElement, before - 10) << "Ti spheres are no longer red";
    canvas.setColourByElement(false);
    EXPECT_EQ(redPixels(), before);
}

// What the view tells before and after a structure is shown: a hint, then a
// legend of structures (and of elements when coloured by element); the first
// structure shown fills the view; bonds across images give rutile's Ti its
// six O; a click on an atom names it, a second one adds the distance.
TEST(CrystalView, ShowsChemistryFitsAndPicks) {
    FrameUnderTest frame;
    load(*frame, {rutileStructure()});
    DrawCrystalData& view = *frame->crystalWindow();
    TestGLCanvas& canvas = readyCanvas(*frame, wxSize(400, 400));
    ASSERT_EQ(view.legendTexts().size(), 1u);
    EXPECT_NE(view.legendTexts()[0].find("\"Show\""), std::string::npos) << "the hint";

    clickCell(*frame, 0, Show);
    EXPECT_EQ(view.legendTexts(), (std::vector<std::string>{"Structures", "0 rutile.cif"}));
    view.setColourByElement(true);
    EXPECT_EQ(view.legendTexts(), (std::vector<std::string>{"Structures", "0 rutile.cif", "Elements", "O", "Ti"}));

    // Fitted: the drawing spans at least half the view across or down.
    const CanvasPicture picture = canvas.snapshot();
    int left = picture.width, right = -1, bottom = picture.height, top = -1;
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const unsigned char* p = picture.pixel(x, y);
            if (p[0] == 255 && p[1] == 255 && p[2] == 255) continue;
            left = std::min(left, x), right = std::max(right, x), bottom = std::min(bottom, y), top = std::max(top, y);
        }
    ASSERT_GE(right, left);
    EXPECT_GE(std::max(double(right - left + 1) / picture.width, double(top - bottom + 1) / picture.height), 0.5);

    view.setBondsAcrossImages(true);
    const DisplayedStructure& shown = canvas.shownStructures().front();
    canvas.snapshot();  // compiles the bonds
    int titanium = 0;
    for (const AtomSite& atom : distinctViewAtoms(shown.viewMolecules())) {
        if (atom.label() != "Ti1") continue;
        ++titanium;
        int tiO = 0;
        for (const Bond& b : shown.bonds) {
            const double length = std::hypot(b.first[0] - b.second[0], b.first[1] - b.second[1], b.first[2] - b.second[2]);
            for (const float* end : {b.first, b.second})
                if (length < 2.5 && std::hypot(end[0] - atom.x(), end[1] - atom.y(), end[2] - atom.z()) < 1e-3) ++tiO;
        }
        EXPECT_EQ(tiO, 6) << atom.x() << " " << atom.y() << " " << atom.z();
    }
    EXPECT_GT(titanium, 0);

    // Picking: the click lands where the view draws the atom.
    const auto click = [&](const AtomSite& atom) {
        double x = 0, y = 0;
        EXPECT_TRUE(canvas.screenPosition(shown, atom, x, y));
        mouse(canvas, wxEVT_LEFT_DOWN, int(std::lround(x)), int(std::lround(y)), {true});
        mouse(canvas, wxEVT_LEFT_UP, int(std::lround(x)), int(std::lround(y)));
        return view.GetStatusBar()->GetStatusText().ToStdString(wxConvUTF8);
    };
    const std::vector<AtomSite> drawn = distinctViewAtoms(shown.viewMolecules());
    const auto ti = std::find_if(drawn.begin(), drawn.end(), [](const AtomSite& a) { return a.label() == "Ti1"; });
    ASSERT_NE(ti, drawn.end());
    // Its nearest O, 1.95–1.98 Å away.
    const AtomSite* oxygen = nullptr;
    for (const AtomSite& a : drawn)
        if (a.label() == "O1" && std::hypot(a.x() - ti->x(), a.y() - ti->y(), a.z() - ti->z()) < 2.0) oxygen = &a;
    ASSERT_NE(oxygen, nullptr);
    const std::string first = click(*ti);
    EXPECT_EQ(first.rfind("Ti1 (Ti) at ", 0), 0u) << first;
    const std::string second = click(*oxygen);
    EXPECT_EQ(second.rfind("O1 (O) at ", 0), 0u) << second;
    // The two sets of fractional coordinates are rutile's cell atoms, as expand lists them,
    // and the distance is theirs.
    float a[3], b[3];
    ASSERT_EQ(std::sscanf(first.c_str(), "Ti1 (Ti) at %f %f %f", &a[0], &a[1], &a[2]), 3);
    double distance = 0;
    ASSERT_EQ(std::sscanf(second.c_str(), "O1 (O) at %f %f %f; %lf", &b[0], &b[1], &b[2], &distance), 4) << second;
    LoadedStructure expanded = rutileStructure();
    expanded.expandAsymmetricUnit();
    const auto listed = [&](const float* f, const char* label) {
        for (const AtomSite& atom : expanded.cellAtoms()) {
            double off = 0;
            for (double d : {double(atom.x()) - f[0], double(atom.y()) - f[1], double(atom.z()) - f[2]})
                off += std::fabs(d - std::round(d));
            if (atom.label() == label && off < 3e-4) return true;
        }
        return false;
    };
    EXPECT_TRUE(listed(a, "Ti1"));
    EXPECT_TRUE(listed(b, "O1"));
    const double cartesian = std::hypot((b[0] - a[0]) * 4.594, (b[1] - a[1]) * 4.594, (b[2] - a[2]) * 2.959);
    EXPECT_NEAR(distance, cartesian, 1e-3);
    EXPECT_NE(second.find(" \xc3\x85 from Ti1 (Ti)"), std::string::npos) << second;
    mouse(canvas, wxEVT_LEFT_DOWN, 1, 1, {true});
    mouse(canvas, wxEVT_LEFT_UP, 1, 1);
    EXPECT_EQ(view.GetStatusBar()->GetStatusText(), "") << "a click on nothing clears";
}
