// snapshot: the level seen from above as an SVG picture: brushes, entity boxes with their
// class names, the players with their view direction, the beams the local player was sent
// that are still alive, a grid with its unit and a legend of what was drawn, in the colours drawn.
// The scene is collected from the server first; small functions then draw each part of it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>

#include "../world/world.h"
#include "snapshot.h"

namespace sandbox {

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kMargin = 32.0f;        // world units around the level
constexpr float kTitleHeight = 24.0f;   // the band above the level
constexpr float kLegendWidth = 250.0f;  // the column right of the level
constexpr float kViewCone = 60.0f;      // degrees either side: the cone search and listent test

// The convex outline of points in the x-y plane (monotone chain).
std::vector<Vector> Outline(std::vector<Vector> pts) {
    std::sort(pts.begin(), pts.end(),
              [](const Vector &a, const Vector &b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    auto turn = [](const Vector &o, const Vector &a, const Vector &b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    std::vector<Vector> hull(2 * pts.size());
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && turn(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
        hull[k++] = pts[i];
    }
    for (size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
        while (k >= t && turn(hull[k - 2], hull[k - 1], pts[i - 1]) <= 0) --k;
        hull[k++] = pts[i - 1];
    }
    hull.resize(k > 1 ? k - 1 : k);
    return hull;
}

// The brush colours, one row each in the legend.
struct BrushKind {
    int contents;
    const char *colour;
    const char *name;
};
// Solid brushes come in two: floors (and whatever a player steps onto) dark, walls light.
constexpr BrushKind kBrushKinds[] = {
    {CONTENTS_SOLID, "#666", "floor (top at most a step above your feet)"},
    {CONTENTS_SOLID, "#ddd", "wall (rises higher)"},
    {CONTENTS_WATER, "#39f", "water"},
    {CONTENTS_SLIME, "#6c3", "slime"},
    {CONTENTS_LAVA, "#e52", "lava"},
    {CONTENTS_SKY, "#bde", "sky"},
};
constexpr const BrushKind *kFloor = &kBrushKinds[0];
constexpr const BrushKind *kWall = &kBrushKinds[1];
constexpr float kStepHeight = 18.0f;  // what a player steps up onto
constexpr const char *kEntityColour = "#f8f";
constexpr const char *kPlayerColour = "#ff0";

std::string Escape(const std::string &text) {
    std::string out;
    for (char c : text) {
        if (c == '<')
            out += "&lt;";
        else if (c == '>')
            out += "&gt;";
        else if (c == '&')
            out += "&amp;";
        else if (c == '"')
            out += "&quot;";
        else
            out += c;
    }
    return out;
}

// A beam shows for its life, given in tenths of a second in a field one byte wide.
bool Alive(const sandbox::Beam &beam, float now) {
    return beam.time + static_cast<float>(beam.life & 0xff) / 10.0f > now;
}

// The grid step: a power of two that gives some eight to sixteen lines across the level.
float GridStep(float extent) {
    float step = 16.0f;
    while (extent / step > 16.0f) step *= 2.0f;
    return step;
}

// Places labels, in picture units, where they overlap no label placed before and stay inside
// the area: each tries the corners around its anchor, then moves down, then up, line by line.
class LabelPlacer {
public:
    LabelPlacer(float left, float top, float right, float bottom) : area_{left, top, right, bottom} {}
    // The baseline-left point of a text of this size near the anchor.
    void Place(float ax, float ay, const std::string &text, float size, float *x, float *y) {
        const float w = static_cast<float>(text.size()) * size * 0.6f, h = size + 2.0f;
        const float offsets[][2] = {{4, -4}, {4, h + 2}, {-4 - w, -4}, {-4 - w, h + 2}};
        Box best{};
        bool found = false;
        for (int shift = 0; shift < 200 && !found; ++shift) {
            const float dy = (shift % 2 == 0 ? 1.0f : -1.0f) * static_cast<float>((shift + 1) / 2) * h;
            for (const auto &o : offsets) {
                Box b = Clamp({ax + o[0], ay + o[1] + dy - size, ax + o[0] + w, ay + o[1] + dy + 2.0f});
                if (!Overlaps(b)) {
                    best = b, found = true;
                    break;
                }
            }
        }
        if (!found) best = Clamp({ax + 4, ay - 4 - size, ax + 4 + w, ay - 2});
        placed_.push_back(best);
        *x = best.left, *y = best.bottom - 2.0f;
    }
    // Marks an area that labels keep clear of (the legend, the title).
    void Reserve(float left, float top, float right, float bottom) { placed_.push_back({left, top, right, bottom}); }

private:
    struct Box {
        float left, top, right, bottom;
    };
    Box Clamp(Box b) const {
        const float w = b.right - b.left, h = b.bottom - b.top;
        b.left = std::max(area_.left, std::min(b.left, area_.right - w));
        b.top = std::max(area_.top, std::min(b.top, area_.bottom - h));
        b.right = b.left + w, b.bottom = b.top + h;
        return b;
    }
    bool Overlaps(const Box &b) const {
        for (const Box &p : placed_)
            if (b.left < p.right && p.left < b.right && b.top < p.bottom && p.top < b.bottom) return true;
        return false;
    }
    Box area_;
    std::vector<Box> placed_;
};

// ---- The scene: what the picture shows, collected from the server, no text yet ----

struct Shape {
    std::vector<Vector> outline;
    const BrushKind *kind;
    float top;
    bool overhead;  // wholly above the local player's eyes: a ceiling, drawn as an outline only
};

struct SceneEntity {
    entvars_t v;
    std::string name;  // the class name; a player's own name
};

// The colours of the beams drawn, each with how many were drawn in it, in the order first seen.
struct BeamColour {
    int red, green, blue;
    int count;
};

struct Scene {
    std::string mapName;
    float now = 0.0f;
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;  // the level's bounds, with the margin
    float step = 0.0f;                                           // the grid's
    std::vector<Shape> shapes;                                   // lower brushes first
    std::vector<SceneEntity> entities, players;
    bool hasLocal = false;
    entvars_t local{};
    std::vector<sandbox::Beam> beams;  // those still alive
    std::vector<BeamColour> beamColours;
    int expired = 0;

    float Width() const { return maxX - minX; }
    float Height() const { return maxY - minY; }
    void Grow(float x, float y) {
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    bool Has(const BrushKind &kind, bool overhead) const {
        for (const Shape &s : shapes)
            if (s.overhead == overhead && (overhead || s.kind == &kind)) return true;
        return false;
    }
};

const BrushKind *KindOf(int contents) {
    if (contents == CONTENTS_CLIP || contents == CONTENTS_ORIGIN) return nullptr;  // not drawn
    for (const BrushKind &kind : kBrushKinds)
        if (kind.contents == contents) return &kind;
    return &kBrushKinds[0];
}

// The brushes of each brush model where its entity stands now (the world's at the origin). A
// solid one whose top lies more than a step above the feet (the local player's, else the lowest
// solid top) is a wall.
void CollectBrushes(sandbox::Server &sv, float eyes, const float *feet, Scene *scene) {
    for (int i = 0; i < sv.Globals().maxEntities; ++i) {
        const edict_t *e = sv.Edict(i);
        const sandbox::BrushModel *model = e->free ? nullptr : sv.GetWorld().BrushModelOf(e);
        if (model == nullptr || model->entity >= sv.Map().entities.size()) continue;
        for (const sandbox::Brush &brush : sv.Map().entities[model->entity].brushes) {
            std::vector<Vector> corners = sandbox::BrushCorners(brush);
            const BrushKind *kind = KindOf(brush.contents);
            if (corners.size() < 3 || kind == nullptr) continue;
            float top = -1e9f, bottom = 1e9f;
            for (Vector &c : corners) {
                c = c + e->v.origin;
                top = std::max(top, c.z), bottom = std::min(bottom, c.z), scene->Grow(c.x, c.y);
            }
            scene->shapes.push_back({Outline(corners), kind, top, bottom > eyes});
        }
    }
    float ground = feet ? *feet : 1e9f;
    if (!feet)
        for (const Shape &s : scene->shapes)
            if (s.kind == kFloor) ground = std::min(ground, s.top);
    for (Shape &s : scene->shapes)
        if (s.kind == kFloor && s.top > ground + kStepHeight) s.kind = kWall;
    // Lower brushes first, so that walls and pillars stand over floors.
    std::stable_sort(scene->shapes.begin(), scene->shapes.end(),
                     [](const Shape &a, const Shape &b) { return a.top < b.top; });
}

void CollectEntities(sandbox::Server &sv, Scene *scene) {
    for (int i = 1; i < sv.Globals().maxEntities; ++i) {
        const edict_t &e = *sv.Edict(i);
        if (e.free || e.v.classname == 0) continue;
        scene->Grow(e.v.origin.x, e.v.origin.y);
        if (e.v.flags & FL_CLIENT)
            scene->players.push_back({e.v, sv.String(e.v.netname)});
        else
            scene->entities.push_back({e.v, sv.String(e.v.classname)});
    }
}

// The beams the local player was sent that are still alive, and the colours they are drawn in.
void CollectBeams(sandbox::Server &sv, Scene *scene) {
    edict_t *local = sv.LocalPlayer();
    if (local == nullptr) return;
    for (const sandbox::Beam &b : sv.Records().Beams().Entries()) {
        if (b.client != sv.IndexOf(local)) continue;
        if (!Alive(b, scene->now)) {
            ++scene->expired;
            continue;
        }
        scene->beams.push_back(b);
        const int r = b.red & 0xff, g = b.green & 0xff, bl = b.blue & 0xff;
        auto same = [&](const BeamColour &c) { return c.red == r && c.green == g && c.blue == bl; };
        auto it = std::find_if(scene->beamColours.begin(), scene->beamColours.end(), same);
        if (it == scene->beamColours.end())
            scene->beamColours.push_back({r, g, bl, 1});
        else
            ++it->count;
    }
}

Scene CollectScene(sandbox::Server &sv) {
    Scene scene;
    scene.mapName = sv.MapName();
    scene.now = sv.Globals().time;
    edict_t *local = sv.LocalPlayer();
    if (local) scene.hasLocal = true, scene.local = local->v;
    const float feet = local ? local->v.origin.z + local->v.mins.z : 0.0f;
    CollectBrushes(sv, local ? local->v.origin.z + local->v.view_ofs.z : 1e9f, local ? &feet : nullptr, &scene);
    CollectEntities(sv, &scene);
    CollectBeams(sv, &scene);
    if (scene.minX > scene.maxX) scene.minX = scene.minY = -256, scene.maxX = scene.maxY = 256;
    scene.minX -= kMargin, scene.minY -= kMargin, scene.maxX += kMargin, scene.maxY += kMargin;
    scene.step = GridStep(std::max(scene.Width(), scene.Height()));
    return scene;
}

// ---- Drawing: each part of the picture from the scene ----

std::string Hex(int r, int g, int b) {
    char colour[16];
    std::snprintf(colour, sizeof(colour), "#%02x%02x%02x", r, g, b);
    return colour;
}

// Picture units from world units: x to the right, north up, below the title.
struct Frame {
    float minX, maxY;
    float X(float x) const { return x - minX; }
    float Y(float y) const { return maxY - y + kTitleHeight; }
};

void DrawBrushes(const Scene &scene, const Frame &f, std::ostream &svg) {
    for (const Shape &s : scene.shapes) {
        svg << "<polygon points=\"";
        for (const Vector &p : s.outline) svg << f.X(p.x) << "," << f.Y(p.y) << " ";
        if (s.overhead)
            svg << "\" fill=\"none\" stroke=\"#666\" stroke-dasharray=\"4 4\" stroke-width=\"1\"/>\n";
        else
            svg << "\" fill=\"" << s.kind->colour << "\" fill-opacity=\"0.6\" stroke=\"#ccc\" stroke-width=\"1\"/>\n";
    }
}

// The grid over the brushes, with its coordinates along the lower and left edges.
void DrawGrid(const Scene &scene, const Frame &f, std::ostream &svg) {
    const float step = scene.step, minX = scene.minX, maxX = scene.maxX, minY = scene.minY, maxY = scene.maxY;
    svg << "<g class=\"grid\" stroke=\"#fff\" stroke-opacity=\"0.15\" stroke-width=\"1\">\n";
    for (float x = std::ceil(minX / step) * step; x <= maxX; x += step)
        svg << "<line x1=\"" << f.X(x) << "\" y1=\"" << f.Y(maxY) << "\" x2=\"" << f.X(x) << "\" y2=\"" << f.Y(minY)
            << "\"/>\n";
    for (float y = std::ceil(minY / step) * step; y <= maxY; y += step)
        svg << "<line x1=\"" << f.X(minX) << "\" y1=\"" << f.Y(y) << "\" x2=\"" << f.X(maxX) << "\" y2=\"" << f.Y(y)
            << "\"/>\n";
    svg << "</g>\n<g class=\"grid-labels\" font-size=\"9\" fill=\"#bbb\">\n";
    for (float x = std::ceil(minX / step) * step; x <= maxX - step / 2; x += step)
        svg << "<text x=\"" << f.X(x) + 2 << "\" y=\"" << f.Y(minY) - 3 << "\">" << x << "</text>\n";
    for (float y = std::ceil(minY / step) * step; y <= maxY - step / 2; y += step)
        svg << "<text x=\"2\" y=\"" << f.Y(y) - 3 << "\">" << y << "</text>\n";
    svg << "</g>\n";
}

// The local player's view: its direction and the cone that search and listent test.
void DrawView(const Scene &scene, const Frame &f, std::ostream &svg) {
    if (!scene.hasLocal) return;
    const entvars_t &v = scene.local;
    const float yaw = v.v_angle.y * kPi / 180.0f, reach = std::max(scene.Width(), scene.Height()) * 0.25f;
    auto at = [&](float angle, float r, char axis) {
        return axis == 'x' ? f.X(v.origin.x + r * std::cos(angle)) : f.Y(v.origin.y + r * std::sin(angle));
    };
    const float a = yaw - kViewCone * kPi / 180.0f, b = yaw + kViewCone * kPi / 180.0f;
    svg << "<path class=\"view\" d=\"M" << f.X(v.origin.x) << "," << f.Y(v.origin.y) << " L" << at(a, reach, 'x') << ","
        << at(a, reach, 'y') << " A" << reach << "," << reach << " 0 0 0 " << at(b, reach, 'x') << ","
        << at(b, reach, 'y') << " Z\" fill=\"" << kPlayerColour << "\" fill-opacity=\"0.08\" stroke=\"" << kPlayerColour
        << "\" stroke-opacity=\"0.3\" stroke-width=\"1\"/>\n";
    svg << "<line class=\"view\" x1=\"" << f.X(v.origin.x) << "\" y1=\"" << f.Y(v.origin.y) << "\" x2=\""
        << at(yaw, reach, 'x') << "\" y2=\"" << at(yaw, reach, 'y') << "\" stroke=\"" << kPlayerColour
        << "\" stroke-width=\"1\" stroke-dasharray=\"6 3\"/>\n";
}

struct Label {
    float x, y;
    std::string text;
    const char *colour;
    float size;
};

// An area of the picture that labels keep clear of: a player's circle, a point entity's dot or a
// small entity's box, so that no name covers another thing (a box wider than kMaxKeptClear is
// left to be written over, or the labels inside it would have nowhere to go).
struct Mark {
    float left, top, right, bottom;
};
constexpr float kMaxKeptClear = 64.0f;

// Players and entities, each with its label to place once everything is drawn.
void DrawEntities(const Scene &scene, const Frame &f, std::ostream &svg, std::vector<Label> *labels,
                  std::vector<Mark> *marks) {
    for (const SceneEntity &p : scene.players) {
        const entvars_t &v = p.v;
        const float yaw = v.v_angle.y * kPi / 180.0f;
        svg << "<circle cx=\"" << f.X(v.origin.x) << "\" cy=\"" << f.Y(v.origin.y)
            << "\" r=\"16\" fill=\"none\" stroke=\"" << kPlayerColour << "\" stroke-width=\"2\"/>\n";
        svg << "<line x1=\"" << f.X(v.origin.x) << "\" y1=\"" << f.Y(v.origin.y) << "\" x2=\""
            << f.X(v.origin.x + 48 * std::cos(yaw)) << "\" y2=\"" << f.Y(v.origin.y + 48 * std::sin(yaw))
            << "\" stroke=\"" << kPlayerColour << "\" stroke-width=\"2\"/>\n";
        labels->push_back({f.X(v.origin.x) + 14, f.Y(v.origin.y) - 14, p.name, kPlayerColour, 11});
        marks->push_back({f.X(v.origin.x) - 17, f.Y(v.origin.y) - 17, f.X(v.origin.x) + 17, f.Y(v.origin.y) + 17});
    }
    for (const SceneEntity &e : scene.entities) {
        const entvars_t &v = e.v;
        if (v.size == Vector()) {
            svg << "<circle cx=\"" << f.X(v.origin.x) << "\" cy=\"" << f.Y(v.origin.y) << "\" r=\"3\" fill=\""
                << kEntityColour << "\"/>\n";
            marks->push_back({f.X(v.origin.x) - 4, f.Y(v.origin.y) - 4, f.X(v.origin.x) + 4, f.Y(v.origin.y) + 4});
        } else {
            if (v.absmax.x - v.absmin.x <= kMaxKeptClear && v.absmax.y - v.absmin.y <= kMaxKeptClear)
                marks->push_back({f.X(v.absmin.x), f.Y(v.absmax.y), f.X(v.absmax.x), f.Y(v.absmin.y)});
            svg << "<rect x=\"" << f.X(v.absmin.x) << "\" y=\"" << f.Y(v.absmax.y) << "\" width=\""
                << (v.absmax.x - v.absmin.x) << "\" height=\"" << (v.absmax.y - v.absmin.y)
                << "\" fill=\"none\" stroke=\"" << kEntityColour << "\" stroke-width=\"1\"/>\n";
        }
        // Brush entities sit at the origin of the world: their label goes to their box.
        const Vector at = v.size == Vector() ? v.origin : v.absmin + v.size * 0.5f;
        labels->push_back({f.X(at.x), f.Y(at.y), e.name, kEntityColour, 10});
    }
}

// Beams last, over everything; those whose life ended are gone, as they are in a game.
void DrawBeams(const Scene &scene, const Frame &f, std::ostream &svg) {
    for (const sandbox::Beam &b : scene.beams)
        svg << "<line class=\"beam\" x1=\"" << f.X(b.start.x) << "\" y1=\"" << f.Y(b.start.y) << "\" x2=\""
            << f.X(b.end.x) << "\" y2=\"" << f.Y(b.end.y) << "\" stroke=\""
            << Hex(b.red & 0xff, b.green & 0xff, b.blue & 0xff) << "\" stroke-width=\"2\" stroke-linecap=\"round\"/>\n";
}

// Labels placed so that none overlaps another or a mark, or leaves the level.
void DrawLabels(const Scene &scene, const std::vector<Label> &pending, const std::vector<Mark> &marks,
                std::ostream &svg) {
    LabelPlacer placer(0.0f, kTitleHeight, scene.Width(), kTitleHeight + scene.Height());
    for (const Mark &m : marks) placer.Reserve(m.left, m.top, m.right, m.bottom);
    svg << "<g class=\"labels\">\n";
    for (const Label &l : pending) {
        float x = 0, y = 0;
        placer.Place(l.x, l.y, l.text, l.size, &x, &y);
        svg << "<text x=\"" << x << "\" y=\"" << y << "\" font-size=\"" << l.size << "\" fill=\"" << l.colour << "\">"
            << Escape(l.text) << "</text>\n";
    }
    svg << "</g>\n";
}

// The legend: a row for each kind of thing drawn, with its swatch in the colour it was drawn.
class Legend {
public:
    Legend(float x, float y, std::ostream &svg) : x_(x), y_(y), svg_(svg) {}
    void Box(const std::string &style, const std::string &text) {
        Row("<rect x=\"" + Num(x_) + "\" y=\"" + Num(y_) + "\" width=\"18\" height=\"12\" " + style + "/>", text);
    }
    void Dot(float r, const std::string &style, const std::string &text) {
        Row("<circle cx=\"" + Num(x_ + 9) + "\" cy=\"" + Num(y_ + 6) + "\" r=\"" + Num(r) + "\" " + style + "/>", text);
    }
    void Line(const std::string &style, const std::string &text) {
        Row("<line x1=\"" + Num(x_) + "\" y1=\"" + Num(y_ + 6) + "\" x2=\"" + Num(x_ + 18) + "\" y2=\"" + Num(y_ + 6) +
                "\" " + style + "/>",
            text);
    }
    void Text(const std::string &text, float below, const char *attributes = "") {
        svg_ << "<text" << attributes << " x=\"" << x_ << "\" y=\"" << y_ << "\">" << Escape(text) << "</text>\n";
        y_ += below;
    }
    float Y() const { return y_; }
    void Skip(float by) { y_ += by; }

private:
    static std::string Num(float v) {
        std::ostringstream s;
        s << v;
        return s.str();
    }
    void Row(const std::string &swatch, const std::string &text) {
        svg_ << swatch << "<text x=\"" << x_ + 26 << "\" y=\"" << y_ + 10 << "\">" << Escape(text) << "</text>\n";
        y_ += 18.0f;
    }
    float x_, y_;
    std::ostream &svg_;
};

void DrawLegend(const Scene &scene, float height, std::ostream &svg) {
    const float lx = scene.Width() + 12.0f;
    svg << "<g class=\"legend\" font-size=\"11\" fill=\"#ddd\">\n";
    svg << "<rect x=\"" << scene.Width() << "\" y=\"0\" width=\"" << kLegendWidth << "\" height=\"" << height
        << "\" fill=\"#1a1a1a\"/>\n";
    Legend legend(lx, kTitleHeight + 8.0f, svg);
    svg << "<text x=\"" << lx << "\" y=\"" << legend.Y() + 10
        << "\" font-size=\"12\" font-weight=\"bold\">Legend</text>\n";
    legend.Skip(20.0f);
    for (const BrushKind &kind : kBrushKinds)
        if (scene.Has(kind, false))
            legend.Box(std::string("fill=\"") + kind.colour + "\" fill-opacity=\"0.6\" stroke=\"#ccc\"", kind.name);
    if (scene.Has(kBrushKinds[0], true))
        legend.Box("fill=\"none\" stroke=\"#666\" stroke-dasharray=\"4 4\"", "brush above your eyes");
    auto sized = [](const SceneEntity &e) { return e.v.size != Vector(); };
    if (std::any_of(scene.entities.begin(), scene.entities.end(), sized))
        legend.Box(std::string("fill=\"none\" stroke=\"") + kEntityColour + "\"", "entity box, class name");
    if (!std::all_of(scene.entities.begin(), scene.entities.end(), sized))
        legend.Dot(3, std::string("fill=\"") + kEntityColour + "\"", "point entity (no size)");
    if (!scene.players.empty())
        legend.Dot(6, std::string("fill=\"none\" stroke=\"") + kPlayerColour + "\" stroke-width=\"2\"",
                   "player, facing its view");
    if (scene.hasLocal)
        legend.Line(std::string("stroke=\"") + kPlayerColour + "\" stroke-dasharray=\"6 3\"",
                    "your view direction and cone");
    for (const BeamColour &c : scene.beamColours) {
        char text[96];
        std::snprintf(text, sizeof(text), "beams sent to you: %d in %d %d %d", c.count, c.red, c.green, c.blue);
        legend.Line("stroke=\"" + Hex(c.red, c.green, c.blue) + "\" stroke-width=\"2\"", text);
    }
    legend.Skip(8.0f);
    char text[160];
    std::snprintf(text, sizeof(text), "beams alive at time %.1f: %d", scene.now, static_cast<int>(scene.beams.size()));
    legend.Text(text, 16.0f);
    std::snprintf(text, sizeof(text), "beams whose life has ended: %d", scene.expired);
    legend.Text(text, 22.0f);
    std::snprintf(text, sizeof(text), "grid: %.0f units a square", scene.step);
    legend.Text(text, 8.0f, " class=\"grid-unit\"");
    if (scene.step <= kLegendWidth - 24)  // the scale bar: one square's side, as drawn
        svg << "<line x1=\"" << lx << "\" y1=\"" << legend.Y() + 6 << "\" x2=\"" << lx + scene.step << "\" y2=\""
            << legend.Y() + 6 << "\" stroke=\"#ddd\" stroke-width=\"2\"/>\n";
    svg << "</g>\n";
}

// The legend's height: its title, a row for each kind drawn (at most every kind and colour),
// the counts and the scale.
float LegendHeight(const Scene &scene) {
    const size_t rows = std::size(kBrushKinds) + 5 + scene.beamColours.size();
    return kTitleHeight + 8.0f + 20.0f + 18.0f * static_cast<float>(rows) + 8.0f + 16.0f + 22.0f + 8.0f + 24.0f;
}

std::string DrawScene(const Scene &scene) {
    const Frame f{scene.minX, scene.maxY};
    const float width = scene.Width() + kLegendWidth;
    const float height = std::max(scene.Height() + kTitleHeight, LegendHeight(scene));
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
        << "\" viewBox=\"0 0 " << width << " " << height << "\" font-family=\"sans-serif\">\n";
    svg << "<rect width=\"100%\" height=\"100%\" fill=\"#222\"/>\n";
    char title[256];
    std::snprintf(title, sizeof(title), "%s from above (x to the right, y up) at server time %.1f",
                  scene.mapName.c_str(), scene.now);
    svg << "<text x=\"8\" y=\"16\" font-size=\"12\" fill=\"#eee\">" << Escape(title) << "</text>\n";
    // What lies beyond the level (a long trace, the view cone) is cut at its edge.
    svg << "<clipPath id=\"level\"><rect x=\"0\" y=\"" << kTitleHeight << "\" width=\"" << scene.Width()
        << "\" height=\"" << scene.Height() << "\"/></clipPath>\n<g clip-path=\"url(#level)\">\n";
    DrawBrushes(scene, f, svg);
    DrawGrid(scene, f, svg);
    DrawView(scene, f, svg);
    std::vector<Label> labels;
    std::vector<Mark> marks;
    DrawEntities(scene, f, svg, &labels, &marks);
    DrawBeams(scene, f, svg);
    svg << "</g>\n";
    DrawLabels(scene, labels, marks, svg);
    DrawLegend(scene, height, svg);
    svg << "</svg>\n";
    return svg.str();
}

}  // namespace

bool WriteSnapshot(Server &sv, const std::string &path, std::string *error) {
    const std::string svg = DrawScene(CollectScene(sv));
    std::ofstream out(path, std::ios::binary);
    if (!out) {
        *error = "cannot write " + path;
        return false;
    }
    out << svg;
    if (!out) *error = "cannot write " + path;
    return static_cast<bool>(out);
}

}  // namespace sandbox
