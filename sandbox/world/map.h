// Maps in the .map source format: entities with key values, brushes as planes through three
// points with a texture name. Loading also does what a map compiler does with them: planes
// with outward normals, the contents of each brush from its texture, brush bounds, origin
// brushes turned into the entity's origin, and the numbered brush models (*1, *2, ...).
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "../../sdk/types.h"

namespace sandbox {

// The points x with normal . x <= dist lie behind the plane, inside the brush.
struct Plane {
    Vector normal;
    float dist = 0.0f;
};

struct BrushFace {
    Vector p[3];  // three points on the plane, clockwise seen from outside
    std::string texture;
    Plane plane;  // outward normal: (p0 - p1) x (p2 - p1), normalised
};

struct Brush {
    std::vector<BrushFace> faces;
    std::vector<Plane> bevels;  // axial planes at the bounds that no face provides (for hull traces)
    int contents = 0;           // CONTENTS_* of the first face's texture
    Vector mins, maxs;          // bounds of the brush's corners
};

struct MapEntity {
    std::vector<std::pair<std::string, std::string>> keys;
    std::vector<Brush> brushes;  // origin brushes removed; the rest relative to the origin key they set
    std::string Value(const std::string &key) const;
};

// A brush model: the world (model 0) or a brush entity (*1, *2, ... in map order).
struct BrushModel {
    size_t entity = 0;  // index into MapData::entities
    Vector mins, maxs;  // bounds of its brushes; all zero when it has none
};

struct MapData {
    std::vector<MapEntity> entities;  // the first is worldspawn
    std::vector<BrushModel> models;
    std::vector<std::string> warnings;  // one line each: what the compiler dropped
};

// Parses and compiles map source text. Gives false, with a one-line reason, on malformed
// input: bad syntax, a face whose three points make no plane. A brush that encloses no space
// is dropped with a warning.
bool ParseMap(const std::string &text, MapData *out, std::string *error);

// The corners of a brush: the points where three of its planes meet, behind every other plane.
std::vector<Vector> BrushCorners(const Brush &brush);

// The contents a map compiler gives a brush by its texture name: "sky", "clip", "origin",
// "!" or "*" (water, or lava, slime and currents by name), anything else solid.
int TextureContents(const std::string &texture);

}  // namespace sandbox
