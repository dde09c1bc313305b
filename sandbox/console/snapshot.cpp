// snapshot: the level seen from above as an SVG picture: brushes, entity boxes with their
// class names, the players with their view direction, the beams the local player was sent
// that are still alive, a grid with its unit and a legend of the colours.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "../world/world.h"
#include "console.h"

namespace sbc {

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
constexpr BrushKind kBrushKinds[] = {
    {CONTENTS_SOLID, "#999", "solid brush"}, {CONTENTS_WATER, "#39f", "water"}, {CONTENTS_SLIME, "#6c3", "slime"},
    {CONTENTS_LAVA, "#e52", "lava"},         {CONTENTS_SKY, "#bde", "sky"},
};
constexpr const char *kEntityColour = "#f8f";
constexpr const char *kPlayerColour = "#ff0";

// Clip and origin brushes are not drawn.
const char *BrushColour(int contents) {
    if (contents == CONTENTS_CLIP || contents == CONTENTS_ORIGIN) return nullptr;
    for (const BrushKind &kind : kBrushKinds)
        if (kind.contents == contents) return kind.colour;
    return kBrushKinds[0].colour;
}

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

}  // namespace

bool WriteSnapshot(Console &console, const std::string &path, std::string *error) {
    sandbox::Server &sv = console.sv;
    struct Shape {
        std::vector<Vector> outline;
        const char *colour;
        float top;
        bool overhead;  // wholly above the local player's eyes: a ceiling, drawn as an outline only
    };
    edict_t *local = sv.LocalPlayer();
    const float now = sv.Globals().time;
    const float eyes = local ? local->v.origin.z + local->v.view_ofs.z : 1e9f;
    std::vector<Shape> shapes;
    float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
    auto grow = [&](float x, float y) {
        minX = std::min(minX, x), maxX = std::max(maxX, x), minY = std::min(minY, y), maxY = std::max(maxY, y);
    };
    // The brushes of each brush model where its entity stands now (the world's at the origin).
    for (int i = 0; i < sv.Globals().maxEntities; ++i) {
        const edict_t *e = sv.Edict(i);
        const sandbox::BrushModel *model = e->free ? nullptr : sandbox::BrushModelOf(e);
        if (model == nullptr || model->entity >= sv.Map().entities.size()) continue;
        for (const sandbox::Brush &brush : sv.Map().entities[model->entity].brushes) {
            std::vector<Vector> corners = sandbox::BrushCorners(brush);
            const char *colour = BrushColour(brush.contents);
            if (corners.size() < 3 || colour == nullptr) continue;
            float top = -1e9f, bottom = 1e9f;
            for (Vector &c : corners) {
                c = c + e->v.origin;
                top = std::max(top, c.z), bottom = std::min(bottom, c.z), grow(c.x, c.y);
            }
            shapes.push_back({Outline(corners), colour, top, bottom > eyes});
        }
    }
    for (int i = 1; i < sv.Globals().maxEntities; ++i) {
        const edict_t &e = *sv.Edict(i);
        if (!e.free && e.v.classname != 0) grow(e.v.origin.x, e.v.origin.y);
    }
    if (minX > maxX) minX = minY = -256, maxX = maxY = 256;
    minX -= kMargin, minY -= kMargin, maxX += kMargin, maxY += kMargin;
    const float mapW = maxX - minX, mapH = maxY - minY;
    const float legendH = 330.0f;
    const float width = mapW + kLegendWidth, height = std::max(mapH, legendH) + kTitleHeight;
    // Lower brushes first, so that walls and pillars stand over floors.
    std::stable_sort(shapes.begin(), shapes.end(), [](const Shape &a, const Shape &b) { return a.top < b.top; });

    std::ostringstream svg;
    auto X = [&](float x) { return x - minX; };
    auto Y = [&](float y) { return maxY - y + kTitleHeight; };  // north up
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\"" << height
        << "\" viewBox=\"0 0 " << width << " " << height << "\" font-family=\"sans-serif\">\n";
    svg << "<rect width=\"100%\" height=\"100%\" fill=\"#222\"/>\n";
    char title[256];
    std::snprintf(title, sizeof(title), "%s from above (x to the right, y up) at server time %.1f",
                  sv.MapName().c_str(), now);
    svg << "<text x=\"8\" y=\"16\" font-size=\"12\" fill=\"#eee\">" << Escape(title) << "</text>\n";
    // What lies beyond the level (a long trace, the view cone) is cut at its edge.
    svg << "<clipPath id=\"level\"><rect x=\"0\" y=\"" << kTitleHeight << "\" width=\"" << mapW << "\" height=\""
        << mapH << "\"/></clipPath>\n<g clip-path=\"url(#level)\">\n";

    for (const Shape &s : shapes) {
        svg << "<polygon points=\"";
        for (const Vector &p : s.outline) svg << X(p.x) << "," << Y(p.y) << " ";
        if (s.overhead)
            svg << "\" fill=\"none\" stroke=\"#666\" stroke-dasharray=\"4 4\" stroke-width=\"1\"/>\n";
        else
            svg << "\" fill=\"" << s.colour << "\" fill-opacity=\"0.6\" stroke=\"#ccc\" stroke-width=\"1\"/>\n";
    }

    // The grid over the brushes, with its coordinates along the lower and left edges.
    const float step = GridStep(std::max(mapW, mapH));
    svg << "<g class=\"grid\" stroke=\"#fff\" stroke-opacity=\"0.15\" stroke-width=\"1\">\n";
    for (float x = std::ceil(minX / step) * step; x <= maxX; x += step)
        svg << "<line x1=\"" << X(x) << "\" y1=\"" << Y(maxY) << "\" x2=\"" << X(x) << "\" y2=\"" << Y(minY)
            << "\"/>\n";
    for (float y = std::ceil(minY / step) * step; y <= maxY; y += step)
        svg << "<line x1=\"" << X(minX) << "\" y1=\"" << Y(y) << "\" x2=\"" << X(maxX) << "\" y2=\"" << Y(y)
            << "\"/>\n";
    svg << "</g>\n<g class=\"grid-labels\" font-size=\"9\" fill=\"#bbb\">\n";
    for (float x = std::ceil(minX / step) * step; x <= maxX - step / 2; x += step)
        svg << "<text x=\"" << X(x) + 2 << "\" y=\"" << Y(minY) - 3 << "\">" << x << "</text>\n";
    for (float y = std::ceil(minY / step) * step; y <= maxY - step / 2; y += step)
        svg << "<text x=\"2\" y=\"" << Y(y) - 3 << "\">" << y << "</text>\n";
    svg << "</g>\n";

    // The local player's view: its direction and the cone that search and listent test.
    if (local) {
        const entvars_t &v = local->v;
        const float yaw = v.v_angle.y * kPi / 180.0f, reach = std::max(mapW, mapH) * 0.25f;
        auto at = [&](float angle, float r, char axis) {
            return axis == 'x' ? X(v.origin.x + r * std::cos(angle)) : Y(v.origin.y + r * std::sin(angle));
        };
        const float a = yaw - kViewCone * kPi / 180.0f, b = yaw + kViewCone * kPi / 180.0f;
        svg << "<path class=\"view\" d=\"M" << X(v.origin.x) << "," << Y(v.origin.y) << " L" << at(a, reach, 'x') << ","
            << at(a, reach, 'y') << " A" << reach << "," << reach << " 0 0 0 " << at(b, reach, 'x') << ","
            << at(b, reach, 'y') << " Z\" fill=\"" << kPlayerColour << "\" fill-opacity=\"0.08\" stroke=\""
            << kPlayerColour << "\" stroke-opacity=\"0.3\" stroke-width=\"1\"/>\n";
        svg << "<line class=\"view\" x1=\"" << X(v.origin.x) << "\" y1=\"" << Y(v.origin.y) << "\" x2=\""
            << at(yaw, reach, 'x') << "\" y2=\"" << at(yaw, reach, 'y') << "\" stroke=\"" << kPlayerColour
            << "\" stroke-width=\"1\" stroke-dasharray=\"6 3\"/>\n";
    }

    // Entities, then their labels, placed so that none overlaps another or leaves the level.
    LabelPlacer labels(0.0f, kTitleHeight, mapW, kTitleHeight + mapH);
    struct Label {
        float x, y;
        std::string text;
        const char *colour;
        float size;
    };
    std::vector<Label> pending;
    for (int i = 1; i < sv.Globals().maxEntities; ++i) {
        const edict_t &e = *sv.Edict(i);
        if (e.free || e.v.classname == 0) continue;
        const entvars_t &v = e.v;
        if (v.flags & FL_CLIENT) {
            float yaw = v.v_angle.y * kPi / 180.0f;
            svg << "<circle cx=\"" << X(v.origin.x) << "\" cy=\"" << Y(v.origin.y)
                << "\" r=\"16\" fill=\"none\" stroke=\"" << kPlayerColour << "\" stroke-width=\"2\"/>\n";
            svg << "<line x1=\"" << X(v.origin.x) << "\" y1=\"" << Y(v.origin.y) << "\" x2=\""
                << X(v.origin.x + 48 * std::cos(yaw)) << "\" y2=\"" << Y(v.origin.y + 48 * std::sin(yaw))
                << "\" stroke=\"" << kPlayerColour << "\" stroke-width=\"2\"/>\n";
            pending.push_back({X(v.origin.x) + 14, Y(v.origin.y) - 14, sv.String(v.netname), kPlayerColour, 11});
            continue;
        }
        if (v.size == Vector()) {
            svg << "<circle cx=\"" << X(v.origin.x) << "\" cy=\"" << Y(v.origin.y) << "\" r=\"3\" fill=\""
                << kEntityColour << "\"/>\n";
        } else {
            svg << "<rect x=\"" << X(v.absmin.x) << "\" y=\"" << Y(v.absmax.y) << "\" width=\""
                << (v.absmax.x - v.absmin.x) << "\" height=\"" << (v.absmax.y - v.absmin.y)
                << "\" fill=\"none\" stroke=\"" << kEntityColour << "\" stroke-width=\"1\"/>\n";
        }
        // Brush entities sit at the origin of the world: their label goes to their box.
        const Vector at = v.size == Vector() ? v.origin : v.absmin + v.size * 0.5f;
        pending.push_back({X(at.x), Y(at.y), sv.String(v.classname), kEntityColour, 10});
    }
    // Beams last, over everything; those whose life ended are gone, as they are in a game.
    int alive = 0, expired = 0;
    for (const sandbox::Beam &b : sv.Records().Beams().Entries()) {
        if (local == nullptr || b.client != sv.IndexOf(local)) continue;
        if (!Alive(b, now)) {
            ++expired;
            continue;
        }
        ++alive;
        char colour[16];
        std::snprintf(colour, sizeof(colour), "#%02x%02x%02x", b.red & 0xff, b.green & 0xff, b.blue & 0xff);
        svg << "<line class=\"beam\" x1=\"" << X(b.start.x) << "\" y1=\"" << Y(b.start.y) << "\" x2=\"" << X(b.end.x)
            << "\" y2=\"" << Y(b.end.y) << "\" stroke=\"" << colour
            << "\" stroke-width=\"2\" stroke-linecap=\"round\"/>\n";
    }
    svg << "</g>\n<g class=\"labels\">\n";
    for (const Label &l : pending) {
        float x = 0, y = 0;
        labels.Place(l.x, l.y, l.text, l.size, &x, &y);
        svg << "<text x=\"" << x << "\" y=\"" << y << "\" font-size=\"" << l.size << "\" fill=\"" << l.colour << "\">"
            << Escape(l.text) << "</text>\n";
    }
    svg << "</g>\n";

    // The legend, in the column right of the level.
    const float lx = mapW + 12.0f;
    float ly = kTitleHeight + 8.0f;
    svg << "<g class=\"legend\" font-size=\"11\" fill=\"#ddd\">\n";
    svg << "<rect x=\"" << mapW << "\" y=\"0\" width=\"" << kLegendWidth << "\" height=\"" << height
        << "\" fill=\"#1a1a1a\"/>\n";
    auto row = [&](const std::string &swatch, const std::string &text) {
        svg << swatch << "<text x=\"" << lx + 26 << "\" y=\"" << ly + 10 << "\">" << Escape(text) << "</text>\n";
        ly += 18.0f;
    };
    auto box = [&](const std::string &style) {
        std::ostringstream s;
        s << "<rect x=\"" << lx << "\" y=\"" << ly << "\" width=\"18\" height=\"12\" " << style << "/>";
        return s.str();
    };
    auto line = [&](const std::string &style) {
        std::ostringstream s;
        s << "<line x1=\"" << lx << "\" y1=\"" << ly + 6 << "\" x2=\"" << lx + 18 << "\" y2=\"" << ly + 6 << "\" "
          << style << "/>";
        return s.str();
    };
    svg << "<text x=\"" << lx << "\" y=\"" << ly + 10 << "\" font-size=\"12\" font-weight=\"bold\">Legend</text>\n";
    ly += 20.0f;
    for (const BrushKind &kind : kBrushKinds)
        row(box(std::string("fill=\"") + kind.colour + "\" fill-opacity=\"0.6\" stroke=\"#ccc\""), kind.name);
    row(box("fill=\"none\" stroke=\"#666\" stroke-dasharray=\"4 4\""), "brush above your eyes");
    row(box(std::string("fill=\"none\" stroke=\"") + kEntityColour + "\""), "entity box, class name");
    row("<circle cx=\"" + std::to_string(lx + 9) + "\" cy=\"" + std::to_string(ly + 6) + "\" r=\"3\" fill=\"" +
            kEntityColour + "\"/>",
        "point entity (no size)");
    row("<circle cx=\"" + std::to_string(lx + 9) + "\" cy=\"" + std::to_string(ly + 6) +
            "\" r=\"6\" fill=\"none\" stroke=\"" + kPlayerColour + "\" stroke-width=\"2\"/>",
        "player, facing its view");
    row(line(std::string("stroke=\"") + kPlayerColour + "\" stroke-dasharray=\"6 3\""), "your view direction and cone");
    row(line("stroke=\"#0f0\" stroke-width=\"2\""), "beams sent to you, in their");
    svg << "<text x=\"" << lx + 26 << "\" y=\"" << ly + 6 << "\">colours (green: boxes, red: eyes,</text>\n";
    ly += 14.0f;
    svg << "<text x=\"" << lx + 26 << "\" y=\"" << ly + 6 << "\">white: traces and locate)</text>\n";
    ly += 20.0f;
    char text[160];
    std::snprintf(text, sizeof(text), "beams alive at time %.1f: %d", now, alive);
    svg << "<text x=\"" << lx << "\" y=\"" << ly << "\">" << text << "</text>\n";
    ly += 16.0f;
    std::snprintf(text, sizeof(text), "beams whose life has ended: %d", expired);
    svg << "<text x=\"" << lx << "\" y=\"" << ly << "\">" << text << "</text>\n";
    ly += 22.0f;
    std::snprintf(text, sizeof(text), "grid: %.0f units a square", step);
    svg << "<text class=\"grid-unit\" x=\"" << lx << "\" y=\"" << ly << "\">" << text << "</text>\n";
    ly += 8.0f;
    if (step <= kLegendWidth - 24)  // the scale bar: one square's side, as drawn
        svg << "<line x1=\"" << lx << "\" y1=\"" << ly + 6 << "\" x2=\"" << lx + step << "\" y2=\"" << ly + 6
            << "\" stroke=\"#ddd\" stroke-width=\"2\"/>\n";
    svg << "</g>\n</svg>\n";

    std::ofstream out(path, std::ios::binary);
    if (!out) {
        *error = "cannot write " + path;
        return false;
    }
    out << svg.str();
    if (!out) *error = "cannot write " + path;
    return static_cast<bool>(out);
}

}  // namespace sbc
