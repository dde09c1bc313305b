/*
 * Turns the text of a map source into entities with solid brushes, and into the numbered brush
 * models the world is built from. ParseMap draws tokens from the Lexer and stores keys and raw
 * faces, then hands the whole to CompileMap, which works on it in place. There each step feeds the
 * next: points give planes, planes give corners and bounds, and bounds give bevels and an origin
 * brush's centre. Malformed text or a face without a plane ends the work with an error, while a
 * brush without volume only leaves a warning.
 */
#include "map.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "../../sdk/current.h"

namespace sandbox {

// The first pair with the key wins, so a duplicate further on is never seen. A missing key and an
// empty value look the same to the caller.
std::string MapEntity::Value(const std::string &key) const {
    for (const auto &kv : keys)
        if (kv.first == key) return kv.second;
    return std::string();
}

namespace {

// Tokens of the map source: quoted strings, braces, parentheses and bare words; // comments.
class Lexer {
public:
    explicit Lexer(const std::string &text) : text_(text) {}

    // False means either the end of the text or an unclosed quote, and only Error() tells them
    // apart. The quoted flag lets the parser tell a brace that is syntax from one inside quotes.
    bool Next(std::string *token, bool *quoted) {
        SkipBlanks();
        if (pos_ >= text_.size()) return false;
        *quoted = false;
        char c = text_[pos_];
        if (c == '"') {
            // There are no escapes: the very next quote closes the text. It may run over several
            // lines, which are counted below so that later errors name the right line.
            size_t end = text_.find('"', pos_ + 1);
            if (end == std::string::npos) {
                error_ = "unterminated quoted text at line " + std::to_string(line_);
                return false;
            }
            *token = text_.substr(pos_ + 1, end - pos_ - 1);
            for (char ch : *token)
                if (ch == '\n') ++line_;
            pos_ = end + 1;
            *quoted = true;
            return true;
        }
        if (c == '{' || c == '}' || c == '(' || c == ')') {
            *token = std::string(1, c);
            ++pos_;
            return true;
        }
        size_t start = pos_;
        // A word also ends at a parenthesis, brace or quote, so "(16" gives two tokens. Two
        // slashes inside a word stay part of it, since comments are looked for only between
        // tokens.
        while (pos_ < text_.size() && !std::isspace(static_cast<unsigned char>(text_[pos_])) && text_[pos_] != '(' &&
               text_[pos_] != ')' && text_[pos_] != '{' && text_[pos_] != '}' && text_[pos_] != '"')
            ++pos_;
        *token = text_.substr(start, pos_ - start);
        return true;
    }

    int Line() const { return line_; }
    const std::string &Error() const { return error_; }

private:
    void SkipBlanks() {
        while (pos_ < text_.size()) {
            char c = text_[pos_];
            if (c == '\n') {
                ++line_;
                ++pos_;
            } else if (std::isspace(static_cast<unsigned char>(c))) {
                ++pos_;
            } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
                while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
            } else {
                break;
            }
        }
    }

    // Held by reference, so the text must outlive the lexer.
    const std::string &text_;
    size_t pos_ = 0;
    int line_ = 1;
    std::string error_;
};

// The whole token must be a number: "12" passes, while "12x" stops at the x and is refused.
bool ReadNumber(const std::string &token, float *out) {
    char *end = nullptr;
    *out = std::strtof(token.c_str(), &end);
    return end != token.c_str() && *end == '\0';
}

// ---- What a map compiler does with the brushes ----

// Texture prefixes and the contents they give, first match wins; compared ignoring case.
struct TexturePrefix {
    const char *prefix;
    int contents;
};
// Longer prefixes must stand before the bare "!" and "*": "!LAVA1" meets "!lava" first and is
// lava, but would be water if "!" came earlier. Entries must be in lower case, because only the
// texture's letters are lowered.
constexpr TexturePrefix kTextureContents[] = {
    {"sky", CONTENTS_SKY},
    {"clip", CONTENTS_CLIP},
    {"origin", CONTENTS_ORIGIN},
    {"!lava", CONTENTS_LAVA},
    {"*lava", CONTENTS_LAVA},
    {"!slime", CONTENTS_SLIME},
    {"*slime", CONTENTS_SLIME},
    {"!cur_0", CONTENTS_CURRENT_0},
    {"!cur_90", CONTENTS_CURRENT_90},
    {"!cur_180", CONTENTS_CURRENT_180},
    {"!cur_270", CONTENTS_CURRENT_270},
    {"!cur_up", CONTENTS_CURRENT_UP},
    {"!cur_dwn", CONTENTS_CURRENT_DOWN},
    {"!", CONTENTS_WATER},
    {"*", CONTENTS_WATER},
};

Vector Cross(const Vector &a, const Vector &b) {
    return Vector(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

// The plane through the three points, its normal pointing out of the brush.
bool PlaneOfFace(BrushFace *face) {
    // Computed in double: the points of a map are often far apart.
    double ax = face->p[0].x - face->p[1].x, ay = face->p[0].y - face->p[1].y, az = face->p[0].z - face->p[1].z;
    double bx = face->p[2].x - face->p[1].x, by = face->p[2].y - face->p[1].y, bz = face->p[2].z - face->p[1].z;
    // The cross product of the edges from the middle point to the first and the third. Points
    // (1,0,64), (0,0,64), (0,1,64) give normal (0,0,1) and distance 64, so points run clockwise
    // when seen from outside the brush.
    double nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
    double len = std::sqrt(nx * nx + ny * ny + nz * nz);
    // The length is twice the area of the points' triangle, so it vanishes when points coincide or
    // lie on one line.
    if (len < 1e-6) return false;
    nx /= len, ny /= len, nz /= len;
    // Axial normals exactly axial, as compilers snap them.
    auto snap = [](double v) {
        return std::fabs(v) < 1e-6 ? 0.0 : (std::fabs(std::fabs(v) - 1.0) < 1e-6 ? (v > 0 ? 1.0 : -1.0) : v);
    };
    // Snapped before the distance is taken, so that both describe the same plane. AddBevels also
    // compares normals with ==, and a nearly axial one would get a needless bevel.
    nx = snap(nx), ny = snap(ny), nz = snap(nz);
    face->plane.normal = Vector(static_cast<float>(nx), static_cast<float>(ny), static_cast<float>(nz));
    face->plane.dist = static_cast<float>(nx * face->p[1].x + ny * face->p[1].y + nz * face->p[1].z);
    return true;
}

}  // namespace

// The corners of a brush: points where three of its planes meet, behind every other plane.
std::vector<Vector> BrushCorners(const Brush &brush) {
    // Every set of three planes is tried, so the planes must be computed first. A box of six faces
    // has 20 sets: 12 hold a parallel pair and are skipped, 8 give the corners. A point where more
    // than three planes meet can be listed more than once.
    const std::vector<BrushFace> &f = brush.faces;
    std::vector<Vector> corners;
    for (size_t i = 0; i < f.size(); ++i)
        for (size_t j = i + 1; j < f.size(); ++j)
            for (size_t k = j + 1; k < f.size(); ++k) {
                const Vector &n1 = f[i].plane.normal, &n2 = f[j].plane.normal, &n3 = f[k].plane.normal;
                Vector c23 = Cross(n2, n3);
                float det = DotProduct(n1, c23);
                // The determinant is near zero when two planes are parallel or all three run along
                // one direction; they then share no single point, and the division below would
                // blow up.
                if (std::fabs(det) < 1e-6f) continue;
                // Cramer's rule for three planes: normals along x, y and z with distances 64, 32
                // and 16 give a determinant of 1 and the point (64, 32, 16).
                Vector p = (c23 * f[i].plane.dist + Cross(n3, n1) * f[j].plane.dist + Cross(n1, n2) * f[k].plane.dist) *
                           (1.0f / det);
                bool inside = true;
                // The point's own three planes are tested too, so the slack of 0.01 keeps rounding
                // from throwing out a true corner.
                for (const BrushFace &other : f)
                    if (DotProduct(other.plane.normal, p) - other.plane.dist > 0.01f) inside = false;
                if (inside) corners.push_back(p);
            }
    return corners;
}

namespace {

// Writes the bounds only on success; on false the brush's mins and maxs are left as they were.
bool BrushBounds(Brush *brush) {
    bool any = false;
    Vector mins, maxs;
    for (const Vector &p : BrushCorners(*brush)) {
        if (!any) {
            mins = maxs = p;
            any = true;
        }
        mins = Vector(std::fmin(mins.x, p.x), std::fmin(mins.y, p.y), std::fmin(mins.z, p.z));
        maxs = Vector(std::fmax(maxs.x, p.x), std::fmax(maxs.y, p.y), std::fmax(maxs.z, p.z));
    }
    // A brush encloses space only when its corners span all three axes.
    if (!any || maxs.x - mins.x < 0.01f || maxs.y - mins.y < 0.01f || maxs.z - mins.z < 0.01f) return false;
    // Corners come out of the solve with rounding; map coordinates are whole or nearly so.
    auto tidy = [](float v) {
        // 63.996 becomes 64, while 63.5 is farther than 0.01 from a whole number and stays.
        float r = std::round(v);
        return std::fabs(v - r) < 0.01f ? r : v;
    };
    brush->mins = Vector(tidy(mins.x), tidy(mins.y), tidy(mins.z));
    brush->maxs = Vector(tidy(maxs.x), tidy(maxs.y), tidy(maxs.z));
    return true;
}

// Axial planes at the bounds that no face provides: a brush moved out by a hull box needs
// them, or its sharp edges would reach too far (compilers add the same bevels).
void AddBevels(Brush *brush) {
    // Relies on the bounds from BrushBounds and on snapped face normals. A plain axial box already
    // has all six planes and gets no bevel.
    brush->bevels.clear();
    for (int axis = 0; axis < 3; ++axis)
        for (int sign = -1; sign <= 1; sign += 2) {
            Vector n;
            n.Base()[axis] = static_cast<float>(sign);
            bool present = false;
            for (const BrushFace &face : brush->faces)
                if (face.plane.normal == n) present = true;
            if (present) continue;
            Plane bevel;
            bevel.normal = n;
            // On the low side the normal is negative, and so the distance is the negated bound: a
            // brush starting at x = -32 gets normal (-1,0,0) and distance 32.
            bevel.dist = sign > 0 ? brush->maxs.Base()[axis] : -brush->mins.Base()[axis];
            brush->bevels.push_back(bevel);
        }
}

// Points, planes, bevels and bounds must move together or they would describe different brushes.
// Normals stay; a distance changes by the move's part along its normal: 164 along +x, moved by
// -100 in x, becomes 64.
void MoveBrush(Brush *brush, const Vector &by) {
    for (BrushFace &face : brush->faces) {
        for (Vector &p : face.p) p = p + by;
        face.plane.dist += DotProduct(face.plane.normal, by);
    }
    for (Plane &bevel : brush->bevels) bevel.dist += DotProduct(bevel.normal, by);
    brush->mins = brush->mins + by;
    brush->maxs = brush->maxs + by;
}

// Writes the same three blank-separated numbers that World::SetMap reads back from an origin key.
std::string FormatVector(const Vector &v) {
    char text[96];
    std::snprintf(text, sizeof(text), "%g %g %g", v.x, v.y, v.z);
    return text;
}

bool CompileMap(MapData *map, std::string *error) {
    for (size_t n = 0; n < map->entities.size(); ++n) {
        MapEntity &entity = map->entities[n];
        std::vector<Brush> solid;
        for (size_t b = 0; b < entity.brushes.size(); ++b) {
            Brush &brush = entity.brushes[b];
            // Brushes count from 1 and entities from 0. The number is the brush's place in the
            // source, because the list is not replaced until the loop is over.
            const std::string where = "brush " + std::to_string(b + 1) + " of entity " + std::to_string(n) + " (" +
                                      entity.Value("classname") + ")";
            for (BrushFace &face : brush.faces)
                if (!PlaneOfFace(&face)) {
                    *error = where + ": a face whose three points make no plane";
                    return false;
                }
            // As compilers do, a brush that encloses no space (often one whose faces are wound
            // the wrong way round) is dropped with a warning.
            if (!BrushBounds(&brush)) {
                map->warnings.push_back(where + " encloses no space; dropped");
                continue;
            }
            // The first face alone decides for the whole brush. ParseMap refuses brushes with
            // fewer than four faces, so there is one to read.
            brush.contents = TextureContents(brush.faces[0].texture);
            AddBevels(&brush);
            solid.push_back(brush);
        }
        entity.brushes.swap(solid);
        // An origin brush gives a brush entity its origin (the brush's centre); the other
        // brushes are kept relative to it, and the origin brush itself is dropped.
        std::vector<Brush> kept;
        bool hasOrigin = false;
        Vector origin;
        for (const Brush &brush : entity.brushes) {
            // With several origin brushes the last one counts. The world's are dropped as well,
            // but its other brushes do not move.
            if (brush.contents == CONTENTS_ORIGIN) {
                hasOrigin = true;
                origin = (brush.mins + brush.maxs) * 0.5f;
            } else {
                kept.push_back(brush);
            }
        }
        entity.brushes.swap(kept);
        if (hasOrigin && n > 0) {
            // An origin brush from (96,0,0) to (128,32,32) gives the origin (112,16,16), and a
            // brush starting at x = 100 then starts at -12. World::Link adds the entity's origin
            // to the model's bounds again.
            for (Brush &brush : entity.brushes) MoveBrush(&brush, origin * -1.0f);
            bool replaced = false;
            // An existing key must be overwritten, not followed by a second one, because Value
            // returns the first match.
            for (auto &kv : entity.keys)
                if (kv.first == "origin") kv.second = FormatVector(origin), replaced = true;
            if (!replaced) entity.keys.emplace_back("origin", FormatVector(origin));
        }
    }
    // Model 0 is the world; brush entities without a model of their own are numbered in map order.
    map->models.clear();
    // Runs after all brushes have been moved, so that the bounds are the final, relative ones. The
    // world gets model 0 even without brushes; if entities 3 and 7 are the only others that
    // qualify, they become models 1 and 2.
    for (size_t n = 0; n < map->entities.size(); ++n) {
        const MapEntity &entity = map->entities[n];
        if (n > 0 && (entity.brushes.empty() || !entity.Value("model").empty())) continue;
        BrushModel model;
        model.entity = n;
        for (size_t b = 0; b < entity.brushes.size(); ++b) {
            const Brush &brush = entity.brushes[b];
            model.mins = b == 0 ? brush.mins
                                : Vector(std::fmin(model.mins.x, brush.mins.x), std::fmin(model.mins.y, brush.mins.y),
                                         std::fmin(model.mins.z, brush.mins.z));
            model.maxs = b == 0 ? brush.maxs
                                : Vector(std::fmax(model.maxs.x, brush.maxs.x), std::fmax(model.maxs.y, brush.maxs.y),
                                         std::fmax(model.maxs.z, brush.maxs.z));
        }
        map->models.push_back(model);
    }
    return true;
}

}  // namespace

// The output is cleared first and filled as the text is read, so after a failure it may hold part
// of the map.
bool ParseMap(const std::string &text, MapData *out, std::string *error) {
    Lexer lex(text);
    std::string token;
    bool quoted = false;
    out->entities.clear();
    out->warnings.clear();
    // The lexer's own error goes first: an unclosed quote also makes Next return false, and
    // "entity not closed" would hide the cause.
    auto fail = [&](const std::string &why) {
        *error = lex.Error().empty() ? why + " at line " + std::to_string(lex.Line()) : lex.Error();
        return false;
    };
    while (lex.Next(&token, &quoted)) {
        if (quoted || token != "{") return fail("expected { to open an entity");
        MapEntity entity;
        for (;;) {
            if (!lex.Next(&token, &quoted)) return fail("entity not closed");
            if (!quoted && token == "}") break;
            if (quoted) {
                std::string key = token;
                if (!lex.Next(&token, &quoted) || !quoted) return fail("key \"" + key + "\" has no quoted value");
                entity.keys.emplace_back(key, token);
                continue;
            }
            if (token != "{") return fail("unexpected \"" + token + "\"");
            Brush brush;
            for (;;) {
                if (!lex.Next(&token, &quoted)) return fail("brush not closed");
                if (!quoted && token == "}") break;
                if (quoted || token != "(") return fail("expected ( to open a brush face");
                BrushFace face;
                for (int p = 0; p < 3; ++p) {
                    // The face loop has already taken the first point's parenthesis, so only the
                    // second and third points read their own.
                    if (p > 0 && (!lex.Next(&token, &quoted) || token != "("))
                        return fail("expected ( of a plane point");
                    float xyz[3];
                    for (float &v : xyz)
                        if (!lex.Next(&token, &quoted) || !ReadNumber(token, &v)) return fail("bad plane point number");
                    if (!lex.Next(&token, &quoted) || token != ")") return fail("expected ) after a plane point");
                    face.p[p] = Vector(xyz[0], xyz[1], xyz[2]);
                }
                if (!lex.Next(&token, &quoted)) return fail("face has no texture");
                face.texture = token;
                // Texture offsets, rotation and scales: five numbers (further Valve 220 forms are not read).
                for (int n = 0; n < 5; ++n) {
                    float ignored;
                    if (!lex.Next(&token, &quoted) || !ReadNumber(token, &ignored))
                        return fail("bad texture alignment");
                }
                brush.faces.push_back(face);
            }
            // Four planes are the fewest that can enclose a space.
            if (brush.faces.size() < 4) return fail("brush with fewer than four faces");
            entity.brushes.push_back(brush);
        }
        out->entities.push_back(entity);
    }
    // The loop above ends in the same way at the end of the text and at an unclosed quote, so the
    // error must be checked before the map is accepted.
    if (!lex.Error().empty()) return fail(lex.Error());
    // CompileMap takes entity 0 for the world and makes it model 0, whatever its class, so the
    // order is enforced here.
    if (out->entities.empty() || out->entities[0].Value("classname") != "worldspawn")
        return fail("the first entity is not worldspawn");
    return CompileMap(out, error);
}

// Only the start of the name is compared: "Clip_2" counts as clip. A name shorter than a prefix
// cannot match it, and one that matches none is solid.
int TextureContents(const std::string &texture) {
    for (const TexturePrefix &entry : kTextureContents) {
        size_t len = std::strlen(entry.prefix);
        if (texture.size() < len) continue;
        bool same = true;
        for (size_t i = 0; i < len && same; ++i)
            same = std::tolower(static_cast<unsigned char>(texture[i])) == entry.prefix[i];
        if (same) return entry.contents;
    }
    return CONTENTS_SOLID;
}

}  // namespace sandbox
