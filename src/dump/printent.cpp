// printent INDEX: every variable of one entity, one line per field of entvars_t in the
// record's order, with the meaning of coded numbers in words; then the entity's outline when
// the local player sees it. printent INDEX FIELD...: only the named fields' lines. And the
// field table's services that setent and watchent share (entityfields.h).
//
// Rules for texts that do not fit:
// - an index argument over 127 characters is refused with one line;
// - printent N alone reads an index beyond the int range as the nearest int (as the C
//   library's atoi does on the 32-bit server), never as a wrapped number; with field names N
//   must be a whole decimal number, and an unregistered one is quoted as typed;
// - a text from the string pool is shown up to kMaxShownText characters, so that its line
//   stays whole, with its control characters escaped (Printable).
#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "../draw/beams.h"
#include "../host/hostapi.h"
#include "../output/print.h"
#include "../state/localstate.h"
#include "decoders.h"
#include "dump.h"
#include "entityfields.h"
#include "fields.h"

namespace {

constexpr int kArgumentSize = 128;  // one command word: 127 characters and the terminator

// Name, place and size of an entvars_t member.
#define ENTVAR(member) FIELD_OF(entvars_t, member)

constexpr FieldRow kEntityFields[] = {
    {ENTVAR(classname), FieldKind::String},
    {ENTVAR(globalname), FieldKind::String},
    {ENTVAR(origin), FieldKind::Vector},
    {ENTVAR(oldorigin), FieldKind::Vector},
    {ENTVAR(velocity), FieldKind::VectorLength},
    {ENTVAR(basevelocity), FieldKind::VectorLength},
    {ENTVAR(clbasevelocity), FieldKind::VectorLength},
    {ENTVAR(movedir), FieldKind::Vector},
    {ENTVAR(angles), FieldKind::Vector},
    {ENTVAR(avelocity), FieldKind::VectorLength},
    {ENTVAR(punchangle), FieldKind::Vector},
    {ENTVAR(v_angle), FieldKind::Vector},
    {ENTVAR(endpos), FieldKind::Vector},
    {ENTVAR(startpos), FieldKind::Vector},
    {ENTVAR(impacttime), FieldKind::Float},
    {ENTVAR(starttime), FieldKind::Float},
    {ENTVAR(fixangle), FieldKind::Named, FixAngleName},
    {ENTVAR(idealpitch), FieldKind::Float},
    {ENTVAR(pitch_speed), FieldKind::Float},
    {ENTVAR(ideal_yaw), FieldKind::Float},
    {ENTVAR(yaw_speed), FieldKind::Float},
    {ENTVAR(modelindex), FieldKind::Int},
    {ENTVAR(model), FieldKind::String},
    {ENTVAR(viewmodel), FieldKind::String},
    {ENTVAR(weaponmodel), FieldKind::String},
    {ENTVAR(absmin), FieldKind::Vector},
    {ENTVAR(absmax), FieldKind::Vector},
    {ENTVAR(mins), FieldKind::Vector},
    {ENTVAR(maxs), FieldKind::Vector},
    {ENTVAR(size), FieldKind::Vector},
    {ENTVAR(ltime), FieldKind::FloatTime},
    {ENTVAR(nextthink), FieldKind::FloatTime},
    {ENTVAR(movetype), FieldKind::Named, MoveTypeName},
    {ENTVAR(solid), FieldKind::Named, SolidName},
    {ENTVAR(skin), FieldKind::ModelName},
    {ENTVAR(body), FieldKind::ModelName},
    {ENTVAR(effects), FieldKind::FlagNames, &EffectsBitNames},
    {ENTVAR(gravity), FieldKind::FloatNote, "fraction /1 of normal"},
    {ENTVAR(friction), FieldKind::Float},
    {ENTVAR(light_level), FieldKind::Int},
    {ENTVAR(sequence), FieldKind::ModelName},
    {ENTVAR(gaitsequence), FieldKind::ModelName},
    {ENTVAR(frame), FieldKind::FloatNote, "position /255 of total in sequence"},
    {ENTVAR(animtime), FieldKind::FloatTime},
    {ENTVAR(framerate), FieldKind::FloatNote, "times normal speed"},
    {ENTVAR(controller), FieldKind::Bytes},
    {ENTVAR(blending), FieldKind::Bytes},
    {ENTVAR(scale), FieldKind::Float},
    {ENTVAR(rendermode), FieldKind::Named, RenderModeName},
    {ENTVAR(renderamt), FieldKind::Float},
    {ENTVAR(rendercolor), FieldKind::Color},
    {ENTVAR(renderfx), FieldKind::Named, RenderFxName},
    {ENTVAR(health), FieldKind::Float},
    {ENTVAR(frags), FieldKind::Float},
    {ENTVAR(weapons), FieldKind::BitDigits},
    {ENTVAR(takedamage), FieldKind::Damage},
    {ENTVAR(deadflag), FieldKind::Named, DeadFlagName},
    {ENTVAR(view_ofs), FieldKind::Vector},
    {ENTVAR(button), FieldKind::FlagNames, &ButtonBitNames},
    {ENTVAR(impulse), FieldKind::Int},
    {ENTVAR(chain), FieldKind::Ref},
    {ENTVAR(dmg_inflictor), FieldKind::Ref},
    {ENTVAR(enemy), FieldKind::Ref},
    {ENTVAR(aiment), FieldKind::Ref},
    {ENTVAR(owner), FieldKind::Ref},
    {ENTVAR(groundentity), FieldKind::Ref},
    {ENTVAR(spawnflags), FieldKind::BitDigits},
    {ENTVAR(flags), FieldKind::FlagNames, &FlagsBitNames},
    {ENTVAR(colormap), FieldKind::Hex},
    {ENTVAR(team), FieldKind::Int},
    {ENTVAR(max_health), FieldKind::Float},
    {ENTVAR(teleport_time), FieldKind::Float},
    {ENTVAR(armortype), FieldKind::Float},
    {ENTVAR(armorvalue), FieldKind::Float},
    {ENTVAR(waterlevel), FieldKind::Named, WaterLevelName},
    {ENTVAR(watertype), FieldKind::Int},
    {ENTVAR(target), FieldKind::String},
    {ENTVAR(targetname), FieldKind::String},
    {ENTVAR(netname), FieldKind::String},
    {ENTVAR(message), FieldKind::String},
    {ENTVAR(dmg_take), FieldKind::Float},
    {ENTVAR(dmg_save), FieldKind::Float},
    {ENTVAR(dmg), FieldKind::Float},
    {ENTVAR(dmgtime), FieldKind::FloatTime},
    {ENTVAR(noise), FieldKind::String},
    {ENTVAR(noise1), FieldKind::String},
    {ENTVAR(noise2), FieldKind::String},
    {ENTVAR(noise3), FieldKind::String},
    {ENTVAR(speed), FieldKind::Float},
    {ENTVAR(air_finished), FieldKind::Float},
    {ENTVAR(pain_finished), FieldKind::Float},
    {ENTVAR(radsuit_finished), FieldKind::Float},
    {ENTVAR(pContainingEntity), FieldKind::Ref},
    {ENTVAR(playerclass), FieldKind::Int},
    {ENTVAR(maxspeed), FieldKind::Float},
    {ENTVAR(fov), FieldKind::Float},
    {ENTVAR(weaponanim), FieldKind::Int},
    {ENTVAR(pushmsec), FieldKind::Int},
    {ENTVAR(bInDuck), FieldKind::Named, InDuckName},
    {ENTVAR(flTimeStepSound), FieldKind::IntTime},
    {ENTVAR(flSwimTime), FieldKind::IntTime},
    {ENTVAR(flDuckTime), FieldKind::IntTime},
    {ENTVAR(iStepLeft), FieldKind::Int},
    {ENTVAR(flFallVelocity), FieldKind::Float},
    {ENTVAR(gamestate), FieldKind::Int},
    {ENTVAR(oldbuttons), FieldKind::Int},
    {ENTVAR(groupinfo), FieldKind::Int},
    {ENTVAR(iuser1), FieldKind::Int},
    {ENTVAR(iuser2), FieldKind::Int},
    {ENTVAR(iuser3), FieldKind::Int},
    {ENTVAR(iuser4), FieldKind::Int},
    {ENTVAR(fuser1), FieldKind::Float},
    {ENTVAR(fuser2), FieldKind::Float},
    {ENTVAR(fuser3), FieldKind::Float},
    {ENTVAR(fuser4), FieldKind::Float},
    {ENTVAR(vuser1), FieldKind::Vector},
    {ENTVAR(vuser2), FieldKind::Vector},
    {ENTVAR(vuser3), FieldKind::Vector},
    {ENTVAR(vuser4), FieldKind::Vector},
    {ENTVAR(euser1), FieldKind::Ref},
    {ENTVAR(euser2), FieldKind::Ref},
    {ENTVAR(euser3), FieldKind::Ref},
    {ENTVAR(euser4), FieldKind::Ref},
};

#undef ENTVAR

static_assert(std::size(kEntityFields) == kEntityFieldCount, "one row for each of the 123 members of entvars_t");
static_assert(FieldsCoverRecord<entvars_t>(kEntityFields, FieldDump::Entity),
              "the rows follow entvars_t member by member");

}  // namespace

// The value part of a field's dump line, after " = ": the number and its meaning. With
// bCurrentTime false, the time fields leave out "(current time is ...)".
void FormatEntityValue(const entvars_t &vars, const FieldRow &field, bool bCurrentTime, char *szOut, size_t iSize) {
    // Written piece by piece, as printf would give it: a dump formats every field, and printf's
    // formatting of its numbers would be nearly all of the dump's cost.
    const float flTime = gpGlobals->time;
    TextWriter out(szOut, iSize);
    switch (field.kind) {
    case FieldKind::String: {
        const string_t iText = FieldValue<string_t>(&vars, field);
        out.Int(iText).Text(" (\"").Text(Printable(STRING(iText), kMaxShownText)).Text("\")");
        break;
    }
    case FieldKind::Vector: out.Text("Vector (").Components(FieldValue<Vector>(&vars, field), 1).Text(")"); break;
    case FieldKind::VectorLength: {
        const Vector vec = FieldValue<Vector>(&vars, field);
        out.Text("Vector (").Components(vec, 1).Text(") - Length ").Fixed(VectorLength(vec), 3);
        out.Text(" - Length2D ").Fixed(VectorLength2D(vec), 3);
        break;
    }
    case FieldKind::Float: out.Fixed(FieldValue<float>(&vars, field), 3); break;
    case FieldKind::FloatTime:
        out.Fixed(FieldValue<float>(&vars, field), 3);
        if (bCurrentTime) out.Text(" (current time is ").Fixed(flTime, 3).Text(")");
        break;
    case FieldKind::IntTime:
        out.Int(FieldValue<int>(&vars, field));
        if (bCurrentTime) out.Text(" (current time is ").Fixed(flTime, 3).Text(")");
        break;
    case FieldKind::Int: out.Int(FieldValue<int>(&vars, field)); break;
    case FieldKind::Named: {
        const int iValue = FieldValue<int>(&vars, field);
        out.Int(iValue).Text(" (").Text(field.decoder.pfnName(iValue)).Text(")");
        break;
    }
    case FieldKind::Ref: out.Text(EntityRefText(FieldValue<edict_t *>(&vars, field))); break;
    case FieldKind::ModelName:
        // The number indexes the model's own tables, which the plugin does not read: no name.
        out.Int(FieldValue<int>(&vars, field)).Text(" (\"\")");
        break;
    case FieldKind::FlagNames: {
        const int iValue = FieldValue<int>(&vars, field);
        out.Int(iValue).Text(" (").Text(FlagNamesText(iValue, *field.decoder.pBits)).Text(")");
        break;
    }
    case FieldKind::BitDigits: {
        const int iValue = FieldValue<int>(&vars, field);
        out.Int(iValue).Text(" (").Text(BitDigitsText(iValue)).Text(")");
        break;
    }
    case FieldKind::FloatNote:
        out.Fixed(FieldValue<float>(&vars, field), 3).Text(" (").Text(field.decoder.szNote).Text(")");
        break;
    case FieldKind::Bytes: {
        // "{a, b, c, d}": at most four bytes of three digits each.
        out.Text("{");
        const unsigned char *pBytes = reinterpret_cast<const unsigned char *>(&vars) + field.iOffset;
        for (size_t i = 0; i < field.iSize; ++i) out.Text(i > 0 ? ", " : "").Int(static_cast<int>(pBytes[i]));
        out.Text("}");
        break;
    }
    case FieldKind::Color: out.Text("Vector (").Components(FieldValue<Vector>(&vars, field), 1).Text(") (RGB)"); break;
    case FieldKind::Damage: {
        const float flValue = FieldValue<float>(&vars, field);
        out.Fixed(flValue, 3).Text(" (").Text(TakeDamageName(flValue)).Text(")");
        break;
    }
    case FieldKind::Hex: {
        const int iValue = FieldValue<int>(&vars, field);
        out.Int(iValue).Text(" (0x").Hex(static_cast<unsigned int>(iValue), true).Text(")");
        break;
    }
    default: break;  // the globals dump's kinds: no row holds one (the static_assert above)
    }
}

void PrintEntityField(const entvars_t &vars, const FieldRow &field) {
    char szValue[kOutputBufferSize];
    FormatEntityValue(vars, field, true, szValue, sizeof(szValue));
    PrintConsoleLine(ConsoleLine().Text("pEntity->v.").Text(field.szName).Text(" = ").Text(szValue).Text("\n"));
}

const FieldRow &EntityField(int i) { return kEntityFields[i]; }

const FieldRow *FindEntityField(const char *szName) {
    for (const FieldRow &field : kEntityFields)
        if (std::strcmp(field.szName, szName) == 0) return &field;
    return nullptr;
}

int EntityFieldIndex(const FieldRow &field) { return static_cast<int>(&field - kEntityFields); }

namespace {

// The standard text-to-integer reading (blanks, sign, digits, the rest ignored, 0 without
// digits), held to the int range.
int ReadIndex(const char *szText) {
    const long long iValue = std::strtoll(szText, nullptr, 10);
    if (iValue > INT_MAX) return INT_MAX;
    if (iValue < INT_MIN) return INT_MIN;
    return static_cast<int>(iValue);
}

char LowerCase(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether the text contains the word, letter case aside.
bool ContainsFolded(const char *szText, const char *szWord) {
    const size_t iWord = std::strlen(szWord);
    for (; *szText != '\0'; ++szText) {
        size_t i = 0;
        while (i < iWord && szText[i] != '\0' && LowerCase(szText[i]) == LowerCase(szWord[i])) ++i;
        if (i == iWord) return true;
    }
    return false;
}

constexpr size_t kMaxComparedLength = 32;  // longer words are only compared by containment

// The edit distance of two names, letter case aside (both at most kMaxComparedLength long).
int EditDistance(const char *a, const char *b) {
    const size_t na = std::strlen(a), nb = std::strlen(b);
    int rgRow[kMaxComparedLength + 1];
    for (size_t j = 0; j <= nb; ++j) rgRow[j] = static_cast<int>(j);
    for (size_t i = 1; i <= na; ++i) {
        int iDiagonal = rgRow[0];
        rgRow[0] = static_cast<int>(i);
        for (size_t j = 1; j <= nb; ++j) {
            const int iAbove = rgRow[j];
            const int iChange = iDiagonal + (LowerCase(a[i - 1]) == LowerCase(b[j - 1]) ? 0 : 1);
            rgRow[j] = std::min(std::min(iAbove + 1, rgRow[j - 1] + 1), iChange);
            iDiagonal = iAbove;
        }
    }
    return rgRow[nb];
}

// A field is close to a word that differs from its name by at most two letters, or that holds
// the name or lies within it (three letters at least), letter case aside.
bool IsCloseName(const char *szName, const char *szWord) {
    const size_t iWord = std::strlen(szWord);
    if (iWord >= 3 && (ContainsFolded(szName, szWord) || ContainsFolded(szWord, szName))) return true;
    return iWord <= kMaxComparedLength && EditDistance(szName, szWord) <= 2;
}

constexpr int kMaxCloseNames = 8;

}  // namespace

void PrintUnknownField(const char *szCommand, const char *szWord) {
    // Eight names of at most 17 characters and their separators.
    char szClose[kMaxCloseNames * 24];
    int iLength = 0, iCount = 0;
    szClose[0] = '\0';
    for (const FieldRow &field : kEntityFields) {
        if (iCount == kMaxCloseNames || !IsCloseName(field.szName, szWord)) continue;
        iLength +=
            std::snprintf(szClose + iLength, sizeof(szClose) - iLength, "%s%s", iCount > 0 ? ", " : "", field.szName);
        ++iCount;
    }
    if (iCount > 0)
        ConsolePrintf("%s: no field \"%s\" (close: %s)\n", szCommand, Printable(szWord, kMaxFieldNameLength), szClose);
    else
        ConsolePrintf("%s: no field \"%s\" (none is close; printent N lists them all)\n", szCommand,
                      Printable(szWord, kMaxFieldNameLength));
}

namespace {

// A whole decimal number, as an entity number is typed: an optional sign and digits, nothing
// else ("x", "1x", "1e3" and "0x10" are none).
bool IsWholeDecimal(const char *szWord) {
    const char *p = (*szWord == '+' || *szWord == '-') ? szWord + 1 : szWord;
    if (*p < '0' || *p > '9') return false;
    while (*p >= '0' && *p <= '9') ++p;
    return *p == '\0';
}

}  // namespace

edict_t *EntityOfArgument(int iArgument, const char *szUsage, EntityWord rule) {
    const char *szCommand = g_engfuncs.pfnCmd_Argv(0);
    const char *szArgument = g_engfuncs.pfnCmd_Argv(iArgument);
    if (szArgument[0] == '\0') {
        ConsolePrintf("Usage: \"%s %s\"\n", szCommand, szUsage);
        return nullptr;
    }
    if (std::strlen(szArgument) >= static_cast<size_t>(kArgumentSize)) {
        ConsolePrintf("%s: entity index too long (more than %d characters)\n", szCommand, kArgumentSize - 1);
        return nullptr;
    }
    const bool bStrict = rule == EntityWord::Strict;
    if (bStrict && !IsWholeDecimal(szArgument)) {
        ConsolePrintf("%s: not an entity number: '%s'\n", szCommand, Printable(szArgument));
        return nullptr;
    }
    char szIndex[kArgumentSize];
    std::snprintf(szIndex, sizeof(szIndex), "%s", szArgument);

    const int iIndex = ReadIndex(szIndex);
    edict_t *pEntity = nullptr;
    if (iIndex == 0) {
        pEntity = pWorldEntity;  // offset 0: the validity test would refuse the world
    } else {
        pEntity = g_engfuncs.pfnPEntityOfEntIndex(iIndex);
        if (!IsValidEntity(pEntity)) pEntity = nullptr;
    }
    if (pEntity != nullptr) return pEntity;
    // A strict word is quoted as typed: a number beyond the int range is not made another one.
    if (bStrict)
        ConsolePrintf("%s: entity #%s is unregistered\n", szCommand, szIndex);
    else
        ConsolePrintf("%s: entity #%d is unregistered\n", szCommand, iIndex);
    return nullptr;
}

void PrintEntityDump(edict_t *pEntity) {
    ConsolePrintf("Printing out entity #%d variable information...\n", g_engfuncs.pfnIndexOfEdict(pEntity));
    ConsolePrintf("(variable name = value (meaning))\n");
    for (const FieldRow &field : kEntityFields) PrintEntityField(pEntity->v, field);
    if (IsMarkable(pEntity)) MarkEntity(pEntity);
    ConsolePrintf("End of dump.\n");
}

// printent N: the whole dump, N read as the text-to-integer conversion reads it. printent N
// FIELD...: only those fields' lines, in the order given, N a whole decimal number; a word
// that names no field is refused, with the close ones, and nothing is printed.
void CmdPrintent() {
    const int iWords = g_engfuncs.pfnCmd_Argc();
    edict_t *pEntity = EntityOfArgument(1, "INDEX_OF_ENTITY", iWords <= 2 ? EntityWord::Atoi : EntityWord::Strict);
    if (pEntity == nullptr) return;
    if (iWords <= 2) {
        PrintEntityDump(pEntity);
        return;
    }
    bool bKnown = true;
    for (int i = 2; i < iWords; ++i) {
        if (FindEntityField(g_engfuncs.pfnCmd_Argv(i)) != nullptr) continue;
        PrintUnknownField(g_engfuncs.pfnCmd_Argv(0), g_engfuncs.pfnCmd_Argv(i));
        bKnown = false;
    }
    if (!bKnown) return;
    for (int i = 2; i < iWords; ++i) PrintEntityField(pEntity->v, *FindEntityField(g_engfuncs.pfnCmd_Argv(i)));
}
