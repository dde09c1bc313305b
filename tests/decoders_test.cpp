// The value decoders, seen where users see them: in the lines of printent.
#include <gmock/gmock.h>

#include <cstring>
#include <utility>

#include "support/fixture.h"

using ::testing::SizeIs;

namespace tests {
namespace {

// Each decoder is checked by writing a raw value straight into a field of one spawned entity,
// running printent on it and comparing the text that comes back. The fixture loads this brushless
// world and spawns the entity before each test, and FieldLine picks a single field's line out of
// the dump. Int fields share one parameterised test driven by a table. The float takedamage and
// the entity references have tests of their own, because a pointer to an int member cannot reach
// them.
const char kOpenMap[] = "{\n\"classname\" \"worldspawn\"\n}\n";

// Eight names for bits 0 to 7 in ascending order, so 0xFF and -1 must both give this text: the
// upper 24 bits of -1 add nothing.
const char kAllEffects[] =
    "EF_BRIGHTFIELD | EF_MUZZLEFLASH | EF_BRIGHTLIGHT | EF_DIMLIGHT | EF_INVLIGHT | EF_NOINTERP | EF_LIGHT | "
    "EF_NODRAW";
// Sixteen names for bits 0 to 15. A name's place in the list is its bit number: IN_ATTACK2 is at
// place 11 counting from 0, hence 0x801 gives the first name and that one.
const char kAllButtons[] =
    "IN_ATTACK | IN_JUMP | IN_DUCK | IN_FORWARD | IN_BACK | IN_USE | IN_CANCEL | IN_LEFT | IN_RIGHT | IN_MOVELEFT | "
    "IN_MOVERIGHT | IN_ATTACK2 | IN_RUN | IN_RELOAD | IN_ALT1 | IN_SCORE";
// Thirty-one names for 32 bits: bit 28 has none, so FL_THIRDPARTYBOT (bit 27) is followed directly
// by FL_CUSTOMENTITY (bit 29).
const char kAllFlags[] =
    "FL_FLY | FL_SWIM | FL_CONVEYOR | FL_CLIENT | FL_INWATER | FL_MONSTER | FL_GODMODE | FL_NOTARGET | "
    "FL_SKIPLOCALHOST | FL_ONGROUND | FL_PARTIALGROUND | FL_WATERJUMP | FL_FROZEN | FL_FAKECLIENT | FL_DUCKING | "
    "FL_FLOAT | FL_GRAPHED | FL_IMMUNE_WATER | FL_IMMUNE_SLIME | FL_IMMUNE_LAVA | FL_PROXY | FL_ALWAYSTHINK | "
    "FL_BASEVELOCITY | FL_MONSTERCLIP | FL_ONTRAIN | FL_WORLDBRUSH | FL_SPECTATOR | FL_THIRDPARTYBOT | "
    "FL_CUSTOMENTITY | FL_KILLME | FL_DORMANT";

// The 1 taken off is the terminating null. A name added, dropped or respelled to another length
// stops the build here until the number is changed as well.
static_assert(sizeof(kAllEffects) - 1 == 113 && sizeof(kAllButtons) - 1 == 178 && sizeof(kAllFlags) - 1 == 449,
              "the longest texts of the three flag tables");

// A decoder of an int field: the values tried and the words each must give.
struct IntDecoderCase {
    // Serves both as the name looked for in the dump and as the test's name suffix, so it must be
    // unique in the table and hold only letters, digits and underscores.
    const char *field;
    // Ties the name to the storage: the test writes through this pointer and reads back by the
    // name, so the two must denote the same field.
    int entvars_t::*member;
    std::vector<std::pair<int, std::string>> values;
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// IntDecoderCase. Without it a failure would show the parameter as raw bytes.
void PrintTo(const IntDecoderCase &c, std::ostream *os) { *os << c.field; }

class DecoderTest : public SandboxTest {
protected:
    edict_t *pEntity = nullptr;

    void SetUp() override {
        Start(false);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use pEntity
        // without checking it again.
        ASSERT_TRUE(sv().LoadMapText(kOpenMap, "decoders")) << sv().Records().TakeConsole();
        pEntity = sv().GameSpawn("info_target", {});
        ASSERT_NE(pEntity, nullptr);
        // Drops what loading and spawning printed, which is no part of the output under test.
        sv().Records().TakeConsole();
    }

    // The dump line of one field of pEntity.
    std::string FieldLine(const std::string &field) {
        // The prefix is closed by " = " and must match from the start of the line, so asking for
        // "flags" cannot return the line of "spawnflags", nor a short name that of a longer one.
        const std::string prefix = "pEntity->v." + field + " = ";
        std::string console = Run("printent " + std::to_string(sv().IndexOf(pEntity)));
        for (const std::string &line : Lines(console))
            if (line.rfind(prefix, 0) == 0) return line;
        // No expected line looks like this, so a field missing from the dump fails the comparison
        // with its name in the message.
        return "(no line for " + field + ")";
    }
};

// GoogleTest builds a new fixture for each parameter, so each field gets its own entity; only the
// values within one case follow each other on the same one.
class IntDecoderTest : public DecoderTest, public ::testing::WithParamInterface<IntDecoderCase> {};

TEST_P(IntDecoderTest, GivesTheWordsOfEachValue) {
    const IntDecoderCase &c = GetParam();
    for (const auto &value : c.values) {
        SCOPED_TRACE(value.first);
        // Member access binds tighter than .*, so this reads as (pEntity->v).*(c.member). The
        // value goes in directly, with no spawn or key value handling in between.
        pEntity->v.*c.member = value.first;
        // The whole line is compared, number included, and the number is signed decimal:
        // 0x80000000 is expected as -2147483648 (FL_DORMANT). Where no bit has a name the
        // parentheses stay, as in "pEntity->v.effects = 0 ()".
        EXPECT_EQ(FieldLine(c.field), std::string("pEntity->v.") + c.field + " = " + std::to_string(value.first) +
                                          " (" + value.second + ")");
    }
}

// One digit for each bit of a 32-bit int.
const std::string kZeros(32, '0');

// Enumerations are tried at each known value, in their gaps (movetype 1 and 2, waterlevel 1), one
// past the end and at -1. bInDuck is TRUE only above zero, so 2 gives TRUE but -1 gives FALSE. In
// the bit strings 0x100 is bit 8: eight zeros, a one, then 23 zeros.
INSTANTIATE_TEST_SUITE_P(
    Fields, IntDecoderTest,
    ::testing::Values(
        IntDecoderCase{"fixangle",
                       &entvars_t::fixangle,
                       {{0, "nothing"}, {1, "force view angles"}, {2, "add velocity"}, {3, "???"}, {-1, "???"}}},
        IntDecoderCase{"movetype",
                       &entvars_t::movetype,
                       {{0, "MOVETYPE_NONE"},
                        {1, "???"},
                        {2, "???"},
                        {3, "MOVETYPE_WALK"},
                        {4, "MOVETYPE_STEP"},
                        {5, "MOVETYPE_FLY"},
                        {6, "MOVETYPE_TOSS"},
                        {7, "MOVETYPE_PUSH"},
                        {8, "MOVETYPE_NOCLIP"},
                        {9, "MOVETYPE_FLYMISSILE"},
                        {10, "MOVETYPE_BOUNCE"},
                        {11, "MOVETYPE_BOUNCEMISSILE"},
                        {12, "MOVETYPE_FOLLOW"},
                        {13, "MOVETYPE_PUSHSTEP"},
                        {14, "???"},
                        {-1, "???"}}},
        IntDecoderCase{"solid",
                       &entvars_t::solid,
                       {{0, "SOLID_NOT"},
                        {1, "SOLID_TRIGGER"},
                        {2, "SOLID_BBOX"},
                        {3, "SOLID_SLIDEBOX"},
                        {4, "SOLID_BSP"},
                        {5, "???"},
                        {-1, "???"}}},
        IntDecoderCase{"rendermode",
                       &entvars_t::rendermode,
                       {{0, "kRenderNormal"},
                        {1, "kRenderTransColor"},
                        {2, "kRenderTransTexture"},
                        {3, "kRenderGlow"},
                        {4, "kRenderTransAlpha"},
                        {5, "kRenderTransAdd"},
                        {6, "???"},
                        {-1, "???"}}},
        IntDecoderCase{"renderfx",
                       &entvars_t::renderfx,
                       {{0, "kRenderFxNone"},
                        {1, "kRenderFxPulseSlow"},
                        {2, "kRenderFxPulseFast"},
                        {3, "kRenderFxPulseSlowWide"},
                        {4, "kRenderFxPulseFastWide"},
                        {5, "kRenderFxFadeSlow"},
                        {6, "kRenderFxFadeFast"},
                        {7, "kRenderFxSolidSlow"},
                        {8, "kRenderFxSolidFast"},
                        {9, "kRenderFxStrobeSlow"},
                        {10, "kRenderFxStrobeFast"},
                        {11, "kRenderFxStrobeFaster"},
                        {12, "kRenderFxFlickerSlow"},
                        {13, "kRenderFxFlickerFast"},
                        {14, "kRenderFxNoDissipation"},
                        {15, "kRenderFxDistort"},
                        {16, "kRenderFxHologram"},
                        {17, "kRenderFxDeadPlayer"},
                        {18, "kRenderFxExplode"},
                        {19, "kRenderFxGlowShell"},
                        {20, "kRenderFxClampMinScale"},
                        {21, "???"},
                        {-1, "???"}}},
        IntDecoderCase{"deadflag",
                       &entvars_t::deadflag,
                       {{0, "DEAD_NO"},
                        {1, "DEAD_DYING"},
                        {2, "DEAD_DEAD"},
                        {3, "DEAD_RESPAWNABLE"},
                        {4, "DEAD_DISCARDBODY"},
                        {5, "???"},
                        {-1, "???"}}},
        IntDecoderCase{"waterlevel",
                       &entvars_t::waterlevel,
                       {{0, "not in water"},
                        {1, "???"},
                        {2, "walking in water"},
                        {3, "swimming in water"},
                        {4, "???"},
                        {-1, "???"}}},
        IntDecoderCase{"bInDuck", &entvars_t::bInDuck, {{0, "FALSE"}, {1, "TRUE"}, {2, "TRUE"}, {-1, "FALSE"}}},
        // Names of the set bits in ascending order, joined with no separator at either end;
        // bits without a name are passed over.
        IntDecoderCase{"effects",
                       &entvars_t::effects,
                       {{0, ""},
                        {1, "EF_BRIGHTFIELD"},
                        {3, "EF_BRIGHTFIELD | EF_MUZZLEFLASH"},
                        {0x80, "EF_NODRAW"},
                        {0x100, ""},
                        {0x1A0, "EF_NOINTERP | EF_NODRAW"},
                        {0xFF, kAllEffects},
                        {-1, kAllEffects}}},
        IntDecoderCase{
            "button",
            &entvars_t::button,
            {{0, ""}, {0x801, "IN_ATTACK | IN_ATTACK2"}, {0x8000, "IN_SCORE"}, {0x10000, ""}, {-1, kAllButtons}}},
        IntDecoderCase{"flags",
                       &entvars_t::flags,
                       {{0, ""},
                        {0x208, "FL_CLIENT | FL_ONGROUND"},
                        {0x10000000, ""},
                        {0x30000000, "FL_CUSTOMENTITY"},
                        {static_cast<int>(0x80000000u), "FL_DORMANT"},
                        {-1, kAllFlags}}},
        // 32 digits, bit 0 leftmost.
        IntDecoderCase{"weapons",
                       &entvars_t::weapons,
                       {{0, kZeros},
                        {5, "101" + std::string(29, '0')},
                        {1 << 31, std::string(31, '0') + "1"},
                        {-1, std::string(32, '1')}}},
        IntDecoderCase{"spawnflags",
                       &entvars_t::spawnflags,
                       {{0x100, "000000001" + std::string(23, '0')}, {0x7fffffff, std::string(31, '1') + "0"}}}),
    [](const ::testing::TestParamInfo<IntDecoderCase> &info) { return std::string(info.param.field); });

// Only exact values have a name: -0.0 compares equal to 0.
TEST_F(DecoderTest, TakeDamageNamesExactlyItsThreeModes) {
    // 1.0001f is the telling case: cut to an int, or rounded to the three decimals shown, it would
    // pass for 1 and be named DAMAGE_YES.
    const std::pair<float, const char *> cases[] = {
        {0.0f, "DAMAGE_NO"}, {-0.0f, "DAMAGE_NO"}, {1.0f, "DAMAGE_YES"}, {2.0f, "DAMAGE_AIM"},
        {0.5f, "???"},       {1.0001f, "???"},     {3.0f, "???"},        {-1.0f, "???"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        pEntity->v.takedamage = c.first;
        const std::string line = FieldLine("takedamage");
        // Only the part from the first " (" is compared, which leaves open how the number itself
        // is written, for instance the sign of -0.0.
        EXPECT_EQ(line.substr(line.find(" (")), std::string(" (") + c.second + ")") << line;
    }
    pEntity->v.takedamage = 0.5f;
    EXPECT_EQ(FieldLine("takedamage"),
              "pEntity->v.takedamage = 0.500 ("
              "???"
              ")");
}

// The world counts as no entity; a player is named by its class, never its netname.
TEST_F(DecoderTest, EntityReferencesNameTheClassOrNull) {
    edict_t *player = sv().Connect("Dev", "loopback");
    ASSERT_NE(player, nullptr);
    pEntity->v.owner = nullptr;
    // Entity 0 is the world, a valid pointer that must still print as NULL, just like the null
    // owner above.
    pEntity->v.enemy = sv().Edict(0);
    pEntity->v.aiment = player;
    // A reference to the dumped entity itself must give one plain line like the others.
    pEntity->v.euser4 = pEntity;
    const std::string console = Run("printent " + std::to_string(sv().IndexOf(pEntity)));
    const std::string self = "Entity #" + std::to_string(sv().IndexOf(pEntity)) + " (\"info_target\")";
    std::vector<std::string> refs;
    // Lines are gathered in the order of the dump, not of the field list, so the expectation below
    // also fixes that printent shows enemy and aiment before owner, and euser4 last.
    for (const std::string &line : Lines(console))
        for (const char *field : {"owner", "enemy", "aiment", "euser4"})
            if (line.rfind(std::string("pEntity->v.") + field + " = ", 0) == 0) refs.push_back(line);
    EXPECT_THAT(refs, ::testing::ElementsAre("pEntity->v.enemy = NULL", "pEntity->v.aiment = Entity #1 (\"player\")",
                                             "pEntity->v.owner = NULL", "pEntity->v.euser4 = " + self));
}

}  // namespace
}  // namespace tests
