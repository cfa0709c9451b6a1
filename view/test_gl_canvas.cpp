/*
 * Shows the displayed crystal structures in an OpenGL canvas that uses the fixed-function
 * pipeline. Each structure record carries a display list. A change moves its old list to
 * staleLists and builds a new one when the context can be made current, and drawScene deletes
 * stale lists and builds any missing one before drawing. The camera is a translation (panX, panY,
 * zoom) plus a trackball rotation held in transform, turning about the first structure's cell
 * centre, and each structure adds its own rotation and shift. Mouse events rotate, pan, zoom and
 * pick atoms, and keys act on the active structure. Colours are taken from colourSlots when a
 * structure is shown and given back when it is hidden or the canvas is destroyed.
 */
#include "view/test_gl_canvas.h"

#include "scene/view_problem.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <wx/dcclient.h>

#include "model/cell_formula.h"
#include "view/crystal_scene.h"

namespace {

// RGBA, double-buffered, with a depth buffer: the pass swaps buffers and
// depth-tests. No multisampling, so that a picture is the same on every run.
wxGLAttributes surfaceAttributes() {
    wxGLAttributes attributes;
    attributes.PlatformDefaults().RGBA().DoubleBuffer().Depth(24).EndList();
    return attributes;
}

ViewKey viewKeyOf(int keyCode) {
    // Letter key codes arrive upper-case in key-down events whether or not Shift is held; any key
    // not listed maps to Other.
    switch (keyCode) {
        case WXK_LEFT: return ViewKey::Left;
        case WXK_RIGHT: return ViewKey::Right;
        case WXK_UP: return ViewKey::Up;
        case WXK_DOWN: return ViewKey::Down;
        case 'I': return ViewKey::In;
        case 'O': return ViewKey::Out;
        case 'R': return ViewKey::Reset;
        default: return ViewKey::Other;
    }
}

// Below two pixels the trackball's scales divide by zero; such a canvas keeps
// the bounds it had.
bool trackableSize(const wxSize& size) { return size.x > 1 && size.y > 1; }

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(TestGLCanvas, wxGLCanvas)
    EVT_SIZE(TestGLCanvas::OnSize)
    EVT_PAINT(TestGLCanvas::OnPaint)
    EVT_ERASE_BACKGROUND(TestGLCanvas::OnEraseBackground)
    EVT_ENTER_WINDOW(TestGLCanvas::OnEnterWindow)
    EVT_MOUSE_EVENTS(TestGLCanvas::OnMouse)
    EVT_KEY_DOWN(TestGLCanvas::OnKeyDown)
wxEND_EVENT_TABLE()
// clang-format on

TestGLCanvas::TestGLCanvas(wxWindow* parent)
    : wxGLCanvas(parent, surfaceAttributes(), wxID_ANY, wxDefaultPosition, wxDefaultSize, wxFULL_REPAINT_ON_RESIZE,
                 "TestGLCanvas") {
    // Without a usable visual (no GLX on the display) the view stays blank.
    if (IsDisplaySupported(surfaceAttributes())) context = std::make_unique<wxGLContext>(this);
    // The camera is defined from the start, so input before the first paint counts.
    resetView();
}

TestGLCanvas::~TestGLCanvas() {
    // The lists and quadrics go with the context and the records; the colours
    // must be free again for the other views.
    for (const DisplayedStructure& s : displayedStructures) colourSlots().release(s.colour);
}

bool TestGLCanvas::makeCurrent() {
    // Fails when there is no context, the context is not OK, or the window is not on screen;
    // SetCurrent is only tried once all of these hold, and callers skip their GL work on failure.
    return context && context->IsOK() && IsShownOnScreen() && SetCurrent(*context);
}

void TestGLCanvas::resetView() {
    transform = identityTransform();
    lastRotation = thisRotation = identityRotation();
    // With no pan, the camera sits 30 units back along the viewing axis.
    zoom = -30.0f;
    panX = panY = 0.0f;
}

void TestGLCanvas::initGL() {
    const wxSize size = GetClientSize();
    if (trackableSize(size)) trackball.setBounds(size.x, size.y);
    // Anchors the trackball at the last recorded mouse position. This runs once, on the first draw
    // that gets a current context.
    trackball.press(lastMouse[0], lastMouse[1]);
    glClearColor(1.0f, 1.0f, 1.0f, 0.5f);
    // Ambient and diffuse follow the current colour; light 0 keeps its
    // defaults: white, shining along the viewing axis.
    glEnable(GL_COLOR_MATERIAL);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
}

// Deleting a list needs the context current, so lists retired while it could not be made current
// wait here.
void TestGLCanvas::releaseStaleLists() {
    for (GLuint list : staleLists) glDeleteLists(list, 1);
    staleLists.clear();
}

std::array<float, 3> TestGLCanvas::pivot() const {
    // The view turns about the first shown structure's cell centre, or about the origin when none
    // is shown; hiding the first structure moves the pivot to the next one.
    if (displayedStructures.empty()) return {0, 0, 0};
    return cellCentre(displayedStructures.front());
}

bool TestGLCanvas::drawScene(const PictureTile* tile) {
    const wxSize size = GetClientSize();
    if (!makeCurrent()) return false;
    if (!glReady) {
        initGL();
        glReady = true;
    }
    releaseStaleLists();
    // Builds any list left at 0 by a recompile that could not make the context current.
    for (DisplayedStructure& s : displayedStructures)
        if (s.displayList == 0) buildDisplayList(s);

    // The viewport too: a resize before the window could draw set none.
    const wxSize pixels = size * GetContentScaleFactor();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Far enough for a large structure fitted to the window.
    const double nearPlane = 0.1, farPlane = std::max(100.0, 4.0 * std::fabs(double(zoom)));
    if (!tile) {
        glViewport(0, 0, pixels.x, pixels.y);
        gluPerspective(45.0, aspectRatio(size.x, size.y), nearPlane, farPlane);
    } else {
        // One tile of a picture larger than the window: its part of the frustum
        // the whole picture would have, drawn into the window's pixels.
        glViewport(0, 0, tile->width, tile->height);
        // Half of the 45-degree field of view that gluPerspective uses, so the tiles together form
        // the same frustum. With a near plane of 0.1, top is about 0.0414.
        const double top = nearPlane * std::tan(22.5 * std::acos(-1.0) / 180);
        const double right = top * aspectRatio(tile->pictureWidth, tile->pictureHeight);
        // Linear position of a pixel edge within the full picture: the tile spanning x 0 to 800 of
        // a picture 1600 wide spans -right to 0. Tile y counts from the bottom, as glReadPixels
        // rows do.
        const auto at = [](double low, double high, int pixel, int total) {
            return low + (high - low) * double(pixel) / double(total);
        };
        glFrustum(at(-right, right, tile->x, tile->pictureWidth), at(-right, right, tile->x + tile->width, tile->pictureWidth),
                  at(-top, top, tile->y, tile->pictureHeight), at(-top, top, tile->y + tile->height, tile->pictureHeight),
                  nearPlane, farPlane);
    }
    glMatrixMode(GL_MODELVIEW);

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPushMatrix();
    // Pan and zoom first, then the trackball rotation, then the pivot moved to the origin, so the
    // view rotates about the pivot.
    glTranslatef(panX, panY, zoom);
    const std::array<float, 3> p = pivot();
    glMultMatrixf(transform.data());
    glTranslatef(-p[0], -p[1], -p[2]);
    for (const DisplayedStructure& s : displayedStructures) {
        glPushMatrix();
        // Each structure's own angles, in degrees about x, then y, then z, also turn about the
        // pivot.
        glTranslatef(p[0], p[1], p[2]);
        glRotatef(s.rotationAngles[0], 1, 0, 0);
        glRotatef(s.rotationAngles[1], 0, 1, 0);
        glRotatef(s.rotationAngles[2], 0, 0, 1);
        glTranslatef(-p[0], -p[1], -p[2]);
        float shift[3];  // in the structure's own cell
        s.fracToCartesian(s.shift[0], s.shift[1], s.shift[2], shift);
        glTranslatef(shift[0], shift[1], shift[2]);
        glCallList(s.displayList);
        glPopMatrix();
    }
    glPopMatrix();
    return true;
}

void TestGLCanvas::render() {
    // Counts every render call, including those where drawing fails.
    ++passes;
    if (!drawScene()) return;
    glFlush();
    SwapBuffers();
}

CanvasPicture TestGLCanvas::snapshot(int width, int height) {
    const wxSize window = GetClientSize() * GetContentScaleFactor();
    // A non-positive picture or window size falls back to a picture of the window's size.
    if (width <= 0 || height <= 0 || window.x <= 0 || window.y <= 0) return snapshot();
    CanvasPicture picture;
    picture.width = width;
    picture.height = height;
    // The picture is zero-filled with 3 bytes per pixel, and its rows run bottom first, as
    // glReadPixels reads them.
    picture.rgb.assign(3 * static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
    // Tiles of the window's size, each drawn and read back into its place.
    for (int y = 0; y < height; y += window.y)
        for (int x = 0; x < width; x += window.x) {
            // With an 800x600 window and a 2000x1000 picture, the tiles start at x 0, 800 and 1600
            // (widths 800, 800 and 400) and at y 0 and 600 (heights 600 and 400): six tiles in
            // all.
            const PictureTile tile{width, height, x, y, std::min(window.x, width - x), std::min(window.y, height - y)};
            if (!drawScene(&tile)) return CanvasPicture();
            // A row length equal to the picture width puts each tile row at its place in the full
            // picture.
            readBack(tile.width, tile.height, width,
                     picture.rgb.data() + 3 * (static_cast<std::size_t>(y) * std::size_t(width) + std::size_t(x)));
        }
    // The tiles were drawn into the back buffer without a swap; this redraws and swaps the
    // window's own view.
    render();  // the window's own picture again
    return picture;
}

CanvasPicture TestGLCanvas::snapshot() {
    CanvasPicture picture;
    if (!drawScene()) return picture;
    const wxSize pixels = GetClientSize() * GetContentScaleFactor();
    picture.width = std::max(pixels.x, 0);
    picture.height = std::max(pixels.y, 0);
    picture.rgb.resize(3 * static_cast<std::size_t>(picture.width) * picture.height);
    // Reads the back buffer just drawn and not swapped, at the window's physical pixel size.
    readBack(picture.width, picture.height, picture.width, picture.rgb.data());
    return picture;
}

void TestGLCanvas::readBack(int width, int height, int rowLength, unsigned char* out) {
    // Waits until drawing has finished, so the read sees the complete frame.
    glFinish();
    // Alignment 1 because RGB rows of an odd width are not padded in the output.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, rowLength);
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, out);
    // Resets the row length, so later reads use their own width again.
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
}

const DisplayedStructure* TestGLCanvas::findShown(int id) const {
    // Linear search; the first record with a matching id wins.
    for (const DisplayedStructure& s : displayedStructures)
        if (s.id() == id) return &s;
    return nullptr;
}

DisplayedStructure* TestGLCanvas::shownRecord(int id) {
    return const_cast<DisplayedStructure*>(static_cast<const TestGLCanvas*>(this)->findShown(id));
}

void TestGLCanvas::setColourByElement(bool on) {
    // Stored as well as applied, so structures shown later copy the setting.
    byElement = on;
    for (DisplayedStructure& s : displayedStructures) {
        s.colourByElement = on;
        recompile(s);
    }
    Refresh(false);
}

void TestGLCanvas::setBondsAcrossImages(bool on) {
    acrossImages = on;
    for (DisplayedStructure& s : displayedStructures) {
        s.bondsAcrossImages = on;
        // Empties the bond list before the list is rebuilt under the new setting.
        s.bonds.clear();
        recompile(s);
    }
    Refresh(false);
}

// Follows drawScene's matrix steps (shift, the structure's own rotation about the pivot, the view
// transform) but leaves out pan and zoom.
std::array<double, 3> TestGLCanvas::scenePosition(const DisplayedStructure& s, const std::array<double, 3>& point) const {
    float shift[3];
    s.fracToCartesian(s.shift[0], s.shift[1], s.shift[2], shift);
    return scenePoint(point, {shift[0], shift[1], shift[2]}, s.rotationAngles, pivot(), transform);
}

void TestGLCanvas::fitToWindow() {
    std::vector<std::array<double, 3>> points;
    for (DisplayedStructure& s : displayedStructures) {
        buildViewGroups(s);
        for (const AtomSite& atom : distinctViewAtoms(s.viewMolecules()))
            points.push_back(scenePosition(s, {atom.x(), atom.y(), atom.z()}));
        for (const ColouredSegment& edge : cellBoxEdges(s))
            points.push_back(scenePosition(s, {edge.to[0], edge.to[1], edge.to[2]}));
    }
    const wxSize size = GetClientSize();
    const CameraFit fit = fitCamera(points, aspectRatio(size.x, size.y), 2.0 / 3.0);
    // The camera moves back by the fitted distance along the viewing axis.
    zoom = -static_cast<float>(fit.distance);
    panX = static_cast<float>(fit.panX);
    panY = static_cast<float>(fit.panY);
    Refresh(false);
}

bool TestGLCanvas::screenPosition(const DisplayedStructure& s, const AtomSite& atom, double& x, double& y) const {
    std::array<double, 3> eye = scenePosition(s, {atom.x(), atom.y(), atom.z()});
    // Adds the same pan and zoom translation that drawScene applies first, then projects to window
    // pixels; false means no screen position.
    eye[0] += panX;
    eye[1] += panY;
    eye[2] += zoom;
    const wxSize size = GetClientSize();
    return screenPointOf(eye, size.x, size.y, x, y);
}

void TestGLCanvas::pickAt(int x, int y) {
    // The nearest drawn atom within a few pixels of the click; the front one of two that overlap.
    constexpr double kReach = 8;
    const DisplayedStructure* best = nullptr;
    AtomSite bestAtom;
    double bestScore = 0;
    for (DisplayedStructure& s : displayedStructures) {
        buildViewGroups(s);
        for (const AtomSite& atom : distinctViewAtoms(s.viewMolecules())) {
            double px = 0, py = 0;
            if (!screenPosition(s, atom, px, py)) continue;
            const double off = std::hypot(px - x, py - y);
            if (off > kReach) continue;
            // The distance in front of the camera; points ahead have negative eye z, so this is
            // positive for them.
            const double depth = -(scenePosition(s, {atom.x(), atom.y(), atom.z()})[2] + zoom);
            // One pixel of offset weighs as much as 100 units of depth. Two atoms each 3 pixels
            // off at depths 20 and 40 score 3.2 and 3.4, so the front one wins.
            const double score = off + 0.01 * depth;
            if (!best || score < bestScore) {
                best = &s;
                bestAtom = atom;
                bestScore = score;
            }
        }
    }
    // A miss forgets the previous pick, so the next hit reports no distance, and the handler
    // receives an empty string.
    if (!best) {
        lastPick.reset();
        if (pickReport) pickReport("");
        return;
    }
    float frac[3];
    best->cartesianToFrac(bestAtom.x(), bestAtom.y(), bestAtom.z(), frac);
    const std::string name = bestAtom.label() + " (" + elementSymbolOf(bestAtom) + ")";
    // snprintf cuts longer text to fit the 160 bytes; the same buffer is reused for the distance
    // part.
    char text[160];
    std::snprintf(text, sizeof text, "%s at %.4f %.4f %.4f", name.c_str(), double(frac[0]), double(frac[1]),
                  double(frac[2]));
    std::string report = text;
    const std::array<double, 3> here = scenePosition(*best, {bestAtom.x(), bestAtom.y(), bestAtom.z()});
    if (lastPick) {
        // Measured between scene positions, so the shifts and rotations of both structures are
        // included.
        const double d = std::hypot(here[0] - lastPick->scene[0], here[1] - lastPick->scene[1], here[2] - lastPick->scene[2]);
        std::snprintf(text, sizeof text, "; %.4f \u00c5 from %s", d, lastPick->text.c_str());
        report += text;
    }
    lastPick = PickedAtom{name, here};
    if (pickReport) pickReport(report);
}

void TestGLCanvas::recompile(DisplayedStructure& s) {
    // The old list is retired; if the context cannot be made current, the new list is built by the
    // next drawScene.
    if (s.displayList != 0) staleLists.push_back(s.displayList);
    s.displayList = 0;
    if (!makeCurrent()) return;
    releaseStaleLists();
    buildDisplayList(s);
}

bool TestGLCanvas::showStructure(CrystalStructure loaded, RgbColour& colour) {
    // Returns false when the canvas is full, the structure has a view problem, or no colour is
    // free; `colour` is written only on success.
    if (displayedStructures.size() >= static_cast<std::size_t>(maxDisplayedStructures)) return false;
    // Without a cell it has no centre, and the first shown sets the view's.
    if (!viewProblem(loaded).empty()) return false;
    RgbColour given;
    if (!colourSlots().take(given)) return false;  // another view holds the free ones
    colour = given;
    const bool first = displayedStructures.empty();
    displayedStructures.push_back(makeDisplayedStructure(loaded, given));
    displayedStructures.back().colourByElement = byElement;
    displayedStructures.back().bondsAcrossImages = acrossImages;
    recompile(displayedStructures.back());
    // Only the first structure shown fits the camera; later ones keep the current view.
    if (first) fitToWindow();
    render();
    return true;
}

void TestGLCanvas::hideStructure(int id) {
    const auto found = std::find_if(displayedStructures.begin(), displayedStructures.end(),
                                    [id](const DisplayedStructure& s) { return s.id() == id; });
    // An unknown id changes nothing, but the view is still redrawn.
    if (found != displayedStructures.end()) {
        colourSlots().release(found->colour);
        if (found->displayList != 0) staleLists.push_back(found->displayList);
        displayedStructures.erase(found);
        if (makeCurrent()) releaseStaleLists();
    }
    render();
}

void TestGLCanvas::setActiveStructure(int id, bool flag) {
    // Unknown ids are ignored.
    if (DisplayedStructure* s = shownRecord(id)) s->active = flag;
}

void TestGLCanvas::moveAsymmetricPart(int id, float dx, float dy, float dz) {
    DisplayedStructure* s = shownRecord(id);
    if (!s) return;
    s->moveAsymmetricUnit(dx, dy, dz);
    // The bonds are emptied after the move, before the list is rebuilt.
    s->bonds.clear();
    recompile(*s);
    render();
}

void TestGLCanvas::invertAsymmetricPart(int id) {
    DisplayedStructure* s = shownRecord(id);
    if (!s) return;
    s->mirrorAsymmetricUnitX();
    s->bonds.clear();
    recompile(*s);
    render();
}

void TestGLCanvas::OnSize(wxSizeEvent&) {
    const wxSize size = GetClientSize();
    if (makeCurrent()) {
        const wxSize pixels = size * GetContentScaleFactor();
        glViewport(0, 0, pixels.x, pixels.y);
    }
    // The trackball takes only sizes above one pixel in each direction.
    if (trackableSize(size)) trackball.setBounds(size.x, size.y);
}

void TestGLCanvas::OnPaint(wxPaintEvent&) {
    wxPaintDC dc(this);  // validates the damaged area
    render();
}

// Only OpenGL paints the canvas; an erase would flicker.
void TestGLCanvas::OnEraseBackground(wxEraseEvent&) {}

// Entering the window does nothing.
void TestGLCanvas::OnEnterWindow(wxMouseEvent&) {}

void TestGLCanvas::OnMouse(wxMouseEvent& event) {
    const float x = static_cast<float>(event.GetX()), y = static_cast<float>(event.GetY());
    // A click into the view is meant for it: the keys go there from now on.
    if (event.ButtonDown()) SetFocus();

    if (event.LeftDown()) {
        pressAt = event.GetPosition();
        draggedSincePress = false;
        lastMouse[0] = x;
        lastMouse[1] = y;
        // The orientation at the press becomes the base that this drag builds on.
        lastRotation = thisRotation;
        trackball.press(x, y);
    }
    if (event.Dragging()) {
        // One step per event in each direction that changed, whatever the distance.
        if (event.MiddleIsDown()) {
            // Screen y grows downward, so moving the mouse down lowers panY.
            if (x > lastMouse[0]) panX += 0.1f;
            if (x < lastMouse[0]) panX -= 0.1f;
            if (y > lastMouse[1]) panY -= 0.1f;
            if (y < lastMouse[1]) panY += 0.12f;
            lastMouse[0] = x;
            lastMouse[1] = y;
        }
        if (event.LeftIsDown()) {
            const wxPoint moved = event.GetPosition() - pressAt;
            // A movement of more than 2 pixels, adding the horizontal and vertical distances,
            // makes this a drag: (1, 1) is still a click, and a drag's release picks nothing.
            if (std::abs(moved.x) + std::abs(moved.y) > 2) draggedSincePress = true;
            lastMouse[0] = x;
            lastMouse[1] = y;
            // The trackball's rotation since the press is composed with the base, so each drag
            // continues from the orientation at the press.
            thisRotation = compose(rotationOf(trackball.dragTo(x, y)), lastRotation);
            setRotation(transform, thisRotation);
        }
    }
    if (event.LeftUp() && !draggedSincePress) pickAt(event.GetX(), event.GetY());
    // One step per wheel event, whatever its size; sideways scrolling does not zoom.
    if (event.GetEventType() == wxEVT_MOUSEWHEEL && event.GetWheelAxis() == wxMOUSE_WHEEL_VERTICAL) {
        // Scrolling forward moves the camera closer: zoom -30 becomes -29.5.
        if (event.GetWheelRotation() > 0) zoom += 0.5f;
        if (event.GetWheelRotation() < 0) zoom -= 0.5f;
    }
    // Every mouse event redraws, plain motion included.
    render();
}

void TestGLCanvas::OnKeyDown(wxKeyEvent& event) {
    const ViewKey key = viewKeyOf(event.GetKeyCode());
    // Keys act only on the first active structure; with none active they change nothing, but the
    // view is still redrawn.
    const auto active = std::find_if(displayedStructures.begin(), displayedStructures.end(),
                                     [](const DisplayedStructure& s) { return s.active; });
    if (active != displayedStructures.end()) applyViewKey(key, event.ShiftDown(), *active);
    // Keys the view does not use stay with the toolkit (navigation, shortcuts).
    if (key == ViewKey::Other) event.Skip();
    render();
}
