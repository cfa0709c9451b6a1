// The crystal view's mouse and keyboard: the camera turns, pans and zooms the
// whole scene; the keys shift or turn the active structure only.
#include "crystal_view_support.h"

using namespace gui_test;
using namespace crystal_view_test;

namespace {

// Fixture with three cubic P 1 structures of one carbon each: a and c with 10 Å edges, b with 8 Å.
// Only a and b are shown, so c stays available as a hidden structure.
class CrystalViewInput : public testing::Test {
protected:
    void SetUp() override {
        load(*frame, {cubicStructure("a", 10, "P 1", {{"C", 0.3f, 0.5f, 0.5f}}),
                      cubicStructure("b", 8, "P 1", {{"C", 0.6f, 0.5f, 0.5f}}),
                      cubicStructure("c", 10, "P 1", {{"C", 0.5f, 0.3f, 0.5f}})});
        // The canvas is brought to 640 by 480 before any click, so the trackball bounds and the
        // projection used by atomPixels below match it.
        canvas = &readyCanvas(*frame);
        clickCell(*frame, 0, Show);
        clickCell(*frame, 1, Show);
    }
    // Tests index by position in the frame's list; the id links that row to its entry on the
    // canvas.
    int id(int row) const { return frame->structures()[row].id(); }
    // The row must be shown, since the result of findShown is dereferenced without a check.
    const DisplayedStructure& shown(int row) const { return *canvas->findShown(id(row)); }

    FrameUnderTest frame;
    TestGLCanvas* canvas = nullptr;
};

// One key press and the change it must make to the active structure: shift in fractions of its
// cell, angles in degrees.
struct KeyCase {
    int code;
    bool shift;
    std::array<float, 3> shiftChange, angleChange;
};

}  // namespace

TEST_F(CrystalViewInput, KeysMoveOrTurnOnlyTheActiveStructure) {
    // Clicking b's Move cell makes b the active structure.
    clickCell(*frame, 1, Move);
    // Plain keys shift by 0.01 of the cell and Shifted keys turn by 0.5°. The cases cancel in
    // pairs, so b is back at zero offsets after the loop. X and Shift+Space must change nothing.
    const KeyCase cases[] = {
        {WXK_LEFT, false, {-0.01f, 0, 0}, {}}, {WXK_RIGHT, false, {0.01f, 0, 0}, {}},
        {WXK_UP, false, {0, 0.01f, 0}, {}},    {WXK_DOWN, false, {0, -0.01f, 0}, {}},
        {'I', false, {0, 0, 0.01f}, {}},       {'O', false, {0, 0, -0.01f}, {}},
        {WXK_LEFT, true, {}, {-0.5f, 0, 0}},   {WXK_RIGHT, true, {}, {0.5f, 0, 0}},
        {WXK_UP, true, {}, {0, 0.5f, 0}},      {WXK_DOWN, true, {}, {0, -0.5f, 0}},
        {'I', true, {}, {0, 0, 0.5f}},         {'O', true, {}, {0, 0, -0.5f}},
        {'X', false, {}, {}},                  {WXK_SPACE, true, {}, {}},
    };
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "key " << c.code << (c.shift ? " with Shift" : ""));
        const ViewOffsets before = shown(1);
        const unsigned long passes = canvas->renderPasses();
        key(*canvas, c.code, c.shift);
        for (int axis = 0; axis < 3; ++axis) {
            EXPECT_FLOAT_EQ(shown(1).shift[axis], before.shift[axis] + c.shiftChange[axis]);
            EXPECT_FLOAT_EQ(shown(1).rotationAngles[axis], before.rotationAngles[axis] + c.angleChange[axis]);
        }
        // Every key, whether or not it moves anything, causes exactly one redraw.
        EXPECT_EQ(canvas->renderPasses(), passes + 1);
    }
    // a is shown but not active, so none of the keys touched it.
    EXPECT_EQ(shown(0).shift, (std::array<float, 3>{}));
    EXPECT_EQ(shown(0).rotationAngles, (std::array<float, 3>{}));

    // Far enough to see in the picture: 0.3 of b's cell along x, and 30° about z.
    for (int i = 0; i < 30; ++i) key(*canvas, WXK_RIGHT);
    // 60 presses of 0.5° give the 30°, and the 30 presses of 0.01 above give the 0.3. atomPixels
    // projects through these offsets, so finding b's atom there checks where it was drawn.
    for (int i = 0; i < 60; ++i) key(*canvas, 'I', true);
    CanvasPicture picture = canvas->snapshot();
    EXPECT_GT(atomPixels(*canvas, picture, id(1), {0.6f, 0.5f, 0.5f}), 5);
    EXPECT_GT(atomPixels(*canvas, picture, id(0), {0.3f, 0.5f, 0.5f}), 5);

    // R returns the active structure to zero shift and angles.
    key(*canvas, 'R');
    EXPECT_EQ(shown(1).shift, (std::array<float, 3>{}));
    EXPECT_EQ(shown(1).rotationAngles, (std::array<float, 3>{}));
}

TEST_F(CrystalViewInput, WithoutAnActiveShownStructureKeysOnlyRedraw) {
    clickCell(*frame, 2, Move);  // marked, but not shown
    // Compared below with a tolerance of zero: the redraws must not change a single pixel.
    const CanvasPicture before = canvas->snapshot();
    for (int code : {int(WXK_LEFT), int(WXK_UP), int('I'), int('R')}) {
        const unsigned long passes = canvas->renderPasses();
        key(*canvas, code);
        key(*canvas, code, true);
        // Each code redraws twice, once plain and once with Shift.
        EXPECT_EQ(canvas->renderPasses(), passes + 2);
    }
    for (int row : {0, 1}) {
        EXPECT_EQ(shown(row).shift, (std::array<float, 3>{}));
        EXPECT_EQ(shown(row).rotationAngles, (std::array<float, 3>{}));
    }
    EXPECT_EQ(differingPixels(before, canvas->snapshot(), 0), 0);

    // Shown after it was marked: inactive until its "Move" cell is clicked again.
    clickCell(*frame, 2, Show);
    key(*canvas, WXK_RIGHT);
    EXPECT_EQ(shown(2).shift[0], 0.0f);
    // A second click on the Move cell of a now shown row makes it active, so the next right arrow
    // shifts it by 0.01.
    clickCell(*frame, 2, Move);
    key(*canvas, WXK_RIGHT);
    EXPECT_FLOAT_EQ(shown(2).shift[0], 0.01f);

    // Hiding the active structure leaves none active.
    clickCell(*frame, 2, Show);
    // Neither remaining shown row moves.
    key(*canvas, WXK_RIGHT);
    for (int row : {0, 1}) EXPECT_EQ(shown(row).shift[0], 0.0f);
}

TEST_F(CrystalViewInput, TheLeftButtonTurnsTheSceneWithTheTrackball) {
    const CanvasPicture still = canvas->snapshot();
    mouse(*canvas, wxEVT_LEFT_DOWN, 320, 240, {true});
    EXPECT_EQ(canvas->camera().transform, identityTransform()) << "a press alone turns nothing";
    mouse(*canvas, wxEVT_MOTION, 400, 200, {true});
    mouse(*canvas, wxEVT_MOTION, 420, 180, {true});

    // The same drag on the pure trackball: every position measured from the press.
    Trackball expected;
    expected.setBounds(640, 480);
    expected.press(320, 240);
    Transform4 transform = identityTransform();
    // The expected rotation is the single drag from the press to 420,180, composed with the
    // unturned start. The motion to 400,200 must therefore leave no trace of its own.
    setRotation(transform, compose(rotationOf(expected.dragTo(420, 180)), identityRotation()));
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(canvas->camera().transform[i], transform[i], 1e-6) << i;
    EXPECT_GT(differingPixels(still, canvas->snapshot()), 100);

    // A second drag starts from where the first left the scene.
    mouse(*canvas, wxEVT_LEFT_UP, 420, 180);
    mouse(*canvas, wxEVT_LEFT_DOWN, 100, 100, {true});
    mouse(*canvas, wxEVT_MOTION, 100, 160, {true});
    expected.press(100, 100);
    // The first drag's rotation, read from the upper-left 3×3 of the column-major 4×4 transform.
    Rotation3 first{};
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) first[i + 3 * j] = transform[i + 4 * j];
    setRotation(transform, compose(rotationOf(expected.dragTo(100, 160)), first));
    // The tolerance is looser because two rotations are composed.
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(canvas->camera().transform[i], transform[i], 1e-5) << i;

    // The right button alone, and a bare motion, change nothing but still redraw.
    const CameraState before = canvas->camera();
    const unsigned long passes = canvas->renderPasses();
    mouse(*canvas, wxEVT_RIGHT_DOWN, 200, 200, {false, false, true});
    mouse(*canvas, wxEVT_MOTION, 260, 150, {false, false, true});
    mouse(*canvas, wxEVT_MOTION, 300, 300);
    EXPECT_EQ(canvas->camera().transform, before.transform);
    // Three events give three redraws, with the transform unchanged.
    EXPECT_EQ(canvas->renderPasses(), passes + 3);
}

TEST_F(CrystalViewInput, TheMiddleButtonPansAndTheWheelZooms) {
    const CameraState start = canvas->camera();
    mouse(*canvas, wxEVT_LEFT_DOWN, 100, 100, {true});  // where the middle drag is measured from
    mouse(*canvas, wxEVT_LEFT_UP, 100, 100);
    // A middle-button motion and the pan expected after it.
    struct Step {
        int x, y;
        float panX, panY;
    };
    // One step per event whatever the distance; up is 0.12, the other ways 0.1.
    const Step steps[] = {{150, 100, 0.1f, 0}, {400, 100, 0.2f, 0}, {400, 90, 0.2f, 0.12f},
                          {300, 300, 0.1f, 0.02f}, {300, 300, 0.1f, 0.02f}};
    // Traced through the steps: 150,100 moves right, giving panX 0.1. 400,100 moves right again,
    // giving 0.2. 400,90 moves up, giving panY 0.12. 300,300 moves left and down, giving panX 0.1
    // and panY 0.12−0.1=0.02. The repeated 300,300 does not move and adds no step.
    for (const Step& s : steps) {
        mouse(*canvas, wxEVT_MOTION, s.x, s.y, {false, true});
        EXPECT_NEAR(canvas->camera().panX, s.panX, 1e-6) << s.x << "," << s.y;
        EXPECT_NEAR(canvas->camera().panY, s.panY, 1e-6) << s.x << "," << s.y;
    }
    // Panning never turns the scene.
    EXPECT_EQ(canvas->camera().transform, identityTransform());

    // Both buttons: pan first, then turn.
    mouse(*canvas, wxEVT_LEFT_DOWN, 300, 300, {true, true});
    mouse(*canvas, wxEVT_MOTION, 310, 300, {true, true});
    // The move from the last middle position 300,300 to 310,300 pans one more step to the right,
    // and the held left button turns the scene as well.
    EXPECT_NEAR(canvas->camera().panX, 0.2f, 1e-6);
    EXPECT_NE(canvas->camera().transform, identityTransform());

    // Each wheel step adds 0.5 to zoom: three up give 1.5, and one down leaves 1.0.
    wheel(*canvas, 3);
    EXPECT_FLOAT_EQ(canvas->camera().zoom, start.zoom + 1.5f);
    wheel(*canvas, -1);
    EXPECT_FLOAT_EQ(canvas->camera().zoom, start.zoom + 1.0f);
    mouse(*canvas, wxEVT_MOUSEWHEEL, 10, 10, {}, 600);  // a big step is still one step
    EXPECT_FLOAT_EQ(canvas->camera().zoom, start.zoom + 1.5f);
    // Zoomed in by 1.5, a's atom must still be found where the projection puts it.
    const CanvasPicture near = canvas->snapshot();
    EXPECT_GT(atomPixels(*canvas, near, id(0), {0.3f, 0.5f, 0.5f}), 5);
}
