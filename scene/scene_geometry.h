#pragma once

#include <array>
#include <vector>

#include "model/crystal_structure.h"
#include "scene/trackball.h"

// Geometry of the 3D view that needs no drawing context, so tests can check it.

struct ColouredSegment {
    float from[3], to[3];  // Cartesian, Å
    float colour[3];       // 0..1
};

// The twelve edges of the unit cell: a red, b green, c blue from the origin,
// the other nine grey.
std::vector<ColouredSegment> cellBoxEdges(const CrystalStructure& structure);

// ½ (cart(0,0,0) + cart(1,1,1)): the point the view turns about.
std::array<float, 3> cellCentre(const CrystalStructure& structure);

// How a unit cylinder along +z is placed on a bond from `second` to `first`:
// translate to `second`, turn by `angle` degrees about `axis`, scale z by `length`.
struct CylinderPlacement {
    float angle;
    std::array<float, 3> axis;
    float length;
};
// A bond along −z turns half-way about x (the usual half-way axis vanishes there).
CylinderPlacement bondCylinder(const float first[3], const float second[3]);

// The keyboard's effect on the active structure: arrows, I and O shift it by
// 0.01 of its cell, or with Shift turn it by 0.5°; R puts it back. False for
// keys that do nothing.
struct ViewOffsets {
    std::array<float, 3> shift{};           // fractional
    std::array<float, 3> rotationAngles{};  // degrees about x, y, z
};
enum class ViewKey { Left, Right, Up, Down, In, Out, Reset, Other };
bool applyViewKey(ViewKey key, bool shiftHeld, ViewOffsets& offsets);

// The perspective aspect ratio of a canvas; a canvas of height 0 counts as square.
double aspectRatio(int width, int height);

// Where a point of a shown structure (Cartesian, its own frame) lies in front
// of the camera before pan and zoom, as the view draws it: shifted by the
// structure's offset, turned by its own angles (about x, then y, then z,
// degrees) about the pivot, then turned by the trackball's `transform`
// about the pivot, which sits at the origin.
std::array<double, 3> scenePoint(const std::array<double, 3>& point, const std::array<double, 3>& shiftCartesian,
                                 const std::array<float, 3>& rotationAngles, const std::array<float, 3>& pivot,
                                 const Transform4& transform);

// The view's perspective: 45 degrees vertically, the camera at the origin
// looking down -z. Pixel position (x right, y down) of an eye-space point on
// a canvas of width x height; false behind the camera or for an empty canvas.
bool screenPointOf(const std::array<double, 3>& eye, int width, int height, double& x, double& y);

// Where the camera goes so that scene points (see scenePoint) fill
// `fraction` of the view in the dimension they fill most: panned onto the
// middle of their extent across the view, at the distance that fits them,
// never closer than just beyond the nearest point. With no points: 30 away,
// no pan.
struct CameraFit {
    double distance = 30, panX = 0, panY = 0;
};
CameraFit fitCamera(const std::vector<std::array<double, 3>>& points, double aspect, double fraction);
