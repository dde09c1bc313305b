// snapshot: the level seen from above as an SVG picture: brushes, entity boxes with their
// class names, the players with their view direction, and the beams the local player was sent.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "console.h"
#include "sandbox/world/world.h"

namespace sbc {

namespace {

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

const char *BrushColour(int contents) {
    switch (contents) {
    case CONTENTS_WATER: return "#39f";
    case CONTENTS_SLIME: return "#6c3";
    case CONTENTS_LAVA: return "#e52";
    case CONTENTS_SKY: return "#bde";
    case CONTENTS_CLIP:
    case CONTENTS_ORIGIN: return "none";
    default: return "#999";
    }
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

}  // namespace

bool WriteSnapshot(sandbox::Server &sv, const std::string &path, std::string *error) {
    struct Shape {
        std::vector<Vector> outline;
        const char *colour;
        float top;
        bool overhead;  // wholly above the local player's eyes: a ceiling, drawn as an outline only
    };
    edict_t *local = sv.LocalPlayer();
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
            if (corners.size() < 3) continue;
            float top = -1e9f, bottom = 1e9f;
            for (Vector &c : corners) {
                c = c + e->v.origin;
                top = std::max(top, c.z), bottom = std::min(bottom, c.z), grow(c.x, c.y);
            }
            shapes.push_back({Outline(corners), BrushColour(brush.contents), top, bottom > eyes});
        }
    }
    for (int i = 1; i < sv.Globals().maxEntities; ++i) {
        const edict_t &e = *sv.Edict(i);
        if (!e.free && e.v.classname != 0) grow(e.v.origin.x, e.v.origin.y);
    }
    if (minX > maxX) minX = minY = -256, maxX = maxY = 256;
    const float margin = 32.0f;
    minX -= margin, minY -= margin, maxX += margin, maxY += margin;
    // Lower brushes first, so that walls and pillars stand over floors.
    std::stable_sort(shapes.begin(), shapes.end(), [](const Shape &a, const Shape &b) { return a.top < b.top; });

    std::ostringstream svg;
    auto X = [&](float x) { return x - minX; };
    auto Y = [&](float y) { return maxY - y; };  // north up
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << (maxX - minX) << "\" height=\"" << (maxY - minY)
        << "\" viewBox=\"0 0 " << (maxX - minX) << " " << (maxY - minY) << "\" font-family=\"sans-serif\">\n";
    svg << "<rect width=\"100%\" height=\"100%\" fill=\"#222\"/>\n";
    svg << "<text x=\"8\" y=\"16\" font-size=\"12\" fill=\"#eee\">" << Escape(sv.MapName())
        << " from above (x to the right, y up)</text>\n";
    for (const Shape &s : shapes) {
        svg << "<polygon points=\"";
        for (const Vector &p : s.outline) svg << X(p.x) << "," << Y(p.y) << " ";
        if (s.overhead)
            svg << "\" fill=\"none\" stroke=\"#666\" stroke-dasharray=\"4 4\" stroke-width=\"1\"/>\n";
        else
            svg << "\" fill=\"" << s.colour << "\" fill-opacity=\"0.6\" stroke=\"#ccc\" stroke-width=\"1\"/>\n";
    }
    for (int i = 1; i < sv.Globals().maxEntities; ++i) {
        const edict_t &e = *sv.Edict(i);
        if (e.free || e.v.classname == 0) continue;
        const entvars_t &v = e.v;
        const std::string classname = sv.String(v.classname);
        if (v.flags & FL_CLIENT) {
            float yaw = v.v_angle.y * 3.14159265f / 180.0f;
            svg << "<circle cx=\"" << X(v.origin.x) << "\" cy=\"" << Y(v.origin.y)
                << "\" r=\"16\" fill=\"none\" stroke=\"#ff0\" stroke-width=\"2\"/>\n";
            svg << "<line x1=\"" << X(v.origin.x) << "\" y1=\"" << Y(v.origin.y) << "\" x2=\""
                << X(v.origin.x + 48 * std::cos(yaw)) << "\" y2=\"" << Y(v.origin.y + 48 * std::sin(yaw))
                << "\" stroke=\"#ff0\" stroke-width=\"2\"/>\n";
            svg << "<text x=\"" << X(v.origin.x) + 18 << "\" y=\"" << Y(v.origin.y) - 18
                << "\" font-size=\"11\" fill=\"#ff0\">" << Escape(sv.String(v.netname)) << "</text>\n";
            continue;
        }
        if (v.size == Vector()) {
            svg << "<circle cx=\"" << X(v.origin.x) << "\" cy=\"" << Y(v.origin.y) << "\" r=\"3\" fill=\"#f8f\"/>\n";
        } else {
            svg << "<rect x=\"" << X(v.absmin.x) << "\" y=\"" << Y(v.absmax.y) << "\" width=\""
                << (v.absmax.x - v.absmin.x) << "\" height=\"" << (v.absmax.y - v.absmin.y)
                << "\" fill=\"none\" stroke=\"#f8f\" stroke-width=\"1\"/>\n";
        }
        // Brush entities sit at the origin of the world: their label goes to their box.
        const Vector at = v.size == Vector() ? v.origin : v.absmin + v.size * 0.5f;
        svg << "<text x=\"" << X(at.x) + 4 << "\" y=\"" << Y(at.y) - 4 << "\" font-size=\"10\" fill=\"#f8f\">"
            << Escape(classname) << "</text>\n";
    }
    for (const sandbox::Beam &b : sv.BeamLog()) {
        if (!local || b.client != sv.IndexOf(local)) continue;
        char colour[16];
        std::snprintf(colour, sizeof(colour), "#%02x%02x%02x", b.red & 0xff, b.green & 0xff, b.blue & 0xff);
        svg << "<line x1=\"" << X(b.start.x) << "\" y1=\"" << Y(b.start.y) << "\" x2=\"" << X(b.end.x) << "\" y2=\""
            << Y(b.end.y) << "\" stroke=\"" << colour << "\" stroke-width=\"2\" stroke-linecap=\"round\"/>\n";
    }
    svg << "</svg>\n";

    std::ofstream out(path, std::ios::binary);
    if (!out) {
        *error = "cannot write " + path;
        return false;
    }
    out << svg.str();
    return static_cast<bool>(out);
}

}  // namespace sbc
