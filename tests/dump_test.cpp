// printent and dumpglobals: the argument, the refusals, whole dumps against expected
// transcripts, the outline beams and the globals' special lines.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>

#include "support/fixture.h"

using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using ::testing::SizeIs;

namespace tests {
namespace {

// A world with no brushes: open space everywhere, so sight lines run free once traces are real.
const char kOpenMap[] = "{\n\"classname\" \"worldspawn\"\n\"message\" \"dump room\"\n}\n";

// The line of a dump that begins with prefix, or "" when there is none.
std::string LineStartingWith(const std::string &console, const std::string &prefix) {
    for (const std::string &line : Lines(console))
        if (line.rfind(prefix, 0) == 0) return line;
    return "";
}

// The field lines of one dump: those between the two header lines and "End of dump.".
std::vector<std::string> FieldLines(const std::string &console) {
    std::vector<std::string> lines = Lines(console);
    std::vector<std::string> fields;
    size_t i = 0;
    while (i < lines.size() && lines[i] != "(variable name = value (meaning))") ++i;
    for (++i; i < lines.size() && lines[i] != "End of dump."; ++i) fields.push_back(lines[i]);
    return fields;
}

// An entity's variables cleared, as the engine keeps them for a fresh edict.
void ClearVars(edict_t *e) {
    std::memset(static_cast<void *>(&e->v), 0, sizeof(e->v));
    e->v.pContainingEntity = e;
}

// Places an entity's box around origin.
void Place(edict_t *e, Vector origin, Vector mins, Vector maxs) {
    e->v.origin = origin;
    e->v.mins = mins;
    e->v.maxs = maxs;
    e->v.size = maxs - mins;
    e->v.absmin = origin + mins;
    e->v.absmax = origin + maxs;
}

class DumpTest : public SandboxTest {
protected:
    // The server with the open map instead of the room.
    void StartOpen() {
        Start(false);
        ASSERT_TRUE(sv().LoadMapText(kOpenMap, "dumproom")) << sv().Records().TakeConsole();
        sv().Records().TakeConsole();
    }
    string_t Str(const std::string &text) { return sv().AllocString(text); }
    int Index(const edict_t *e) { return sv().IndexOf(e); }

    // A transcript with "$(text)" standing for the string offset of text.
    std::vector<std::string> ExpectedTranscript(const std::string &fixture) {
        std::string text = ReadFile(FixturePath("dump/" + fixture));
        EXPECT_FALSE(text.empty()) << "missing fixture " << fixture;
        std::string out;
        size_t at = 0;
        for (size_t open; (open = text.find("$(", at)) != std::string::npos;) {
            size_t close = text.find(')', open);
            out += text.substr(at, open - at);
            out += std::to_string(Str(text.substr(open + 2, close - open - 2)));
            at = close + 1;
        }
        return Lines(out + text.substr(at));
    }
};

// ---- The argument ----

TEST_F(DumpTest, WithoutAnArgumentOnlyTheUsageLineNamingTheCommandAsTyped) {
    StartOpen();
    EXPECT_EQ(Run("printent"), "Usage: \"printent INDEX_OF_ENTITY\"\n");
    EXPECT_EQ(Run("PrintEnt \"\""), "Usage: \"PrintEnt INDEX_OF_ENTITY\"\n");
    EXPECT_THAT(sv().Records().TakeBeams(), IsEmpty());
}

struct IndexCase {
    const char *argument;
    const char *firstLine;  // the header of the dump, or the refusal
};
void PrintTo(const IndexCase &c, std::ostream *os) { *os << "printent \"" << c.argument << "\""; }

class IndexTest : public DumpTest, public ::testing::WithParamInterface<IndexCase> {};

// Client slots 1 to 8 always hold an entity; slot 9 is the first after them, and the open map
// fills none of the others.
TEST_P(IndexTest, ReadsTheIndexAsAnInteger) {
    StartOpen();
    const std::string console = Run(std::string("printent \"") + GetParam().argument + "\"");
    EXPECT_EQ(Lines(console).at(0), GetParam().firstLine);
    if (std::strstr(GetParam().firstLine, "unregistered") != nullptr)
        EXPECT_THAT(Lines(console), SizeIs(1));
    else
        EXPECT_THAT(FieldLines(console), SizeIs(123));
}

INSTANTIATE_TEST_SUITE_P(Arguments, IndexTest,
                         ::testing::Values(IndexCase{"3", "Printing out entity #3 variable information..."},
                                           IndexCase{"3abc", "Printing out entity #3 variable information..."},
                                           IndexCase{"  +3", "Printing out entity #3 variable information..."},
                                           IndexCase{"0", "Printing out entity #0 variable information..."},
                                           IndexCase{"world", "Printing out entity #0 variable information..."},
                                           IndexCase{"-3", "printent: entity #-3 is unregistered"},
                                           IndexCase{"9", "printent: entity #9 is unregistered"},
                                           IndexCase{"512", "printent: entity #512 is unregistered"},
                                           // Beyond the int range: the nearest int, never a wrapped number that names
                                           // an entity (4294967297 would wrap to 1).
                                           IndexCase{"4294967297", "printent: entity #2147483647 is unregistered"},
                                           IndexCase{"-4294967297", "printent: entity #-2147483648 is unregistered"}));

TEST_F(DumpTest, AnIndexOf127CharactersIsReadAndOneOf128IsRefused) {
    StartOpen();
    const std::string fits = std::string(126, '0') + "1";
    EXPECT_EQ(Lines(Run("printent " + fits)).at(0), "Printing out entity #1 variable information...");
    EXPECT_EQ(Run("printent 0" + fits), "printent: entity index too long (more than 127 characters)\n");
}

TEST_F(DumpTest, IndexZeroBeforeAnyMapIsUnregistered) {
    Start(false);
    EXPECT_EQ(Run("printent 0"), "printent: entity #0 is unregistered\n");
}

// ---- Whole dumps ----

TEST_F(DumpTest, APlayerADoorAndTheWorldPrintAsTheirTranscripts) {
    StartOpen();
    edict_t *player = ConnectLocal("Dev");
    edict_t *door = sv().GameSpawn("func_door", {{"targetname", "door1"}});
    ASSERT_NE(door, nullptr);
    ASSERT_EQ(Index(player), 1);
    ASSERT_EQ(Index(door), 9);
    edict_t *world = sv().Edict(0);
    sv().Globals().time = 12.5f;

    ClearVars(player);
    entvars_t &p = player->v;
    p.classname = Str("player");
    p.netname = Str("Dev");
    p.model = Str("models/player.mdl");
    p.viewmodel = Str("models/v_crowbar.mdl");
    p.weaponmodel = Str("models/p_crowbar.mdl");
    p.modelindex = 2;
    Place(player, Vector(100, -50, 36), Vector(-16, -16, -36), Vector(16, 16, 36));
    p.oldorigin = Vector(99.5f, -50, 36);
    p.velocity = Vector(3, 4, 12);
    p.basevelocity = Vector(0, 0, -2.5f);
    p.angles = Vector(0, 90, 0);
    p.v_angle = Vector(-12.5f, 90, 0);
    p.punchangle = Vector(1.5f, 0, 0);
    p.fixangle = 1;
    p.animtime = 12.25f;
    p.movetype = 3;
    p.solid = 3;
    p.skin = 1;
    p.body = 2;
    p.effects = 0x8;
    p.gravity = 1.0f;
    p.friction = 1.0f;
    p.light_level = 96;
    p.sequence = 4;
    p.gaitsequence = 1;
    p.frame = 12.5f;
    p.framerate = 1.0f;
    p.controller[0] = 127;
    p.controller[1] = 127;
    p.controller[2] = 255;
    p.blending[1] = 200;
    p.scale = 1.0f;
    p.renderamt = 255.0f;
    p.rendercolor = Vector(255, 128, 0);
    p.health = 87.5f;
    p.frags = 3.0f;
    p.weapons = 5;
    p.takedamage = 2.0f;
    p.view_ofs = Vector(0, 0, 28);
    p.button = 0x803;
    p.impulse = 101;
    p.groundentity = world;
    p.flags = 0x208;
    p.colormap = 0x61E;
    p.max_health = 100.0f;
    p.armortype = 0.8f;
    p.armorvalue = 50.0f;
    p.waterlevel = 2;
    p.watertype = -3;
    p.air_finished = 24.5f;
    p.maxspeed = 320.0f;
    p.fov = 90.0f;
    p.weaponanim = 3;
    p.pushmsec = 8;
    p.bInDuck = 1;
    p.flTimeStepSound = 400;
    p.flDuckTime = 1000;
    p.iStepLeft = 1;
    p.flFallVelocity = -120.5f;
    p.oldbuttons = 2;
    p.iuser1 = 7;
    p.fuser1 = 0.25f;
    p.vuser1 = Vector(1, 2, 3);
    p.euser1 = door;

    ClearVars(door);
    entvars_t &d = door->v;
    d.classname = Str("func_door");
    d.targetname = Str("door1");
    d.target = Str("lift1");
    d.model = Str("*1");
    d.modelindex = 1001;
    d.movedir = Vector(0, 0, 1);
    d.absmin = Vector(199, -33, -1);
    d.absmax = Vector(217, 33, 129);
    d.mins = Vector(200, -32, 0);
    d.maxs = Vector(216, 32, 128);
    d.size = Vector(16, 64, 128);
    d.avelocity = Vector(0, 0, 0);
    d.ltime = 3.5f;
    d.nextthink = 4.0f;
    d.movetype = 7;
    d.solid = 4;
    d.rendermode = 2;
    d.renderamt = 128.0f;
    d.renderfx = 14;
    d.spawnflags = 0x21;
    d.speed = 100.0f;
    d.dmg = 2.0f;
    d.noise1 = Str("doors/doormove1.wav");
    d.noise2 = Str("doors/doorstop1.wav");
    d.enemy = player;  // a player is named by its class here, not its netname
    d.chain = world;
    d.dmgtime = 13.0f;

    ClearVars(world);
    entvars_t &w = world->v;
    w.classname = Str("worldspawn");
    w.model = Str("maps/dumproom.bsp");
    w.message = Str("dump room");
    w.modelindex = 1;
    w.solid = 4;
    w.movetype = 7;
    w.flags = 0x2000000;
    w.absmin = Vector(-4096, -4096, -4096);
    w.absmax = Vector(4096, 4096, 4096);
    w.mins = w.absmin;
    w.maxs = w.absmax;
    w.size = Vector(8192, 8192, 8192);
    w.gravity = 1.0f;
    w.scale = 1.0f;

    const struct {
        const char *command, *fixture;
    } dumps[] = {{"printent 1", "player.txt"}, {"printent 9", "door.txt"}, {"printent 0", "world.txt"}};
    for (const auto &dump : dumps) {
        SCOPED_TRACE(dump.command);
        const std::string console = Run(dump.command);
        EXPECT_THAT(Lines(console), ElementsAreArray(ExpectedTranscript(dump.fixture)));
        EXPECT_THAT(FieldLines(console), SizeIs(123));
    }
}

// A text of the string pool is shown up to 900 characters, so that its line keeps its end
// and the next line starts on a line of its own.
TEST_F(DumpTest, ALongTextIsCutSoThatItsLineStaysWhole) {
    StartOpen();
    edict_t *item = sv().GameSpawn("info_target", {});
    ASSERT_NE(item, nullptr);
    const std::string longText(1500, 'm');
    item->v.message = Str(longText);
    item->v.owner = sv().GameSpawn("info_target", {});
    ASSERT_NE(item->v.owner, nullptr);
    item->v.owner->v.classname = Str(std::string(1500, 'c'));
    const std::string console = Run("printent " + std::to_string(Index(item)));
    EXPECT_EQ(LineStartingWith(console, "pEntity->v.message = "),
              "pEntity->v.message = " + std::to_string(item->v.message) + " (\"" + longText.substr(0, 900) + "\")");
    EXPECT_EQ(
        LineStartingWith(console, "pEntity->v.owner = "),
        "pEntity->v.owner = Entity #" + std::to_string(Index(item->v.owner)) + " (\"" + std::string(900, 'c') + "\")");
    EXPECT_THAT(FieldLines(console), SizeIs(123));

    // The longest line of dumpglobals: a destination whose name is long.
    edict_t *player = ConnectLocal();
    ASSERT_NE(player, nullptr);
    player->v.netname = Str(std::string(1500, 'n'));
    sv().Globals().mapname = Str(longText);
    sv().Globals().msg_entity = Index(player);
    char mapHead[64];
    std::snprintf(mapHead, sizeof(mapHead), "gpGlobals->mapname = 0x%x (", sv().Globals().mapname);
    const std::string globals = Run("dumpglobals");
    EXPECT_EQ(LineStartingWith(globals, "gpGlobals->mapname = "), mapHead + longText.substr(0, 900) + ")");
    EXPECT_EQ(LineStartingWith(globals, "gpGlobals->msg_entity = "),
              "gpGlobals->msg_entity = 1 (destination of message is entity #1 - \"" + std::string(900, 'n') + "\")");
    EXPECT_THAT(Lines(globals), SizeIs(32));
}

// ---- The outline ----

struct OutlineCase {
    const char *name;
    const char *classname;  // the target's class; "player" is a second client
    Vector origin;          // where the target stands; the local player is at (0 0 36) facing +x
    bool zeroSize;
    bool notarget;
    bool localClient;
    int greenBeams, redBeams;
};
void PrintTo(const OutlineCase &c, std::ostream *os) { *os << c.name; }

class OutlineTest : public DumpTest, public ::testing::WithParamInterface<OutlineCase> {};

TEST_P(OutlineTest, DrawsTheBoxAndEyeBeamOnlyForAnEntityInSightBeforeTheClosingLine) {
    const OutlineCase &c = GetParam();
    StartOpen();
    edict_t *local = c.localClient ? ConnectLocal("Dev") : nullptr;
    if (local != nullptr) {
        Place(local, Vector(0, 0, 36), Vector(-16, -16, -36), Vector(16, 16, 36));
        local->v.angles = Vector(0, 0, 0);
    }
    edict_t *target =
        std::strcmp(c.classname, "player") == 0 ? sv().Connect("Other", "10.0.0.2") : sv().GameSpawn(c.classname, {});
    ASSERT_NE(target, nullptr);
    Place(target, c.origin, Vector(-16, -16, -36), Vector(16, 16, 36));
    if (c.zeroSize) Place(target, c.origin, Vector(0, 0, 0), Vector(0, 0, 0));
    if (c.notarget) target->v.flags |= FL_NOTARGET;
    target->v.view_ofs = Vector(0, 0, 28);
    sv().Records().TakeConsole();
    sv().Records().TakeBeams();

    // Beams and console lines in the order they happened.
    std::vector<std::string> events;
    sv().Records().onBeam = [&](const sandbox::Beam &b) {
        events.push_back(b.green == 255 ? "green" : b.red == 255 ? "red" : "?");
    };
    sv().Records().onConsole = [&](const std::string &text) {
        if (text == "End of dump.\n") events.push_back("end");
    };
    const std::string console = Run("printent " + std::to_string(Index(target)));
    Deliver();  // what did not fit the command's frame follows, in order
    sv().Records().onBeam = nullptr;
    sv().Records().onConsole = nullptr;

    // The box begins before the closing line; the beams keep their order.
    std::vector<std::string> expected(c.greenBeams, "green");
    expected.insert(expected.end(), c.redBeams, "red");
    const auto end = std::find(events.begin(), events.end(), "end");
    ASSERT_NE(end, events.end());
    if (!expected.empty()) {
        EXPECT_NE(end, events.begin());
    }
    events.erase(end);
    EXPECT_THAT(events, ElementsAreArray(expected));
    EXPECT_THAT(FieldLines(console), SizeIs(123));

    std::vector<sandbox::Beam> beams = sv().Records().TakeBeams();
    ASSERT_THAT(beams, SizeIs(c.greenBeams + c.redBeams));
    const Vector centre = target->v.absmin + target->v.size * 0.5f;
    for (size_t i = 0; i < beams.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(beams[i].client, Index(local));
        EXPECT_EQ(beams[i].life, 2000);
        EXPECT_EQ(beams[i].width, 10);
        EXPECT_EQ(beams[i].brightness, 255);
    }
    if (c.greenBeams > 0) {
        EXPECT_EQ(beams[0].start, target->v.absmin);
        EXPECT_EQ(beams[0].end, Vector(target->v.absmin.x + target->v.size.x, target->v.absmin.y, target->v.absmin.z));
    }
    if (c.redBeams > 0) {
        EXPECT_EQ(beams.back().start, centre);
        EXPECT_EQ(beams.back().end, centre + target->v.view_ofs);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Targets, OutlineTest,
    ::testing::Values(OutlineCase{"PlayerInSight", "player", Vector(200, 0, 36), false, false, true, 12, 1},
                      OutlineCase{"TargetInSight", "info_target", Vector(200, 20, 36), false, false, true, 12, 0},
                      OutlineCase{"ZeroSize", "info_target", Vector(200, 0, 36), true, false, true, 0, 0},
                      OutlineCase{"BehindTheViewer", "player", Vector(-200, 0, 36), false, false, true, 0, 0},
                      OutlineCase{"OutsideTheCone", "player", Vector(100, 200, 36), false, false, true, 0, 0},
                      OutlineCase{"NoTarget", "player", Vector(200, 0, 36), false, true, true, 0, 0},
                      OutlineCase{"NoLocalClient", "info_target", Vector(200, 0, 36), false, false, false, 0, 0}),
    [](const ::testing::TestParamInfo<OutlineCase> &info) { return std::string(info.param.name); });

TEST_F(DumpTest, TheWorldGetsNoOutline) {
    StartOpen();
    edict_t *local = ConnectLocal();
    Place(local, Vector(-100, 0, 36), Vector(-16, -16, -36), Vector(16, 16, 36));
    // The world's box has a size and its centre lies ahead: only the sight test refuses it.
    Place(sv().Edict(0), Vector(0, 0, 0), Vector(-4096, -4096, -4096), Vector(4096, 4096, 4096));
    EXPECT_THAT(FieldLines(Run("printent 0")), SizeIs(123));
    EXPECT_THAT(sv().Records().TakeBeams(), IsEmpty());
}

// ---- dumpglobals ----

// The 32-bit value of a pointer, as the plugin prints it.
std::string PointerText(const void *p) {
    const uint32_t value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
    char text[64];
    std::snprintf(text, sizeof(text), "%d (0x%x)", static_cast<int>(value), value);
    return text;
}

TEST_F(DumpTest, DumpglobalsPrintsEveryGlobalAndIgnoresArguments) {
    StartOpen();
    ConnectLocal("Dev");
    globalvars_t &g = sv().Globals();
    g.time = 12.5f;
    g.frametime = 0.0125f;
    g.force_retouch = 1.0f;
    g.startspot = Str("start2");
    g.deathmatch = 1.0f;
    g.coop = 0.0f;
    g.teamplay = 2.0f;
    g.serverflags = 0.333333f;
    g.found_secrets = 3.0f;
    g.v_forward = Vector(1, 0, 0);
    g.v_up = Vector(0, 0, 1);
    g.v_right = Vector(0, -1, 0);
    g.trace_allsolid = 0.0f;
    g.trace_startsolid = 1.0f;
    g.trace_fraction = 0.4f;
    g.trace_endpos = Vector(64.5f, -8, 36);
    g.trace_plane_normal = Vector(-1, 0, 0);
    g.trace_plane_dist = -64.25f;
    g.trace_ent = nullptr;
    g.trace_inopen = 1.0f;
    g.trace_inwater = 0.0f;
    g.trace_hitgroup = 3;
    g.trace_flags = 1;
    g.msg_entity = 1;
    g.cdAudioTrack = 4;
    int saveData = 0;
    g.pSaveData = &saveData;
    g.vecLandmarkOffset = Vector(-0.5f, 0, 16);

    char mapLine[128], startLine[128];
    std::snprintf(mapLine, sizeof(mapLine), "gpGlobals->mapname = 0x%x (dumproom)", g.mapname);
    std::snprintf(startLine, sizeof(startLine), "gpGlobals->startspot = 0x%x (start2)", g.startspot);
    const std::vector<std::string> expected = {
        "Global game variables (globalvars_t):",
        "gpGlobals->time = 12.500",
        "gpGlobals->frametime = 0.012500",
        "gpGlobals->force_retouch = 1.000",
        mapLine,
        startLine,
        "gpGlobals->deathmatch = 1.000",
        "gpGlobals->coop = 0.000",
        "gpGlobals->teamplay = 2.000",
        "gpGlobals->serverflags = 0.333333",
        "gpGlobals->found_secrets = 3.000",
        "gpGlobals->v_forward = Vector (1.0, 0.0, 0.0)",
        "gpGlobals->v_up = Vector (0.0, 0.0, 1.0)",
        "gpGlobals->v_right = Vector (0.0, -1.0, 0.0)",
        "gpGlobals->trace_allsolid = 0.000",
        "gpGlobals->trace_startsolid = 1.000",
        "gpGlobals->trace_fraction = 0.400",
        "gpGlobals->trace_endpos = Vector (64.5, -8.0, 36.0)",
        "gpGlobals->trace_plane_normal = Vector (-1.0, 0.0, 0.0)",
        "gpGlobals->trace_plane_dist = -64.250",
        "gpGlobals->trace_ent = 0x0 (NULLENT)",
        "gpGlobals->trace_inopen = 1.000",
        "gpGlobals->trace_inwater = 0.000",
        "gpGlobals->trace_hitgroup = 3 (body part #3)",
        "gpGlobals->trace_flags = 1 (FTRACE_SIMPLEBOX)",
        "gpGlobals->msg_entity = 1 (destination of message is entity #1 - \"Dev\")",
        "gpGlobals->cdAudioTrack = 4",
        "gpGlobals->maxClients = 8",
        "gpGlobals->maxEntities = 512",
        "gpGlobals->pStringBase = " + PointerText(g.pStringBase),
        "gpGlobals->pSaveData = " + PointerText(&saveData),
        "gpGlobals->vecLandmarkOffset = Vector (-0.5, 0.0, 16.0)",
    };
    EXPECT_THAT(Lines(Run("dumpglobals")), ElementsAreArray(expected));
    EXPECT_THAT(Lines(Run("dumpglobals extra words 5")), ElementsAreArray(expected));
    g.pSaveData = nullptr;
}

struct GlobalsCase {
    const char *name;
    std::function<void(sandbox::Server &)> set;
    std::function<std::string(sandbox::Server &)> line;  // the one line that the setting decides
};
void PrintTo(const GlobalsCase &c, std::ostream *os) { *os << c.name; }

class GlobalsLineTest : public DumpTest, public ::testing::WithParamInterface<GlobalsCase> {};

TEST_P(GlobalsLineTest, PrintsTheLineForTheValue) {
    StartOpen();
    ConnectLocal("Dev");
    GetParam().set(sv());
    const std::string expected = GetParam().line(sv());
    const std::string console = Run("dumpglobals");
    EXPECT_EQ(LineStartingWith(console, expected.substr(0, expected.find(" = ") + 3)), expected);
    EXPECT_THAT(Lines(console), SizeIs(32));
}

std::string Hex(const void *p) {
    char text[32];
    std::snprintf(text, sizeof(text), "0x%x", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)));
    return text;
}

INSTANTIATE_TEST_SUITE_P(
    Values, GlobalsLineTest,
    ::testing::Values(
        GlobalsCase{"TraceEntNull", [](sandbox::Server &s) { s.Globals().trace_ent = nullptr; },
                    [](sandbox::Server &) { return std::string("gpGlobals->trace_ent = 0x0 (NULLENT)"); }},
        // The world has offset 0: the reference form, with its non-zero value.
        GlobalsCase{"TraceEntWorld", [](sandbox::Server &s) { s.Globals().trace_ent = s.Edict(0); },
                    [](sandbox::Server &s) { return "gpGlobals->trace_ent = " + Hex(s.Edict(0)) + " (NULLENT)"; }},
        GlobalsCase{"TraceEntPlayer", [](sandbox::Server &s) { s.Globals().trace_ent = s.Edict(1); },
                    [](sandbox::Server &) { return std::string("gpGlobals->trace_ent = Entity #1 (\"player\")"); }},
        GlobalsCase{"HitGroupNothing", [](sandbox::Server &s) { s.Globals().trace_hitgroup = 0; },
                    [](sandbox::Server &) { return std::string("gpGlobals->trace_hitgroup = 0 (nothing - 0)"); }},
        GlobalsCase{"HitGroupNegative", [](sandbox::Server &s) { s.Globals().trace_hitgroup = -1; },
                    [](sandbox::Server &) { return std::string("gpGlobals->trace_hitgroup = -1 (body part #-1)"); }},
        GlobalsCase{"TraceFlagsNone", [](sandbox::Server &s) { s.Globals().trace_flags = 0; },
                    [](sandbox::Server &) { return std::string("gpGlobals->trace_flags = 0 (none)"); }},
        GlobalsCase{"TraceFlagsTwo", [](sandbox::Server &s) { s.Globals().trace_flags = 2; },
                    [](sandbox::Server &) { return std::string("gpGlobals->trace_flags = 2 (none)"); }},
        GlobalsCase{"TraceFlagsThree", [](sandbox::Server &s) { s.Globals().trace_flags = 3; },
                    [](sandbox::Server &) { return std::string("gpGlobals->trace_flags = 3 (FTRACE_SIMPLEBOX)"); }},
        // No validity test on the destination: 0 names the world by its class.
        GlobalsCase{"MsgEntityWorld", [](sandbox::Server &s) { s.Globals().msg_entity = 0; },
                    [](sandbox::Server &) {
                        return std::string(
                            "gpGlobals->msg_entity = 0 (destination of message is entity #0 - \"worldspawn\")");
                    }},
        // An index without an entity: the value twice and an empty name.
        GlobalsCase{"MsgEntityFreeSlot", [](sandbox::Server &s) { s.Globals().msg_entity = 300; },
                    [](sandbox::Server &) {
                        return std::string(
                            "gpGlobals->msg_entity = 300 (destination of message is entity #300 - \"\")");
                    }},
        GlobalsCase{"MsgEntityOutOfRange", [](sandbox::Server &s) { s.Globals().msg_entity = -7; },
                    [](sandbox::Server &) {
                        return std::string("gpGlobals->msg_entity = -7 (destination of message is entity #-7 - \"\")");
                    }}),
    [](const ::testing::TestParamInfo<GlobalsCase> &info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tests
