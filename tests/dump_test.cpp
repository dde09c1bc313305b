// printent and dumpglobals: the argument, the refusals, whole dumps against expected
// transcripts, the outline beams and the globals' special lines; printent of named fields,
// setent and watchent, which go through the same field table.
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
// The same with a monster, which thinks every 0.1 s (spawned with the map: its model is
// precached only then).
const std::string kZombieMap =
    std::string(kOpenMap) + "{\n\"classname\" \"monster_zombie\"\n\"origin\" \"64 32 0\"\n}\n";

// The same with a brush entity, the door's brush model *1 where the door's box is: the engine
// traces a SOLID_BSP entity through its brush model, and stops at one without.
const std::string kDoorMap = std::string(kOpenMap) +
                             "{\n\"classname\" \"func_wall\"\n{\n"
                             "( 200 -32 0 ) ( 200 -31 0 ) ( 200 -32 1 ) DOOR 0 0 0 1 1\n"
                             "( 216 32 128 ) ( 216 32 129 ) ( 216 33 128 ) DOOR 0 0 0 1 1\n"
                             "( 200 -32 0 ) ( 200 -32 1 ) ( 201 -32 0 ) DOOR 0 0 0 1 1\n"
                             "( 216 32 128 ) ( 217 32 128 ) ( 216 32 129 ) DOOR 0 0 0 1 1\n"
                             "( 200 -32 0 ) ( 201 -32 0 ) ( 200 -31 0 ) DOOR 0 0 0 1 1\n"
                             "( 216 32 128 ) ( 216 33 128 ) ( 217 32 128 ) DOOR 0 0 0 1 1\n"
                             "}\n}\n";

// The line of a dump that begins with prefix, or "" when there is none.
std::string LineStartingWith(const std::string &console, const std::string &prefix) {
    // With a start position of 0, rfind can match only at the beginning of a line, so this is a
    // prefix test that doesn't search the rest. The first match wins. Callers pass the prefix up
    // to and including " = ", so that "message = " cannot be taken for a longer field name with
    // the same beginning.
    for (const std::string &line : Lines(console))
        if (line.rfind(prefix, 0) == 0) return line;
    return "";
}

// The field lines of one dump: those between the two header lines and "End of dump.".
std::vector<std::string> FieldLines(const std::string &console) {
    std::vector<std::string> lines = Lines(console);
    std::vector<std::string> fields;
    // The index stops on the header line and the next loop steps past it. When the header is
    // missing, as after a refusal, i already equals the size, the step goes beyond it and the
    // second loop ends at once, so the result is an empty list and a SizeIs(123) check fails
    // cleanly.
    size_t i = 0;
    while (i < lines.size() && lines[i] != "(variable name = value (meaning))") ++i;
    for (++i; i < lines.size() && lines[i] != "End of dump."; ++i) fields.push_back(lines[i]);
    return fields;
}

// An entity's variables cleared, as the engine keeps them for a fresh edict.
void ClearVars(edict_t *e) {
    // The cast to void * tells the compiler that overwriting a struct with class members byte by
    // byte is intended. The clearing also wipes the link from the variables to their own edict, so
    // it must be put back afterwards.
    std::memset(static_cast<void *>(&e->v), 0, sizeof(e->v));
    e->v.pContainingEntity = e;
}

// Places an entity's box around origin.
void Place(edict_t *e, Vector origin, Vector mins, Vector maxs) {
    // Writes the fields directly and does not ask the engine to link the entity. The absolute box
    // is therefore exact, without the one-unit margin the engine adds: origin (200, 0, 36) with
    // mins (-16, -16, -36) gives absmin (184, -16, 0).
    e->v.origin = origin;
    e->v.mins = mins;
    e->v.maxs = maxs;
    e->v.size = maxs - mins;
    e->v.absmin = origin + mins;
    e->v.absmax = origin + maxs;
}

// There is no SetUp here on purpose of choice: a test first calls StartOpen for the empty map, or
// Start(false) when it needs another map or the state before one. Derived fixtures that need a
// monster do this in their own SetUp.
class DumpTest : public SandboxTest {
protected:
    // The server with the open map instead of the room.
    void StartOpen() {
        // The map load writes to the console, so that text is taken away here. Otherwise the first
        // output a test examines could begin with it. The name "dumproom" matters too: dumpglobals
        // prints it as the map name.
        Start(false);
        ASSERT_TRUE(sv().LoadMapText(kOpenMap, "dumproom")) << sv().Records().TakeConsole();
        sv().Records().TakeConsole();
    }
    string_t Str(const std::string &text) { return sv().AllocString(text); }
    int Index(const edict_t *e) { return sv().IndexOf(e); }

    // A transcript with "$(text)" standing for the string offset of text.
    std::vector<std::string> ExpectedTranscript(const std::string &fixture) {
        // String offsets are known only at run time, so a transcript names the text and the offset
        // is filled in here. This needs AllocString to return the same offset for a text that was
        // already allocated when the entity's field was set; otherwise the numbers would differ
        // from the dump's.
        std::string text = ReadFile(FixturePath("dump/" + fixture));
        EXPECT_FALSE(text.empty()) << "missing fixture " << fixture;
        std::string out;
        size_t at = 0;
        // Copies the text before each "$(", then the offset, and continues after the closing
        // bracket; what follows the last one is appended at the end. The first ")" closes the
        // marker, so a marked text cannot itself contain that character.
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
    // An empty quoted argument counts as no argument. The command is found whatever its letter
    // case, yet the usage line repeats the spelling that was typed.
    EXPECT_EQ(Run("PrintEnt \"\""), "Usage: \"PrintEnt INDEX_OF_ENTITY\"\n");
    EXPECT_THAT(sv().Records().TakeBeams(), IsEmpty());
}

struct IndexCase {
    const char *argument;
    const char *firstLine;  // the header of the dump, or the refusal
};
// googletest finds this overload by the argument's type and uses it to show the parameter in its
// reports. Without it the struct would be printed as raw bytes, which include pointer values that
// differ between runs.
void PrintTo(const IndexCase &c, std::ostream *os) { *os << "printent \"" << c.argument << "\""; }

class IndexTest : public DumpTest, public ::testing::WithParamInterface<IndexCase> {};

// Client slots 1 to 8 always hold an entity; slot 9 is the first after them, and the open map
// fills none of the others.
TEST_P(IndexTest, ReadsTheIndexAsAnInteger) {
    StartOpen();
    // The quotes keep the argument in one piece, so the leading blanks of "  +3" reach the command
    // instead of being dropped when the console line is split into words.
    const std::string console = Run(std::string("printent \"") + GetParam().argument + "\"");
    EXPECT_EQ(Lines(console).at(0), GetParam().firstLine);
    // The expected first line decides which kind of output is checked: a refusal must be the sole
    // line, while an accepted index must be followed by a complete dump of 123 fields.
    if (std::strstr(GetParam().firstLine, "unregistered") != nullptr)
        EXPECT_THAT(Lines(console), SizeIs(1));
    else
        EXPECT_THAT(FieldLines(console), SizeIs(123));
}

// Reading stops at the first character that is no digit, so "3abc" is 3, and "world" has no digits
// and gives 0, the world. 512 equals the server's maxEntities, so it is the first index past the
// end, while 9 lies within the range but holds no entity.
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
    // Leading zeros make the text long without changing its value: 126 zeros and a 1 are 127
    // characters and still mean entity 1. One more zero makes 128, so the refusal can come only
    // from the length and not from the number.
    const std::string fits = std::string(126, '0') + "1";
    EXPECT_EQ(Lines(Run("printent " + fits)).at(0), "Printing out entity #1 variable information...");
    EXPECT_EQ(Run("printent 0" + fits), "printent: entity index too long (more than 127 characters)\n");
}

TEST_F(DumpTest, IndexZeroBeforeAnyMapIsUnregistered) {
    // No map is loaded at this point, so even the world, which is otherwise entity 0, does not
    // exist yet and index 0 is refused like a free slot.
    Start(false);
    EXPECT_EQ(Run("printent 0"), "printent: entity #0 is unregistered\n");
}

// ---- Whole dumps ----

TEST_F(DumpTest, APlayerADoorAndTheWorldPrintAsTheirTranscripts) {
    // The transcripts need a real brush entity, so this test loads the door map instead of calling
    // StartOpen. The eight client slots take indices 1 to 8, which puts the map's first entity at
    // 9; the later printent commands and transcripts depend on these two indices.
    Start(false);
    ASSERT_TRUE(sv().LoadMapText(kDoorMap, "dumproom")) << sv().Records().TakeConsole();
    sv().Records().TakeConsole();
    edict_t *player = ConnectLocal("Dev");
    // The lookup must come before the variables are overwritten, because the entity is spawned as
    // func_wall and is given the class name func_door further down.
    edict_t *door = sv().Engine().pfnFindEntityByString(nullptr, "classname", "func_wall");
    ASSERT_NE(door, nullptr);
    ASSERT_EQ(Index(player), 1);
    ASSERT_EQ(Index(door), 9);
    edict_t *world = sv().Edict(0);
    // Time fields are printed together with the current time, so the clock is set to a fixed value
    // after the map load and the connection. The transcripts would otherwise depend on how far the
    // server had run.
    sv().Globals().time = 12.5f;

    // Clearing first removes what the game's spawn code left behind. A field that is not assigned
    // below is then zero in the dump, and the transcript depends on these assignments alone.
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
    // Chosen so that both lengths in the dump are whole: the square root of 9 + 16 + 144 is 13 for
    // the full vector, and that of 9 + 16 is 5 for the horizontal part.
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
    // Bits 0, 1 and 11 are set, so the dump has to name several buttons, including one well apart
    // from the others, and not just the lowest bit.
    p.button = 0x803;
    p.impulse = 101;
    p.groundentity = world;
    // 0x208 is 512 + 8, that is FL_ONGROUND and FL_CLIENT together. The dump gives the number in
    // decimal, 520, followed by both names.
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

    // The classname, model and solid type are all replaced, but the model stays "*1", the brush
    // model the entity was spawned with. The engine traces a SOLID_BSP entity through that model,
    // and it would stop at one without it when a sight line meets the door.
    ClearVars(door);
    entvars_t &d = door->v;
    d.classname = Str("func_door");
    d.targetname = Str("door1");
    d.target = Str("lift1");
    d.model = Str("*1");
    d.modelindex = 1001;
    d.movedir = Vector(0, 0, 1);
    // The origin stays at zero, so mins and maxs are world coordinates. The absolute box is one
    // unit larger on each side, as the engine's own linking makes it: 200 - 1 = 199 below and 216
    // + 1 = 217 above.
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
    // Bits 0 and 5. This field is shown as 32 binary digits with the lowest bit first, so the text
    // starts with 100001 and is followed by 26 zeros.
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
        // Compares the output line by line with the transcript, headers and closing line included.
        // The separate count of 123 catches the case where a field has disappeared from both the
        // dump and its transcript.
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
    // 1500 characters are well beyond the limit of 900. The same length is used for a plain text
    // field, for the class name of a referenced entity and later for two globals, so each way of
    // printing a pooled text is made to cut.
    const std::string longText(1500, 'm');
    item->v.message = Str(longText);
    item->v.owner = sv().GameSpawn("info_target", {});
    ASSERT_NE(item->v.owner, nullptr);
    item->v.owner->v.classname = Str(std::string(1500, 'c'));
    const std::string console = Run("printent " + std::to_string(Index(item)));
    // The offset is printed in full and just the text is cut; the closing quote and bracket must
    // still be there. If the cut fell on the whole line instead, the end would be lost and the
    // next field would run on into this line.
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
    // The map name's line shows the string offset in hexadecimal and the text in brackets without
    // quotes, unlike a text field of an entity. The head is built at run time because the offset
    // is not known before.
    std::snprintf(mapHead, sizeof(mapHead), "gpGlobals->mapname = 0x%x (", sv().Globals().mapname);
    const std::string globals = Run("dumpglobals");
    EXPECT_EQ(LineStartingWith(globals, "gpGlobals->mapname = "), mapHead + longText.substr(0, 900) + ")");
    EXPECT_EQ(LineStartingWith(globals, "gpGlobals->msg_entity = "),
              "gpGlobals->msg_entity = 1 (destination of message is entity #1 - \"" + std::string(900, 'n') + "\")");
    // One header line and 31 globals. A long text that lost its line end, or broke into two lines,
    // would change this number even if the two lines above looked right.
    EXPECT_THAT(Lines(globals), SizeIs(32));
}

// ---- The outline ----

struct OutlineCase {
    // The name becomes the test's name in the report, so it has to be unique and made of letters,
    // digits or underscores.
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

// Sets up a viewer and a target, records beams and the closing console line in one list as the
// dump runs, then checks the order first and the geometry afterwards.
TEST_P(OutlineTest, DrawsTheBoxAndEyeBeamOnlyForAnEntityInSightBeforeTheClosingLine) {
    const OutlineCase &c = GetParam();
    StartOpen();
    edict_t *local = c.localClient ? ConnectLocal("Dev") : nullptr;
    // The viewer stands at (0, 0, 36) with all angles zero and so looks along +x. Each case's
    // target position is judged against that direction.
    if (local != nullptr) {
        Place(local, Vector(0, 0, 36), Vector(-16, -16, -36), Vector(16, 16, 36));
        local->v.angles = Vector(0, 0, 0);
    }
    edict_t *target =
        std::strcmp(c.classname, "player") == 0 ? sv().Connect("Other", "10.0.0.2") : sv().GameSpawn(c.classname, {});
    ASSERT_NE(target, nullptr);
    // The box of normal size is set first and replaced by an empty one at the same spot when the
    // case asks for it, so that the size is the sole difference from a visible target.
    Place(target, c.origin, Vector(-16, -16, -36), Vector(16, 16, 36));
    if (c.zeroSize) Place(target, c.origin, Vector(0, 0, 0), Vector(0, 0, 0));
    if (c.notarget) target->v.flags |= FL_NOTARGET;
    // Each target gets an eye offset, also the info_target. That one still expects no red beam,
    // which shows that the eye beam depends on the kind of entity and not on view_ofs being
    // non-zero.
    target->v.view_ofs = Vector(0, 0, 28);
    // Connecting and spawning may already have produced text or beams. Both records are emptied
    // before the callbacks are set, so the events and the beams checked later come from the dump
    // alone.
    sv().Records().TakeConsole();
    sv().Records().TakeBeams();

    // Beams and console lines in the order they happened.
    std::vector<std::string> events;
    // The callbacks hold a reference to the local list of events. They are cleared again after
    // Deliver, because the server outlives this function body and output during the teardown would
    // otherwise write to a list that is gone.
    sv().Records().onBeam = [&](const sandbox::Beam &b) {
        events.push_back(b.green == 255 ? "green" : b.red == 255 ? "red" : "?");
    };
    sv().Records().onConsole = [&](const std::string &text) {
        if (text == "End of dump.\n") events.push_back("end");
    };
    const std::string console = Run("printent " + std::to_string(Index(target)));
    // The box the dump drew: a player target's own commands move it in the frames that follow.
    const Vector absmin = target->v.absmin, size = target->v.size, view_ofs = target->v.view_ofs;
    // Up to this call a part of the beams may still be waiting. Clearing the callbacks or counting
    // the beams before it would miss the rest of the outline.
    Deliver();  // what did not fit the command's frame follows, in order
    sv().Records().onBeam = nullptr;
    sv().Records().onConsole = nullptr;

    // The box begins before the closing line; the beams keep their order.
    std::vector<std::string> expected(c.greenBeams, "green");
    expected.insert(expected.end(), c.redBeams, "red");
    const auto end = std::find(events.begin(), events.end(), "end");
    ASSERT_NE(end, events.end());
    // Some of the beams may arrive after the closing line, so just the start is checked: with
    // beams expected, "end" must not be the first event. It is then removed so that the remaining
    // list can be compared as pure beam order, twelve green edges and then the red one.
    if (!expected.empty()) {
        EXPECT_NE(end, events.begin());
    }
    events.erase(end);
    EXPECT_THAT(events, ElementsAreArray(expected));
    EXPECT_THAT(FieldLines(console), SizeIs(123));

    std::vector<sandbox::Beam> beams = sv().Records().TakeBeams();
    // This stops the test on a wrong count, and the checks below rely on it: they index the first
    // and last beam, and without a local client the list is empty, so Index is not called with a
    // null pointer.
    ASSERT_THAT(beams, SizeIs(c.greenBeams + c.redBeams));
    // For a target placed at (200, 0, 36) the corner is (184, -16, 0) and the size (32, 32, 72),
    // so the centre is (200, 0, 36). The red beam then runs from there up by the eye offset of 28
    // to (200, 0, 64).
    const Vector centre = absmin + size * 0.5f;
    for (size_t i = 0; i < beams.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(beams[i].client, Index(local));
        EXPECT_EQ(beams[i].life, 2000);
        EXPECT_EQ(beams[i].width, 10);
        EXPECT_EQ(beams[i].brightness, 255);
    }
    if (c.greenBeams > 0) {
        // The first edge starts at the lowest corner and runs along x: with the box as placed,
        // from (184, -16, 0) to (216, -16, 0).
        EXPECT_EQ(beams[0].start, absmin);
        EXPECT_EQ(beams[0].end, Vector(absmin.x + size.x, absmin.y, absmin.z));
    }
    if (c.redBeams > 0) {
        EXPECT_EQ(beams.back().start, centre);
        EXPECT_EQ(beams.back().end, centre + view_ofs);
    }
}

// Each refused case differs from a visible one in a single respect. The target at (100, 200) is
// about 63 degrees away from the view direction and so outside the cone, and the one at x = -200
// is directly behind. Twelve green beams are the edges of a box; a player adds the eye beam.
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
    // Keeps the low 32 bits of the address and prints them twice, signed and in hexadecimal. An
    // address in the upper half comes out negative: 0xfffffff0 reads "-16 (0xfffffff0)".
    const uint32_t value = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
    char text[64];
    std::snprintf(text, sizeof(text), "%d (0x%x)", static_cast<int>(value), value);
    return text;
}

// Gives nearly each global a value of its own, so that a line printed from the wrong member shows
// up as a difference, and compares the complete output twice, without and with arguments.
TEST_F(DumpTest, DumpglobalsPrintsEveryGlobalAndIgnoresArguments) {
    StartOpen();
    ConnectLocal("Dev");
    globalvars_t &g = sv().Globals();
    g.time = 12.5f;
    // This value and the 0.333333 of serverflags need more than three decimals and are expected
    // with six, as 0.012500 and 0.333333. The others fit: 12.5 prints as 12.500 and 0.4 as 0.400.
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
    // Entity 1 is the local player connected above, so the line must resolve the index to the
    // player's name "Dev" and not to its class name.
    g.msg_entity = 1;
    g.cdAudioTrack = 4;
    int saveData = 0;
    // A local variable serves as save data because its address is all that the expected line uses.
    // The pointer must be reset before the function returns, which the last line of the test does.
    g.pSaveData = &saveData;
    g.vecLandmarkOffset = Vector(-0.5f, 0, 16);

    char mapLine[128], startLine[128];
    // These two lines contain string offsets handed out at run time, so they are formatted from
    // the globals themselves before the list of expected lines is put together.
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
    // saveData ends with this function. Without the reset, the server's globals would still point
    // to it during the teardown.
    g.pSaveData = nullptr;
}

struct GlobalsCase {
    // The setting and the expected line are functions and not values because the parameters are
    // created before a server exists. Edict addresses can be asked for only once the test has
    // loaded its map.
    const char *name;
    std::function<void(sandbox::Server &)> set;
    std::function<std::string(sandbox::Server &)> line;  // the one line that the setting decides
};
void PrintTo(const GlobalsCase &c, std::ostream *os) { *os << c.name; }

class GlobalsLineTest : public DumpTest, public ::testing::WithParamInterface<GlobalsCase> {};

TEST_P(GlobalsLineTest, PrintsTheLineForTheValue) {
    StartOpen();
    ConnectLocal("Dev");
    // The map and the player must be there first, since some settings point at edicts 0 and 1. The
    // expected line is built from the same server before the command runs.
    GetParam().set(sv());
    const std::string expected = GetParam().line(sv());
    const std::string console = Run("dumpglobals");
    // The expected line up to and including " = " serves as the key: for trace_ent this is
    // "gpGlobals->trace_ent = ". A wrong value is then reported next to the right one instead of
    // as a missing line.
    EXPECT_EQ(LineStartingWith(console, expected.substr(0, expected.find(" = ") + 3)), expected);
    EXPECT_THAT(Lines(console), SizeIs(32));
}

std::string Hex(const void *p) {
    char text[32];
    std::snprintf(text, sizeof(text), "0x%x", static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)));
    return text;
}

// The trace flags are tested by bit 0 and not for equality: 3 still names FTRACE_SIMPLEBOX, while
// 2 gives "none". Hit group 0 has a text of its own, but -1 is formatted like an ordinary body
// part.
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
                        // A negative index is printed as it is, without clamping, and takes the
                        // same form as a free slot, with an empty name.
                        return std::string("gpGlobals->msg_entity = -7 (destination of message is entity #-7 - \"\")");
                    }}),
    [](const ::testing::TestParamInfo<GlobalsCase> &info) { return std::string(info.param.name); });

// ---- printent of named fields ----

TEST_F(DumpTest, NamedFieldsPrintOnlyTheirDumpLinesInTheOrderGiven) {
    StartOpen();
    ASSERT_TRUE(sv().LoadMapText(kZombieMap, "dumproom"));
    edict_t *e = sv().Engine().pfnFindEntityByString(nullptr, "classname", "monster_zombie");
    ASSERT_NE(e, nullptr);
    const std::string index = std::to_string(Index(e));
    // The complete dump is the reference: the expected lines are picked from it, so this test
    // states no values itself and fails only when the two forms of the command disagree.
    const std::vector<std::string> whole = FieldLines(Run("printent " + index));
    std::vector<std::string> expected;
    // The outer loop runs over the requested names, so the result follows the request and not the
    // dump's own order. "origin" occurs twice and must be printed twice, which makes five lines.
    for (const char *field : {"origin", "health", "flags", "origin", "euser4"})
        for (const std::string &l : whole)
            if (l.rfind(std::string("pEntity->v.") + field + " = ", 0) == 0) expected.push_back(l);
    EXPECT_THAT(Lines(Run("printent " + index + " origin health flags origin euser4")), ElementsAreArray(expected));
    EXPECT_THAT(sv().Records().TakeBeams(), IsEmpty());  // only the whole dump outlines the entity
}

struct UnknownFieldCase {
    const char *words;
    std::vector<std::string> lines;
};
void PrintTo(const UnknownFieldCase &c, std::ostream *os) { *os << c.words; }

class UnknownFieldTest : public DumpTest, public ::testing::WithParamInterface<UnknownFieldCase> {};

// A word that names no field is refused with the fields close to it (two letters apart, or
// holding it or held in it, letter case aside), and nothing of the entity is printed.
TEST_P(UnknownFieldTest, IsRefusedWithTheCloseFields) {
    StartOpen();
    EXPECT_THAT(Lines(Run(std::string("printent 1 ") + GetParam().words)), ElementsAreArray(GetParam().lines));
}

// "Origin" is refused although a field differs only in case: case is ignored when suggesting, not
// when finding. The valid "health" after it prints nothing either. "user" occurs in vuser and
// euser names too, but the list ends after eight. Two unknown words give two lines, and
// "velocity_x" is matched because it contains "velocity".
INSTANTIATE_TEST_SUITE_P(
    Words, UnknownFieldTest,
    ::testing::Values(UnknownFieldCase{"orign", {"printent: no field \"orign\" (close: origin)"}},
                      UnknownFieldCase{"Origin health", {"printent: no field \"Origin\" (close: origin, oldorigin)"}},
                      UnknownFieldCase{
                          "user",
                          {"printent: no field \"user\" (close: iuser1, iuser2, iuser3, iuser4, fuser1, fuser2, "
                           "fuser3, fuser4)"}},
                      UnknownFieldCase{"helth zzzzzz",
                                       {"printent: no field \"helth\" (close: health)",
                                        "printent: no field \"zzzzzz\" (none is close; printent N lists them all)"}},
                      UnknownFieldCase{"velocity_x", {"printent: no field \"velocity_x\" (close: velocity)"}}));

// ---- setent ----

class SetentTest : public DumpTest {
protected:
    // The second load replaces the open map, so the monster can be looked up only after it. Its
    // index is kept as text because the tests use it to build console lines.
    void SetUp() override {
        StartOpen();
        ASSERT_TRUE(sv().LoadMapText(kZombieMap, "dumproom"));
        e = sv().Engine().pfnFindEntityByString(nullptr, "classname", "monster_zombie");
        ASSERT_NE(e, nullptr);
        index = std::to_string(Index(e));
        sv().Records().TakeConsole();
    }
    // The field's line as printent shows it now.
    std::string FieldLine(const std::string &field) { return Lines(Run("printent " + index + " " + field)).at(0); }
    edict_t *e = nullptr;
    std::string index;
};

// The parameter holds what is typed after the field name and what the field must look like
// afterwards. "$" stands in for the monster's index, which is known only when the map is loaded.
struct SetCase {
    const char *name;
    const char *field;
    std::string value;  // the words after the field
    std::string after;  // the field's dump line after the change, "$" for the target entity's index
};
void PrintTo(const SetCase &c, std::ostream *os) { *os << c.name; }

class SetentKindTest : public SetentTest, public ::testing::WithParamInterface<SetCase> {};

// Every kind of field that can be written: set, then read back through the dump. setent prints
// the field's line before and after; the after line is printent's.
TEST_P(SetentKindTest, SetsTheFieldAndPrintsItsLineBeforeAndAfter) {
    const SetCase &c = GetParam();
    // The line is read before the change so that it can be compared with the first line setent
    // prints. Asking later would give the new value.
    const std::string before = FieldLine(c.field);
    std::string value = c.value, after = c.after;
    // The index is made of digits, so a replacement never adds a new "$" and the loops end once
    // the last one is gone.
    for (size_t at; (at = value.find('$')) != std::string::npos;) value.replace(at, 1, index);
    for (size_t at; (at = after.find('$')) != std::string::npos;) after.replace(at, 1, index);
    const std::vector<std::string> lines = Lines(Run("setent " + index + " " + c.field + " " + value));
    ASSERT_EQ(lines.size(), 2u) << Run("printent " + index + " " + c.field);
    EXPECT_EQ(lines[0], before);
    EXPECT_EQ(lines[1], after);
    // Asks again with a separate command. The line setent printed could be right without the value
    // having been stored in the entity.
    EXPECT_EQ(FieldLine(c.field), after);
}

// The results show how input is stored: 4294967295 is accepted as 32 bits and reads back as -1,
// 0x208 becomes 520, 0xabcd becomes 43981 and 0x80 becomes 128. Spawnflags 5 sets bits 0 and 2,
// which print lowest first as 101 and 29 zeros. Vectors and byte fields accept one quoted word or
// separate words.
INSTANTIATE_TEST_SUITE_P(
    Kinds, SetentKindTest,
    ::testing::Values(
        SetCase{"Int", "modelindex", "7", "pEntity->v.modelindex = 7"},
        SetCase{"NegativeInt", "impulse", "-12", "pEntity->v.impulse = -12"},
        SetCase{"IntTime", "flSwimTime", "+40", "pEntity->v.flSwimTime = 40 (current time is 1.000)"},
        SetCase{"Float", "health", "42.5", "pEntity->v.health = 42.500"},
        SetCase{"FloatExponent", "fuser1", "-1.5e3", "pEntity->v.fuser1 = -1500.000"},
        SetCase{"FloatTime", "nextthink", "3.25", "pEntity->v.nextthink = 3.250 (current time is 1.000)"},
        SetCase{"FloatNote", "gravity", ".5", "pEntity->v.gravity = 0.500 (fraction /1 of normal)"},
        SetCase{"Damage", "takedamage", "1", "pEntity->v.takedamage = 1.000 (DAMAGE_YES)"},
        SetCase{"Named", "movetype", "5", "pEntity->v.movetype = 5 (MOVETYPE_FLY)"},
        SetCase{"FlagsInHexadecimal", "flags", "0x208", "pEntity->v.flags = 520 (FL_CLIENT | FL_ONGROUND)"},
        SetCase{"FlagsBit31", "effects", "4294967295",
                "pEntity->v.effects = -1 (EF_BRIGHTFIELD | EF_MUZZLEFLASH | EF_BRIGHTLIGHT | EF_DIMLIGHT | "
                "EF_INVLIGHT | EF_NOINTERP | EF_LIGHT | EF_NODRAW)"},
        SetCase{"BitDigits", "spawnflags", "5", "pEntity->v.spawnflags = 5 (10100000000000000000000000000000)"},
        SetCase{"Hex", "colormap", "0xabcd", "pEntity->v.colormap = 43981 (0xABCD)"},
        SetCase{"ModelNumber", "skin", "3", "pEntity->v.skin = 3 (\"\")"},
        SetCase{"VectorAsOneWord", "angles", "\"1 -2.5 3\"", "pEntity->v.angles = Vector (1.0, -2.5, 3.0)"},
        SetCase{"VectorAsThreeWords", "view_ofs", "0 0 28", "pEntity->v.view_ofs = Vector (0.0, 0.0, 28.0)"},
        SetCase{"VectorWithLengths", "velocity", "3 4 12",
                "pEntity->v.velocity = Vector (3.0, 4.0, 12.0) - Length 13.000 - Length2D 5.000"},
        SetCase{"Colour", "rendercolor", "255 128 0", "pEntity->v.rendercolor = Vector (255.0, 128.0, 0.0) (RGB)"},
        SetCase{"FourBytes", "controller", "1 2 3 255", "pEntity->v.controller = {1, 2, 3, 255}"},
        SetCase{"TwoBytesAsOneWord", "blending", "\"7 0x80\"", "pEntity->v.blending = {7, 128}"},
        SetCase{"Reference", "enemy", "$", "pEntity->v.enemy = Entity #$ (\"monster_zombie\")"},
        SetCase{"ReferenceToNone", "owner", "0", "pEntity->v.owner = NULL"}));

// A text is allocated through the engine: the field holds an offset of its pool, which any
// reader of the entity finds the text at; the empty text is offset 0.
TEST_F(SetentTest, ATextIsAllocatedThroughTheEngine) {
    // The quotes make "door two" a single value; without them setent would see two words and
    // refuse. The field starts at offset 0, which prints as the empty text.
    const std::vector<std::string> lines = Lines(Run("setent " + index + " targetname \"door two\""));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "pEntity->v.targetname = 0 (\"\")");
    // Offset 0 means the empty text, so a stored name must have another one. The test stops here
    // otherwise, since the checks below would be comparing the wrong text.
    ASSERT_NE(e->v.targetname, 0);
    EXPECT_STREQ(sv().String(e->v.targetname), "door two");
    EXPECT_EQ(lines[1], "pEntity->v.targetname = " + std::to_string(e->v.targetname) + " (\"door two\")");
    // The engine's search compares texts, not offsets, so finding the monster proves that the new
    // name can be seen from outside the plugin.
    EXPECT_EQ(sv().Engine().pfnFindEntityByString(nullptr, "targetname", "door two"), e);
    Run("setent " + index + " viewmodel models/v_crowbar.mdl");
    EXPECT_STREQ(sv().String(e->v.viewmodel), "models/v_crowbar.mdl");
    Run("setent " + index + " targetname \"\"");
    EXPECT_EQ(e->v.targetname, 0);
}

// A new origin goes through the engine, which links the entity where it now is: a trace then
// meets it there and no longer where it stood. New sizes go through SetSize.
TEST_F(SetentTest, AnOriginOrSizeChangeLinksTheEntityAgain) {
    // The zero asks the trace to include monsters, and the null pointer means that no entity is
    // skipped. The result is true only when the first thing met is this monster.
    auto hits = [&](Vector from, Vector to) {
        TraceResult tr{};
        sv().Engine().pfnTraceLine(from.Base(), to.Base(), 0, nullptr, &tr);
        return tr.pHit == e;
    };
    // Confirms the starting state: the monster stands at (64, 32, 0), its box is 72 units high,
    // and a line along y at height 36 passes through it. Without this, the later miss at the same
    // place would prove nothing.
    ASSERT_TRUE(hits(Vector(64, -200, 36), Vector(64, 200, 36)));
    Run("setent " + index + " origin 400 32 0");
    EXPECT_EQ(e->v.origin, Vector(400, 32, 0));
    // The engine's linking takes the origin plus mins and one more unit: 400 - 16 - 1 = 383, 32 -
    // 16 - 1 = 15 and 0 - 1 = -1. A plain write to the origin would leave the old box here.
    EXPECT_EQ(e->v.absmin, Vector(400 - 17, 32 - 17, -1));
    EXPECT_TRUE(hits(Vector(400, -200, 36), Vector(400, 200, 36)));
    EXPECT_FALSE(hits(Vector(64, -200, 36), Vector(64, 200, 36)));

    // Height 100 is above the top of the box at 72, so the line misses. After maxs is raised to
    // 120 the same line must hit, which shows that a new size is linked as well.
    EXPECT_FALSE(hits(Vector(400, -200, 100), Vector(400, 200, 100)));
    Run("setent " + index + " maxs 16 16 120");
    EXPECT_EQ(e->v.size, Vector(32, 32, 120));
    EXPECT_EQ(e->v.absmax, Vector(400 + 17, 32 + 17, 121));
    EXPECT_TRUE(hits(Vector(400, -200, 100), Vector(400, 200, 100)));
    EXPECT_THAT(
        Lines(Run("setent " + index + " size 8 8 8")),
        ElementsAreArray({"pEntity->v.size = Vector (32.0, 32.0, 120.0)", "pEntity->v.size = Vector (8.0, 8.0, 8.0)"}));
    // A new size keeps mins and moves maxs: -16 + 8 = -8 for x and y, and 0 + 8 = 8 for z. The box
    // is then no longer centred on the origin.
    EXPECT_EQ(e->v.maxs, Vector(-8, -8, 8));
    Run("setent " + index + " mins -20 -20 -4");
    EXPECT_EQ(e->v.absmin, Vector(400 - 21, 32 - 21, -5));
}

struct RefusalCase {
    const char *name;
    std::string words;  // after "setent N"; "$" is N
    std::string line;
};
void PrintTo(const RefusalCase &c, std::ostream *os) { *os << c.name; }

class SetentRefusalTest : public SetentTest, public ::testing::WithParamInterface<RefusalCase> {};

// A refused change prints one line and leaves the entity as it was.
TEST_P(SetentRefusalTest, RefusesWithOneLineAndChangesNothing) {
    const RefusalCase &c = GetParam();
    std::string words = c.words;
    for (size_t at; (at = words.find('$')) != std::string::npos;) words.replace(at, 1, index);
    // A copy of the complete variables, compared byte by byte after the command. This also catches
    // a side effect on another field, such as a size that was recomputed before its mins were
    // refused.
    const entvars_t before = e->v;
    EXPECT_EQ(Run("setent " + index + " " + words), c.line + "\n");
    EXPECT_EQ(std::memcmp(&before, &e->v, sizeof(entvars_t)), 0);
    EXPECT_THAT(TakeFaults(), IsEmpty());
}

// The limits are met from just outside: 1e39 exceeds the largest float, 4294967296 is one more
// than 32 bits hold, and 256 one more than a byte. For the negative size, maxs becomes mins plus
// size, and -16 - 1 = -17 lies below the minimum of -16. A reference index is repeated as typed,
// not clamped as printent does.
INSTANTIATE_TEST_SUITE_P(
    Refusals, SetentRefusalTest,
    ::testing::Values(
        RefusalCase{"NoValue", "health", "Usage: \"setent N FIELD VALUE\""},
        RefusalCase{"UnknownField", "helth 5", "setent: no field \"helth\" (close: health)"},
        RefusalCase{"Absmin", "absmin 0 0 0",
                    "setent: absmin cannot be set: the engine computes it when it links the entity: set origin, mins, "
                    "maxs or size"},
        RefusalCase{"Absmax", "absmax 0 0 0",
                    "setent: absmax cannot be set: the engine computes it when it links the entity: set origin, mins, "
                    "maxs or size"},
        RefusalCase{"ContainingEntity", "pContainingEntity 1",
                    "setent: pContainingEntity cannot be set: it is the entity's link to its own edict, which the "
                    "engine keeps"},
        RefusalCase{"NoNumber", "health abc", "setent: health takes a decimal number"},
        RefusalCase{"TrailingText", "health 5abc", "setent: health takes a decimal number"},
        RefusalCase{"TwoNumbers", "health 5 6", "setent: health takes a decimal number"},
        RefusalCase{"BeyondAFloat", "health 1e39", "setent: health takes a decimal number"},
        RefusalCase{"Infinity", "health inf", "setent: health takes a decimal number"},
        RefusalCase{"NotANumber", "health nan", "setent: health takes a decimal number"},
        RefusalCase{"HexadecimalFloat", "health 0x10", "setent: health takes a decimal number"},
        RefusalCase{"FractionForAnInt", "modelindex 1.5",
                    "setent: modelindex takes a whole number (decimal, or 0x hexadecimal), of 32 bits"},
        RefusalCase{"BeyondThirtyTwoBits", "flags 4294967296",
                    "setent: flags takes a whole number (decimal, or 0x hexadecimal), of 32 bits"},
        RefusalCase{"TwoOfThree", "origin 1 2", "setent: origin takes three decimal numbers, \"X Y Z\" or X Y Z"},
        RefusalCase{"FourOfThree", "angles \"1 2 3\" 4",
                    "setent: angles takes three decimal numbers, \"X Y Z\" or X Y Z"},
        RefusalCase{"ByteOver255", "controller 1 2 3 256", "setent: controller takes four numbers 0 to 255"},
        RefusalCase{"NegativeByte", "blending -1 0", "setent: blending takes two numbers 0 to 255"},
        RefusalCase{"FreeSlot", "enemy 300", "setent: entity #300 is unregistered"},
        RefusalCase{"IndexBeyondAnInt", "enemy 4294967295", "setent: entity #4294967295 is unregistered"},
        RefusalCase{"TwoWordsOfText", "targetname door two",
                    "setent: targetname takes one text (quote a text with blanks)"},
        // The engine stops the server on a box whose minimum lies above its maximum.
        RefusalCase{"MinsAboveMaxs", "mins 0 0 100",
                    "setent: mins (0.0, 0.0, 100.0) would lie above maxs (16.0, 16.0, 72.0), which the engine "
                    "refuses"},
        // Nor does it survive an entity it cannot hold or trace.
        RefusalCase{"SolidOfNoType", "solid 99", "setent: solid 99 names no solid type (0 to 4), which the engine stops on"},
        RefusalCase{"NegativeModelindex", "modelindex -5",
                    "setent: modelindex -5 names no model, which the engine stops on"},
        RefusalCase{"BrushSolidThatDoesNotPush", "solid 4",
                    "setent: a SOLID_BSP entity must move as MOVETYPE_PUSH or MOVETYPE_PUSHSTEP, which the engine "
                    "stops on when a trace meets it"},
        RefusalCase{"NegativeSize", "size 10 -1 10",
                    "setent: mins (-16.0, -16.0, 0.0) would lie above maxs (-6.0, -17.0, 10.0), which the engine "
                    "refuses"}),
    [](const ::testing::TestParamInfo<RefusalCase> &info) { return std::string(info.param.name); });

// A pusher made SOLID_BSP needs a brush model; a door, which has one, may be.
TEST_F(SetentTest, ABrushSolidNeedsABrushModel) {
    // Movetype 7 is MOVETYPE_PUSH. It has to be set first: otherwise the refusal about the way of
    // moving would come before the one about the brush model that is tested here.
    Run("setent " + index + " movetype 7");
    EXPECT_EQ(Run("setent " + index + " solid 4"),
              "setent: a SOLID_BSP entity needs a brush model (\"*N\"), which the engine stops on when a trace meets "
              "it\n");
    EXPECT_EQ(e->v.solid, SOLID_SLIDEBOX);
    // Naming a brush model removes the last obstacle, and the same command that was refused above
    // is now accepted. The output holds the line before and after, so the test looks for the new
    // one within it.
    Run("setent " + index + " model *1");
    EXPECT_THAT(Run("setent " + index + " solid 4"), ::testing::HasSubstr("pEntity->v.solid = 4 (SOLID_BSP)"));
    EXPECT_EQ(e->v.solid, SOLID_BSP);
}

TEST_F(DumpTest, SetentNamesItsEntityAsPrintentDoes) {
    StartOpen();
    EXPECT_EQ(Run("setent"), "Usage: \"setent N FIELD VALUE\"\n");
    EXPECT_EQ(Run("setent 300 health 5"), "setent: entity #300 is unregistered\n");
    // The zero in the first literal and the 127 added make 128 characters, one above the limit.
    // The value would be 0, a valid entity, so only the length can be the cause.
    EXPECT_EQ(Run("setent 0" + std::string(127, '0') + " health 5"),
              "setent: entity index too long (more than 127 characters)\n");
    // 0 is the world, as for printent.
    EXPECT_THAT(Lines(Run("setent 0 health 5")),
                ElementsAreArray({"pEntity->v.health = 0.000", "pEntity->v.health = 5.000"}));
}

// ---- watchent ----

// Without a local client the watch's lines go to the server console, as the traces' do.
class WatchentTest : public DumpTest {
protected:
    // No player is connected on purpose, so that the reports can be read from the server console.
    // The console is emptied so that the text of the map load is not taken for a report.
    void SetUp() override {
        StartOpen();
        ASSERT_TRUE(sv().LoadMapText(kZombieMap, "dumproom"));
        zombie = sv().Engine().pfnFindEntityByString(nullptr, "classname", "monster_zombie");
        ASSERT_NE(zombie, nullptr);
        index = std::to_string(Index(zombie));
        sv().Records().TakeConsole();
    }
    // Returns what was printed since the console was last emptied, not just during these frames. A
    // test that runs setent in between therefore has to take its output away first.
    std::string Frames(int count) {
        sv().RunFrames(count);
        return sv().Records().TakeConsole();
    }
    edict_t *zombie = nullptr;
    std::string index;
};

// The monster thinks every 0.1 s and sets its next think: each frame the watch sees the think
// of the frame before, with the time of the frame it sees it in.
TEST_F(WatchentTest, ALineForEachWatchedFieldThatChangedAtEachFrame) {
    EXPECT_EQ(Run("watchent " + index + " nextthink health"),
              "Watching 2 fields of entity #" + index +
                  " (\"monster_zombie\") at each frame; \"watchent off\" ends the "
                  "watch\n");
    EXPECT_EQ(Frames(1), "");  // the think of this frame runs after the watch looked
    const std::string head = "Entity " + index + " ";
    // The clock advances by 0.1 a frame. In the frame at 1.1 the monster thinks and sets 1.2, but
    // the watch has already looked; it reports 1.100 -> 1.200 in the frame at 1.2, and the next
    // change one frame later in the same way.
    EXPECT_EQ(Frames(2),
              head + "nextthink: 1.100 -> 1.200 (time 1.200)\n" + head + "nextthink: 1.200 -> 1.300 (time 1.300)\n");
    Run("setent " + index + " health 12");
    sv().Records().TakeConsole();
    // A change made by a command between two frames is reported together with the monster's own,
    // under the time of the frame that noticed it. The old value is the one the watch last saw.
    EXPECT_EQ(Frames(1),
              head + "nextthink: 1.300 -> 1.400 (time 1.400)\n" + head + "health: 50.000 -> 12.000 (time 1.400)\n");
    // A field not watched is not reported.
    Run("setent " + index + " armorvalue 3");
    sv().Records().TakeConsole();
    EXPECT_EQ(Frames(1), head + "nextthink: 1.400 -> 1.500 (time 1.500)\n");
    EXPECT_EQ(Run("watchent off"), "watchent: the watch of entity #" + index + " ends\n");
    EXPECT_EQ(Frames(3), "");
    EXPECT_EQ(Run("watchent off"), "watchent: no entity is watched\n");
}

// Without field names every field is watched; values show as the dump shows them.
TEST_F(WatchentTest, WithoutFieldsEveryFieldIsWatched) {
    // A monster that thinks would change its fields in each frame and add lines of its own. With
    // no next think, the changes made by the commands below are the only ones expected.
    zombie->v.nextthink = 0;  // no more thinks
    EXPECT_EQ(Run("watchent " + index), "Watching 123 fields of entity #" + index +
                                            " (\"monster_zombie\") at each frame; \"watchent off\" ends "
                                            "the watch\n");
    EXPECT_EQ(Frames(2), "");
    Run("setent " + index + " targetname gate; setent " + index + " origin 1 2 3; setent " + index + " enemy 1");
    sv().Records().TakeConsole();
    const std::string head = "Entity " + index + " ";
    // The lines come in the order of the field table, not of the commands, which set targetname
    // first. The origin change also moves the box: 1 - 16 - 1 = -16 for absmin x and 3 + 72 + 1 =
    // 76 for absmax z. Size is unchanged and stays out. Entity 1 is an empty client slot, hence
    // the blank class name.
    EXPECT_EQ(Frames(1), head + "origin: Vector (64.0, 32.0, 0.0) -> Vector (1.0, 2.0, 3.0) (time 1.300)\n" + head +
                             "absmin: Vector (47.0, 15.0, -1.0) -> Vector (-16.0, -15.0, 2.0) (time 1.300)\n" + head +
                             "absmax: Vector (81.0, 49.0, 73.0) -> Vector (18.0, 19.0, 76.0) (time 1.300)\n" + head +
                             "enemy: NULL -> Entity #1 (\"\") (time 1.300)\n" + head + "targetname: 0 (\"\") -> " +
                             std::to_string(zombie->v.targetname) + " (\"gate\") (time 1.300)\n");
}

TEST_F(WatchentTest, OneWatchAtATime) {
    edict_t *other = sv().GameSpawn("info_target", {});
    const std::string otherIndex = std::to_string(Index(other));
    Run("watchent " + index + " health");
    // Starting a second watch ends the first with its usual line before the new one is announced.
    // The announcement says "1 field" in the singular.
    EXPECT_EQ(Run("watchent " + otherIndex + " health"),
              "watchent: the watch of entity #" + index + " ends\nWatching 1 field of entity #" + otherIndex +
                  " (\"info_target\") at each frame; \"watchent off\" ends the watch\n");
    // Both entities are changed, so a watch of the first one that was still running would show up
    // here as a second line.
    zombie->v.health = 1;
    other->v.health = 2;
    EXPECT_EQ(Frames(1), "Entity " + otherIndex + " health: 0.000 -> 2.000 (time 1.100)\n");
}

// The watch ends by itself, with a line, when its entity is freed (the slot empty, or taken by
// another entity) or the map changes; a client slot, which is never freed, ends at the map.
TEST_F(WatchentTest, EndsByItselfWithTheEntityOrTheMap) {
    Run("watchent " + index);
    sv().Engine().pfnRemoveEntity(zombie);
    // Two frames are run and one line is expected: the watch must end at the first and stay silent
    // at the second.
    EXPECT_EQ(Frames(2), "watchent: the entity was freed; the watch of entity #" + index + " ends\n");

    edict_t *first = sv().GameSpawn("info_target", {});
    const std::string slot = std::to_string(Index(first));
    Run("watchent " + slot);
    sv().Engine().pfnRemoveEntity(first);
    // The check that the slot is reused is needed for the case to mean anything. The index is now
    // valid again, so the watch cannot rely on it alone to notice that its entity is gone.
    ASSERT_EQ(sv().GameSpawn("info_null", {}), first);  // the same slot, another entity
    EXPECT_EQ(Frames(1), "watchent: the entity was freed; the watch of entity #" + slot + " ends\n");

    Run("watchent 1 health");
    // Slot 1 holds an entity on the new map as well, so nothing looks freed here and the reason
    // given must be the change of map.
    ASSERT_TRUE(sv().LoadMapText(kZombieMap, "dumproom"));
    sv().Records().TakeConsole();
    EXPECT_EQ(Frames(2), "watchent: the map changed; the watch of entity #1 ends\n");
    EXPECT_EQ(Run("watchent off"), "watchent: no entity is watched\n");
}

TEST_F(WatchentTest, RefusesWhatItCannotWatch) {
    EXPECT_EQ(Run("watchent"), "Usage: \"watchent N [FIELD...]\" or \"watchent off\"\n");
    EXPECT_EQ(Run("watchent 300"), "watchent: entity #300 is unregistered\n");
    // One unknown name refuses the complete command although "health" is valid. The "off" that
    // follows then finds no watch, which shows that none was started for the valid field.
    EXPECT_EQ(Run("watchent " + index + " health helth"), "watchent: no field \"helth\" (close: health)\n");
    EXPECT_EQ(Run("watchent off"), "watchent: no entity is watched\n");
    EXPECT_EQ(Frames(2), "");
}

// With the local player the lines go to its chat area, through the outbox.
TEST_F(WatchentTest, WithTheLocalPlayerTheLinesGoToItsChat) {
    ConnectLocal();
    // Connecting may put lines of its own into the chat. They are dropped so that the count below
    // covers the watch alone.
    sv().Records().TakeChat();
    Run("watchent " + index + " nextthink");
    // The frames are run directly and not through Frames, which would empty the console and make
    // the last check pass whatever was printed there. The first frame reports nothing, so two
    // frames give one line.
    sv().RunFrames(2);
    std::vector<sandbox::ChatLine> chat = sv().Records().TakeChat();
    ASSERT_EQ(chat.size(), 1u);
    EXPECT_EQ(chat[0].text, "Entity " + index + " nextthink: 1.100 -> 1.200 (time 1.200)\n");
    // The report must go to one place: with a local player, nothing may be repeated on the server
    // console.
    EXPECT_EQ(sv().Records().TakeConsole(), "");
}

}  // namespace
}  // namespace tests
