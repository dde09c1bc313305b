// Maps in the .map source format: entities with key values, brushes as planes through three
// points with a texture name.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "../../src/host/types.h"

namespace sb {

struct BrushFace {
    Vector p[3];          // three points on the plane, clockwise seen from outside
    std::string texture;
};

struct Brush {
    std::vector<BrushFace> faces;
};

struct MapEntity {
    std::vector<std::pair<std::string, std::string>> keys;
    std::vector<Brush> brushes;
    std::string Value(const std::string &key) const;
};

struct MapData {
    std::vector<MapEntity> entities;  // the first is worldspawn
};

// Parses map source text. Gives false, with a one-line reason, on malformed input.
bool ParseMap(const std::string &text, MapData *out, std::string *error);

}  // namespace sb
