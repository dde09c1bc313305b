/*
 * Turns raw entity numbers into text through constant tables and a few formatters. Enumeration
 * lookups share NameOf and return string constants, while flag words, bit pictures and entity
 * references are written into three static buffers, each overwritten by the next call of its own
 * function. The flag tables reach callers as BitNameTable objects, which FlagNamesText walks row
 * by row. Compile-time checks cover the order of the flag tables and the length of their longest
 * texts, from which the flag buffer takes its size.
 */
#include "decoders.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "../host/hostapi.h"
#include "../output/print.h"
#include "../state/localstate.h"

namespace {

constexpr ValueName kFixAngleNames[] = {
    {0, "nothing"},
    {1, "force view angles"},
    {2, "add velocity"},
};

// 1 and 2 have no name.
constexpr ValueName kMoveTypeNames[] = {
    {0, "MOVETYPE_NONE"},    {3, "MOVETYPE_WALK"},           {4, "MOVETYPE_STEP"},    {5, "MOVETYPE_FLY"},
    {6, "MOVETYPE_TOSS"},    {7, "MOVETYPE_PUSH"},           {8, "MOVETYPE_NOCLIP"},  {9, "MOVETYPE_FLYMISSILE"},
    {10, "MOVETYPE_BOUNCE"}, {11, "MOVETYPE_BOUNCEMISSILE"}, {12, "MOVETYPE_FOLLOW"}, {13, "MOVETYPE_PUSHSTEP"},
};

constexpr ValueName kSolidNames[] = {
    {0, "SOLID_NOT"}, {1, "SOLID_TRIGGER"}, {2, "SOLID_BBOX"}, {3, "SOLID_SLIDEBOX"}, {4, "SOLID_BSP"},
};

constexpr ValueName kRenderModeNames[] = {
    {0, "kRenderNormal"}, {1, "kRenderTransColor"}, {2, "kRenderTransTexture"},
    {3, "kRenderGlow"},   {4, "kRenderTransAlpha"}, {5, "kRenderTransAdd"},
};

constexpr ValueName kRenderFxNames[] = {
    {0, "kRenderFxNone"},          {1, "kRenderFxPulseSlow"},     {2, "kRenderFxPulseFast"},
    {3, "kRenderFxPulseSlowWide"}, {4, "kRenderFxPulseFastWide"}, {5, "kRenderFxFadeSlow"},
    {6, "kRenderFxFadeFast"},      {7, "kRenderFxSolidSlow"},     {8, "kRenderFxSolidFast"},
    {9, "kRenderFxStrobeSlow"},    {10, "kRenderFxStrobeFast"},   {11, "kRenderFxStrobeFaster"},
    {12, "kRenderFxFlickerSlow"},  {13, "kRenderFxFlickerFast"},  {14, "kRenderFxNoDissipation"},
    {15, "kRenderFxDistort"},      {16, "kRenderFxHologram"},     {17, "kRenderFxDeadPlayer"},
    {18, "kRenderFxExplode"},      {19, "kRenderFxGlowShell"},    {20, "kRenderFxClampMinScale"},
};

constexpr ValueName kDeadFlagNames[] = {
    {0, "DEAD_NO"}, {1, "DEAD_DYING"}, {2, "DEAD_DEAD"}, {3, "DEAD_RESPAWNABLE"}, {4, "DEAD_DISCARDBODY"},
};

// 1 has no text: 2 is walking.
constexpr ValueName kWaterLevelNames[] = {
    {0, "not in water"},
    {2, "walking in water"},
    {3, "swimming in water"},
};

constexpr BitName kEffectsBits[] = {
    {0x1, "EF_BRIGHTFIELD"}, {0x2, "EF_MUZZLEFLASH"}, {0x4, "EF_BRIGHTLIGHT"}, {0x8, "EF_DIMLIGHT"},
    {0x10, "EF_INVLIGHT"},   {0x20, "EF_NOINTERP"},   {0x40, "EF_LIGHT"},      {0x80, "EF_NODRAW"},
};

constexpr BitName kButtonBits[] = {
    {0x1, "IN_ATTACK"},  {0x2, "IN_JUMP"},       {0x4, "IN_DUCK"},        {0x8, "IN_FORWARD"},
    {0x10, "IN_BACK"},   {0x20, "IN_USE"},       {0x40, "IN_CANCEL"},     {0x80, "IN_LEFT"},
    {0x100, "IN_RIGHT"}, {0x200, "IN_MOVELEFT"}, {0x400, "IN_MOVERIGHT"}, {0x800, "IN_ATTACK2"},
    {0x1000, "IN_RUN"},  {0x2000, "IN_RELOAD"},  {0x4000, "IN_ALT1"},     {0x8000, "IN_SCORE"},
};

// Every bit but 28 (0x10000000), which has no name.
constexpr BitName kFlagsBits[] = {
    {0x1, "FL_FLY"},
    {0x2, "FL_SWIM"},
    {0x4, "FL_CONVEYOR"},
    {0x8, "FL_CLIENT"},
    {0x10, "FL_INWATER"},
    {0x20, "FL_MONSTER"},
    {0x40, "FL_GODMODE"},
    {0x80, "FL_NOTARGET"},
    {0x100, "FL_SKIPLOCALHOST"},
    {0x200, "FL_ONGROUND"},
    {0x400, "FL_PARTIALGROUND"},
    {0x800, "FL_WATERJUMP"},
    {0x1000, "FL_FROZEN"},
    {0x2000, "FL_FAKECLIENT"},
    {0x4000, "FL_DUCKING"},
    {0x8000, "FL_FLOAT"},
    {0x10000, "FL_GRAPHED"},
    {0x20000, "FL_IMMUNE_WATER"},
    {0x40000, "FL_IMMUNE_SLIME"},
    {0x80000, "FL_IMMUNE_LAVA"},
    {0x100000, "FL_PROXY"},
    {0x200000, "FL_ALWAYSTHINK"},
    {0x400000, "FL_BASEVELOCITY"},
    {0x800000, "FL_MONSTERCLIP"},
    {0x1000000, "FL_ONTRAIN"},
    {0x2000000, "FL_WORLDBRUSH"},
    {0x4000000, "FL_SPECTATOR"},
    {0x8000000, "FL_THIRDPARTYBOT"},
    {0x20000000, "FL_CUSTOMENTITY"},
    {0x40000000, "FL_KILLME"},
    {0x80000000u, "FL_DORMANT"},
};

// An array rather than a pointer, so that sizeof counts its characters: 4 bytes with the
// terminator, hence a length of 3.
constexpr char kFlagSeparator[] = " | ";
constexpr int kFlagSeparatorLength = sizeof(kFlagSeparator) - 1;

// Searches by value, not by position, so a table may have gaps: move type 3 is found in the second
// row, while 1 matches no row and yields kUnknownValueName.
template <size_t N>
const char *NameOf(const ValueName (&table)[N], int iValue) {
    for (const ValueName &row : table)
        if (row.iValue == iValue) return row.szName;
    return kUnknownValueName;
}

constexpr int TextLength(const char *sz) {
    int n = 0;
    while (sz[n] != '\0') ++n;
    return n;
}

// Length of the text with every named bit set: all names and a separator between each two.
template <size_t N>
constexpr int LongestFlagNamesText(const BitName (&table)[N]) {
    int n = 0;
    for (const BitName &row : table) n += TextLength(row.szName);
    // N names take N - 1 separators. For the effects table, 92 characters of names plus 3 * 7 give
    // 113.
    return n + kFlagSeparatorLength * (static_cast<int>(N) - 1);
}

// Rows hold single bits in ascending order, as the joined text requires.
template <size_t N>
constexpr bool SingleBitsAscending(const BitName (&table)[N]) {
    unsigned int iPrevious = 0;
    for (const BitName &row : table) {
        // A single bit shares nothing with itself minus one: 0x40 & 0x3F is 0, while 6 & 5 is 4
        // and fails. Zero would pass that test, so it is rejected separately, and <= turns away
        // duplicates as well as descending rows.
        if (row.iBit == 0 || (row.iBit & (row.iBit - 1)) != 0 || row.iBit <= iPrevious) return false;
        iPrevious = row.iBit;
    }
    return true;
}

static_assert(SingleBitsAscending(kEffectsBits) && SingleBitsAscending(kButtonBits) && SingleBitsAscending(kFlagsBits),
              "flag tables hold single bits in ascending order");
// These totals are pinned by hand: adding or removing a flag, or changing the length of a name,
// stops the build until the number here agrees again.
static_assert(LongestFlagNamesText(kEffectsBits) == 113, "every effects name");
static_assert(LongestFlagNamesText(kButtonBits) == 178, "every button name");
static_assert(LongestFlagNamesText(kFlagsBits) == 449, "every flags name");

constexpr int Longer(int a, int b) { return a > b ? a : b; }
// The flags table is the longest with 449, so the buffer below takes 450 bytes with its
// terminator. A further table meant for FlagNamesText has to join this maximum to be sure of
// fitting.
constexpr int kLongestFlagNamesText = Longer(
    LongestFlagNamesText(kFlagsBits), Longer(LongestFlagNamesText(kEffectsBits), LongestFlagNamesText(kButtonBits)));

// Shared by all flag tables: two FlagNamesText results used in one print call would both show the
// text written last.
char szFlagNames[kLongestFlagNamesText + 1];
char szBitDigits[32 + 1];
// "Entity #-2147483648 (\"" and "\")" around the longest classname shown.
char szEntityRef[kMaxShownText + 32];

}  // namespace

const BitNameTable EffectsBitNames = {kEffectsBits, static_cast<int>(std::size(kEffectsBits))};
const BitNameTable ButtonBitNames = {kButtonBits, static_cast<int>(std::size(kButtonBits))};
const BitNameTable FlagsBitNames = {kFlagsBits, static_cast<int>(std::size(kFlagsBits))};

// The result is a string constant, so it remains valid after later calls, unlike the buffer texts
// below.
const char *FixAngleName(int iValue) { return NameOf(kFixAngleNames, iValue); }
const char *MoveTypeName(int iValue) { return NameOf(kMoveTypeNames, iValue); }
const char *SolidName(int iValue) { return NameOf(kSolidNames, iValue); }
const char *RenderModeName(int iValue) { return NameOf(kRenderModeNames, iValue); }
const char *RenderFxName(int iValue) { return NameOf(kRenderFxNames, iValue); }
const char *DeadFlagName(int iValue) { return NameOf(kDeadFlagNames, iValue); }
const char *WaterLevelName(int iValue) { return NameOf(kWaterLevelNames, iValue); }

// Compared as floats, so that -0.0 is DAMAGE_NO too.
const char *TakeDamageName(float flValue) {
    if (flValue == DAMAGE_NO) return "DAMAGE_NO";
    if (flValue == DAMAGE_YES) return "DAMAGE_YES";
    if (flValue == DAMAGE_AIM) return "DAMAGE_AIM";
    // Any other number ends here, NaN included, as it compares unequal to everything.
    return kUnknownValueName;
}

const char *InDuckName(int iValue) { return iValue > 0 ? "TRUE" : "FALSE"; }

// The buffer holds the longest result, so no name is ever cut; the bounds are kept anyway.
const char *FlagNamesText(int iFlags, const BitNameTable &table) {
    const unsigned int iBits = static_cast<unsigned int>(iFlags);
    int iLength = 0;
    // Without this, a word with no named bit set would return the text of the previous call.
    szFlagNames[0] = '\0';
    for (int i = 0; i < table.iCount; ++i) {
        const BitName &row = table.pRows[i];
        if ((iBits & row.iBit) == 0) continue;
        // iRoom counts the terminator. Example for 0x208 with the flags table: FL_CLIENT fills 9
        // of 450 bytes, leaving 441; the separator and FL_ONGROUND add 14, and iLength ends at 23.
        const int iRoom = static_cast<int>(sizeof(szFlagNames)) - iLength;
        const int iWritten =
            std::snprintf(szFlagNames + iLength, iRoom, "%s%s", iLength > 0 ? kFlagSeparator : "", row.szName);
        // snprintf returns the length it wanted to write, so a value of iRoom or more means the
        // text was cut; stopping keeps iLength inside the buffer.
        if (iWritten < 0 || iWritten >= iRoom) break;
        iLength += iWritten;
    }
    return szFlagNames;
}

const char *BitDigitsText(int iValue) {
    const unsigned int iBits = static_cast<unsigned int>(iValue);
    // The value 5 gives 101 followed by 29 zeros. The shift uses 1u because bit 31 does not fit a
    // signed int.
    for (int i = 0; i < 32; ++i) szBitDigits[i] = (iBits & (1u << i)) ? '1' : '0';
    szBitDigits[32] = '\0';
    return szBitDigits;
}

const char *EntityRefText(const edict_t *pEntity) {
    if (!IsValidEntity(pEntity)) return "NULL";
    std::snprintf(szEntityRef, sizeof(szEntityRef), "Entity #%d (\"%s\")", g_engfuncs.pfnIndexOfEdict(pEntity),
                  Printable(STRING(pEntity->v.classname), kMaxShownText));
    return szEntityRef;
}
