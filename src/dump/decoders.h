// Decoders that put the numbers of entity variables into words: enumeration names, the names
// of the set bits of a flag word, a 32-digit bit picture and the name of a referenced entity.
#pragma once

#include "../../sdk/sdk.h"

// Texts taken from the string pool are shown up to this many characters, so that every dump
// line, its name and numbers included, fits the 1023 characters of the output buffer whole
// and still ends in its closing characters and line end.
constexpr int kMaxShownText = 900;

// The text of every value that an enumeration table does not hold.
constexpr const char kUnknownValueName[] = "???";

struct ValueName {
    int iValue;
    const char *szName;
};

struct BitName {
    unsigned int iBit;  // a single bit
    const char *szName;
};

// A flag table: rows in ascending bit order, the order of the names in the text.
struct BitNameTable {
    const BitName *pRows;
    int iCount;
};

extern const BitNameTable EffectsBitNames;
extern const BitNameTable ButtonBitNames;
extern const BitNameTable FlagsBitNames;

const char *FixAngleName(int iValue);
const char *MoveTypeName(int iValue);
const char *SolidName(int iValue);
const char *RenderModeName(int iValue);
const char *RenderFxName(int iValue);
const char *TakeDamageName(float flValue);
const char *DeadFlagName(int iValue);
const char *WaterLevelName(int iValue);
const char *InDuckName(int iValue);

// The names of the bits of iFlags that the table names, joined by " | ". The text lives in a
// buffer of its own with room for the longest result, until the next call.
const char *FlagNamesText(int iFlags, const BitNameTable &table);
// 32 digits, bit 0 leftmost: "1" where the bit is set. Lives until the next call.
const char *BitDigitsText(int iValue);
// "NULL" for no entity and for the world, else "Entity #index (\"classname\")". Lives until
// the next call.
const char *EntityRefText(const edict_t *pEntity);
