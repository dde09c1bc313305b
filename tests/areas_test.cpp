// The area nodes against the plain scan: on many random levels (rooms of random size with solid,
// water and sky brushes inside, brush entities that move) and random layouts of entities (every
// kind of solid, boxes of every size, some outside the map, some owned by others, some drawn
// translucent, a few at no number), every trace of every hull, every contents query, every sphere
// search and every trigger's touches give the same answer through the nodes as with every entity
// tested, also after entities move, change size and are freed. The seed is fixed: the same levels
// in every run.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "../sandbox/world/world.h"

namespace tests {
namespace {

using sandbox::World;

void BoxBrush(std::ostringstream &out, const Vector &lo, const Vector &hi, const char *texture) {
    auto p = [&out](float x, float y, float z) { out << "( " << x << ' ' << y << ' ' << z << " ) "; };
    const float x0 = lo.x, y0 = lo.y, z0 = lo.z, x1 = hi.x, y1 = hi.y, z1 = hi.z;
    out << "{\n";
    p(x0, y0, z0), p(x0, y0 + 1, z0), p(x0, y0, z0 + 1), out << texture << " 0 0 0 1 1\n";
    p(x1, y1, z1), p(x1, y1, z1 + 1), p(x1, y1 + 1, z1), out << texture << " 0 0 0 1 1\n";
    p(x0, y0, z0), p(x0, y0, z0 + 1), p(x0 + 1, y0, z0), out << texture << " 0 0 0 1 1\n";
    p(x1, y1, z1), p(x1 + 1, y1, z1), p(x1, y1, z1 + 1), out << texture << " 0 0 0 1 1\n";
    p(x0, y0, z0), p(x0 + 1, y0, z0), p(x0, y0 + 1, z0), out << texture << " 0 0 0 1 1\n";
    p(x1, y1, z1), p(x1, y1 + 1, z1), p(x1 + 1, y1, z1), out << texture << " 0 0 0 1 1\n";
    out << "}\n";
}

// One random level and its entities, held as the engine holds them.
class Level {
public:
    explicit Level(std::mt19937 &random) : random_(random) {
        // The string pool: brush model names, a studio model and an empty text at 0.
        pool_.push_back('\0');
        studio_ = Add("models/bench.mdl");
        const float size = Uniform(256.0f, 4096.0f), height = Uniform(128.0f, 1024.0f);
        room_ = Vector(size, size * Uniform(0.5f, 1.5f), height);
        std::ostringstream map;
        map << "{\n\"classname\" \"worldspawn\"\n";
        const float t = 16.0f, x = room_.x, y = room_.y, z = room_.z;
        BoxBrush(map, Vector(-x - t, -y - t, -t), Vector(x + t, y + t, 0), "FLOOR");
        BoxBrush(map, Vector(-x - t, -y - t, z), Vector(x + t, y + t, z + t), Pick(0.3f) ? "sky" : "CEILING");
        BoxBrush(map, Vector(-x - t, -y - t, 0), Vector(-x, y + t, z), "WALL");
        BoxBrush(map, Vector(x, -y - t, 0), Vector(x + t, y + t, z), "WALL");
        BoxBrush(map, Vector(-x, -y - t, 0), Vector(x, -y, z), "WALL");
        BoxBrush(map, Vector(-x, y, 0), Vector(x, y + t, z), "WALL");
        static const char *const kTextures[] = {"BLOCK", "*water", "!slime", "clip", "sky", "GLASS"};
        for (int i = std::uniform_int_distribution<int>(0, 12)(random_); i > 0; --i) {
            const Vector lo = Inside(), hi = lo + Vector(Uniform(8, 256), Uniform(8, 256), Uniform(8, 256));
            BoxBrush(map, lo, hi, kTextures[std::uniform_int_distribution<int>(0, 5)(random_)]);
        }
        map << "}\n";
        const int brushEntities = std::uniform_int_distribution<int>(0, 6)(random_);
        for (int i = 0; i < brushEntities; ++i) {
            map << "{\n\"classname\" \"func_wall\"\n";
            const Vector lo = Inside(), hi = lo + Vector(Uniform(8, 128), Uniform(8, 128), Uniform(8, 128));
            BoxBrush(map, lo, hi, Pick(0.3f) ? "*water" : "BLOCK");
            map << "}\n";
            models_.push_back(Add("*" + std::to_string(i + 1)));
        }
        std::string error;
        sandbox::MapData data;
        if (!sandbox::ParseMap(map.str(), &data, &error)) ADD_FAILURE() << "the level did not compile: " << error;
        count_ = std::uniform_int_distribution<int>(16, 300)(random_);
        edicts_.assign(static_cast<size_t>(count_), edict_t{});
        for (edict_t &e : edicts_) e.free = 1;
        edicts_[0].free = 0;
        world_.See(edicts_.data(), count_, pool_.data());
        world_.SetMap(data);
        for (int i = 1; i < count_; ++i)
            if (Pick(0.9f)) Place(i);
    }

    float Uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random_); }
    bool Pick(float chance) { return Uniform(0.0f, 1.0f) < chance; }
    int Index() { return std::uniform_int_distribution<int>(1, count_ - 1)(random_); }

    // A point in the room, now and then beyond its walls, now and then on whole units (where
    // planes and the nodes' cuts lie).
    Vector Inside() {
        const float reach = Pick(0.1f) ? 1.3f : 1.0f;
        Vector p(Uniform(-room_.x, room_.x) * reach, Uniform(-room_.y, room_.y) * reach,
                 Uniform(-16.0f, room_.z + 16.0f));
        if (Pick(0.3f)) p = Vector(std::round(p.x), std::round(p.y), std::round(p.z));
        if (Pick(0.05f)) p.x = 0.0f;
        return p;
    }

    // The entity made anew, linked as the engine links it once the game has set its box.
    void Place(int i) {
        edict_t &e = edicts_[i];
        world_.Unlink(&e);
        std::memset(static_cast<void *>(&e.v), 0, sizeof(e.v));
        e.free = 0;
        e.v.classname = studio_;
        static const int kSolids[] = {SOLID_NOT, SOLID_TRIGGER, SOLID_BBOX, SOLID_SLIDEBOX, SOLID_BSP};
        e.v.solid = kSolids[std::uniform_int_distribution<int>(0, 4)(random_)];
        if (!models_.empty() && (e.v.solid == SOLID_BSP || Pick(0.2f))) {
            e.v.model = models_[std::uniform_int_distribution<size_t>(0, models_.size() - 1)(random_)];
            const sandbox::BrushModel *model = world_.BrushModelOf(&e);
            e.v.mins = model->mins, e.v.maxs = model->maxs;
            e.v.origin = Pick(0.5f) ? Vector() : Vector(Uniform(-64, 64), Uniform(-64, 64), Uniform(-32, 32));
            if (e.v.solid == SOLID_NOT && Pick(0.5f)) e.v.skin = Pick(0.5f) ? CONTENTS_WATER : CONTENTS_LADDER;
        } else {
            if (e.v.solid == SOLID_BSP) e.v.solid = SOLID_BBOX;
            e.v.model = Pick(0.5f) ? studio_ : 0;
            e.v.origin = Inside();
            const float w = Pick(0.2f) ? 0.0f : Uniform(1.0f, Pick(0.1f) ? 600.0f : 48.0f);
            e.v.mins = Vector(-w, -w * Uniform(0.5f, 1.0f), Pick(0.5f) ? 0.0f : -w);
            e.v.maxs = Vector(w, w, Uniform(0.0f, 2.0f * w));
        }
        // Now and then a box that is no number, which only the plain scan's own tests can judge.
        if (Pick(0.01f)) e.v.origin.y = std::nanf("");
        e.v.rendermode = Pick(0.2f) ? 2 : 0;
        e.v.owner = Pick(0.1f) ? &edicts_[Index()] : nullptr;
        e.v.size = e.v.maxs - e.v.mins;
        // The game's box: a unit wider for a box entity, as Half-Life's.
        const Vector widen = e.v.solid == SOLID_BSP ? Vector() : Vector(1, 1, 1);
        e.v.absmin = e.v.origin + e.v.mins - widen;
        e.v.absmax = e.v.origin + e.v.maxs + widen;
        world_.Link(&e);
    }

    void Free(int i) {
        world_.Unlink(&edicts_[i]);
        std::memset(static_cast<void *>(&edicts_[i].v), 0, sizeof(edicts_[i].v));
        edicts_[i].free = 1;
    }

    World &world() { return world_; }
    edict_t *Edict(int i) { return &edicts_[i]; }
    int Count() const { return count_; }

private:
    string_t Add(const std::string &text) {
        const string_t at = static_cast<string_t>(pool_.size());
        pool_.insert(pool_.end(), text.begin(), text.end());
        pool_.push_back('\0');
        return at;
    }

    std::mt19937 &random_;
    std::vector<char> pool_;
    std::vector<edict_t> edicts_;
    std::vector<string_t> models_;
    string_t studio_ = 0;
    Vector room_;
    int count_ = 0;
    World world_;
};

// The trace both ways; the text names what differs.
std::string TraceDifference(Level &level, const Vector &a, const Vector &b, int flags, int hull, edict_t *skip) {
    TraceResult viaNodes, plain;
    std::memset(static_cast<void *>(&viaNodes), 0x5A, sizeof(viaNodes));
    std::memset(static_cast<void *>(&plain), 0x5A, sizeof(plain));
    level.world().Trace(a, b, flags, hull, skip, &viaNodes);
    level.world().SetPlainScan(true);
    level.world().Trace(a, b, flags, hull, skip, &plain);
    level.world().SetPlainScan(false);
    if (std::memcmp(&viaNodes, &plain, sizeof(plain)) == 0) return "";
    std::ostringstream out;
    out << "hull " << hull << " flags " << flags << " from (" << a.x << ' ' << a.y << ' ' << a.z << ") to (" << b.x
        << ' ' << b.y << ' ' << b.z << "): fraction " << viaNodes.flFraction << " vs " << plain.flFraction << ", hit "
        << (viaNodes.pHit ? viaNodes.pHit - level.Edict(0) : -1) << " vs "
        << (plain.pHit ? plain.pHit - level.Edict(0) : -1) << ", startsolid " << viaNodes.fStartSolid << " vs "
        << plain.fStartSolid;
    return out.str();
}

// The sphere search's answer set: the entities within the radius of the box from absmin to absmax.
std::vector<int> WithinSphere(Level &level, const std::vector<int> &candidates, const Vector &centre, float radius) {
    std::vector<int> within;
    for (int i : candidates) {
        const edict_t *e = level.Edict(i);
        if (e->free) continue;
        auto axis = [](float v, float lo, float hi) { return v < lo ? lo - v : (v > hi ? v - hi : 0.0f); };
        const Vector d(axis(centre.x, e->v.absmin.x, e->v.absmax.x), axis(centre.y, e->v.absmin.y, e->v.absmax.y),
                       axis(centre.z, e->v.absmin.z, e->v.absmax.z));
        if (VectorLength(d) <= radius) within.push_back(i);
    }
    return within;
}

TEST(AreaNodes, EveryQueryAnswersAsThePlainScanOnRandomLevels) {
    std::mt19937 random(39u);
    int iFaults = 0, iTraces = 0, iHits = 0;
    for (int round = 0; round < 20 && iFaults < 5; ++round) {
        Level level(random);
        for (int phase = 0; phase < 3 && iFaults < 5; ++phase) {
            for (int k = 0; k < 200; ++k) {
                const Vector a = level.Inside();
                // Long lines across the level, short ones, ones along an axis, ones of no length.
                Vector b = level.Pick(0.5f)
                               ? level.Inside()
                               : a + Vector(level.Uniform(-96, 96), level.Uniform(-96, 96), level.Uniform(-96, 96));
                if (level.Pick(0.1f)) b = Vector(b.x, a.y, a.z);
                if (level.Pick(0.05f)) b = a;
                static const int kFlags[] = {dont_ignore_monsters, ignore_monsters, ignore_glass,
                                             ignore_monsters | ignore_glass};
                const int flags = kFlags[std::uniform_int_distribution<int>(0, 3)(random)];
                const int hull = std::uniform_int_distribution<int>(0, 3)(random);
                edict_t *skip = level.Pick(0.3f) ? level.Edict(level.Index()) : nullptr;
                const std::string difference = TraceDifference(level, a, b, flags, hull, skip);
                ++iTraces;
                TraceResult tr;
                level.world().Trace(a, b, flags, hull, skip, &tr);
                if (tr.pHit != nullptr && tr.pHit != level.Edict(0)) ++iHits;
                if (!difference.empty() && ++iFaults <= 5) ADD_FAILURE() << "level " << round << ": " << difference;
            }
            for (int k = 0; k < 100; ++k) {
                const Vector p = level.Inside();
                const int viaNodes = level.world().ContentsAt(p);
                level.world().SetPlainScan(true);
                const int plain = level.world().ContentsAt(p);
                level.world().SetPlainScan(false);
                if (viaNodes != plain && ++iFaults <= 5)
                    ADD_FAILURE() << "level " << round << ": contents at (" << p.x << ' ' << p.y << ' ' << p.z
                                  << "): " << viaNodes << " vs " << plain;
            }
            for (int k = 0; k < 50; ++k) {
                const Vector centre = level.Inside();
                const float radius = level.Pick(0.1f) ? 0.0f : level.Uniform(1.0f, 1500.0f);
                const Vector reach(radius, radius, radius);
                std::vector<int> candidates, all;
                level.world().EntitiesInBox(centre - reach, centre + reach, &candidates);
                for (int i = 1; i < level.Count(); ++i) all.push_back(i);
                if (WithinSphere(level, candidates, centre, radius) != WithinSphere(level, all, centre, radius) &&
                    ++iFaults <= 5)
                    ADD_FAILURE() << "level " << round << ": the sphere of " << radius << " about (" << centre.x << ' '
                                  << centre.y << ' ' << centre.z << ") finds other entities";
            }
            // The touches of a trigger's box: the solid entities whose box meets it; and the brush
            // entities in a trace's box, which the engine checks before it traces.
            for (int k = 0; k < 50; ++k) {
                const Vector lo = level.Inside(),
                             hi = lo + Vector(level.Uniform(0, 300), level.Uniform(0, 300), level.Uniform(0, 100));
                std::vector<int> candidates, brushes, all;
                level.world().SolidEntitiesInBox(lo, hi, &candidates);
                level.world().BrushEntitiesInBox(lo, hi, &brushes);
                for (int i = 1; i < level.Count(); ++i) all.push_back(i);
                auto touched = [&level, &lo, &hi](const std::vector<int> &from, bool bBrushesOnly = false) {
                    std::vector<int> out;
                    for (int i : from) {
                        const entvars_t &v = level.Edict(i)->v;
                        if (level.Edict(i)->free || v.solid == SOLID_NOT || v.solid == SOLID_TRIGGER) continue;
                        if (bBrushesOnly && v.solid != SOLID_BSP) continue;
                        if (v.absmin.x <= hi.x && lo.x <= v.absmax.x && v.absmin.y <= hi.y && lo.y <= v.absmax.y &&
                            v.absmin.z <= hi.z && lo.z <= v.absmax.z)
                            out.push_back(i);
                    }
                    return out;
                };
                if (touched(candidates) != touched(all) && ++iFaults <= 5)
                    ADD_FAILURE() << "level " << round << ": a trigger's box at (" << lo.x << ' ' << lo.y << ' ' << lo.z
                                  << ") meets other entities";
                if (touched(brushes, true) != touched(all, true) && ++iFaults <= 5)
                    ADD_FAILURE() << "level " << round << ": a box at (" << lo.x << ' ' << lo.y << ' ' << lo.z
                                  << ") meets other brush entities";
            }
            // Between the phases entities move, change size, are freed and made anew.
            for (int k = level.Count() / 4; k > 0; --k) {
                const int i = level.Index();
                if (level.Pick(0.2f))
                    level.Free(i);
                else
                    level.Place(i);
            }
        }
    }
    // The levels are crowded enough that the check compares entity hits, not only the world's.
    EXPECT_GT(iHits, iTraces / 20) << iHits << " entity hits in " << iTraces << " traces";
}

}  // namespace
}  // namespace tests
