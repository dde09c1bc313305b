// setent N FIELD VALUE: sets one field of an entity through the dump's field table, and
// prints the field's dump line before and after.
//
// Values by the field's kind: a number for the int and float kinds (flag sets too, in decimal
// or 0x hexadecimal, up to 32 bits), three numbers for a vector ("x y z" as one word or three
// words), one number 0 to 255 for each byte of controller and blending, a text for a string
// (allocated through the engine, so the field holds a valid offset of its pool; the empty text
// is offset 0), an entity index for a reference (whole and decimal; 0 for none). Numbers are
// decimal and whole: a word with anything after its number is refused, as are infinity, NaN
// and numbers beyond a float. The engine keeps the entity's links: a new origin goes through SetOrigin and new
// mins, maxs or size through SetSize, so the entity is linked again where it now is; absmin
// and absmax, which the link computes, and pContainingEntity, the entity's own edict, are
// refused.
#include <cctype>
#include <cfloat>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "../host/hostapi.h"
#include "../output/print.h"
#include "../state/localstate.h"
#include "dump.h"
#include "entityfields.h"

namespace {

// How a field is written: into the record, or through the engine, or not at all.
enum class Write : unsigned char { Record, Origin, Mins, Maxs, Size, Refused };

struct WriteRule {
    const char *szName;
    Write how;
    const char *szWhy;  // for a refused field
};

constexpr WriteRule kWriteRules[] = {
    {"origin", Write::Origin, nullptr},
    {"mins", Write::Mins, nullptr},
    {"maxs", Write::Maxs, nullptr},
    {"size", Write::Size, nullptr},
    {"absmin", Write::Refused, "the engine computes it when it links the entity: set origin, mins, maxs or size"},
    {"absmax", Write::Refused, "the engine computes it when it links the entity: set origin, mins, maxs or size"},
    {"pContainingEntity", Write::Refused, "it is the entity's link to its own edict, which the engine keeps"},
};

const WriteRule *RuleOf(const FieldRow &field) {
    for (const WriteRule &rule : kWriteRules)
        if (std::strcmp(rule.szName, field.szName) == 0) return &rule;
    return nullptr;
}

constexpr int kMaxNumbers = 4;  // a byte array's four, a vector's three

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The kinds of number a field takes; an entity index is whole and decimal, of any size (one
// beyond the entities is unregistered, never made another number).
enum class Number : unsigned char { Decimal, Integer, Byte, Index };

// Reads one number at p, blanks before it passed over, and moves p past it. False when no
// number of the kind stands there, or one that does not end at a blank or the end of the word,
// or one out of the kind's range.
bool ReadNumber(const char *&p, Number kind, double *pdValue) {
    while (IsBlank(*p)) ++p;
    const char *pDigits = (*p == '+' || *p == '-') ? p + 1 : p;
    if (!IsDigit(pDigits[0]) && !(kind == Number::Decimal && pDigits[0] == '.' && IsDigit(pDigits[1]))) return false;
    char *pEnd = nullptr;
    if (kind == Number::Decimal) {
        if (pDigits[0] == '0' && (pDigits[1] == 'x' || pDigits[1] == 'X')) return false;  // no hexadecimal floats
        *pdValue = std::strtod(p, &pEnd);
        if (!(*pdValue >= -FLT_MAX && *pdValue <= FLT_MAX)) return false;
    } else {
        const bool bHex = kind != Number::Index && pDigits[0] == '0' && (pDigits[1] == 'x' || pDigits[1] == 'X');
        if (bHex && !std::isxdigit(static_cast<unsigned char>(pDigits[2]))) return false;
        const long long iValue = std::strtoll(p, &pEnd, bHex ? 16 : 10);
        if (kind == Number::Index) {
            *pdValue = static_cast<double>(iValue);
            p = pEnd;
            return *p == '\0' || IsBlank(*p);
        }
        const long long iLow = kind == Number::Byte ? 0 : INT_MIN;
        const long long iHigh = kind == Number::Byte ? 255 : UINT32_MAX;  // a flag set may use bit 31
        if (iValue < iLow || iValue > iHigh) return false;
        *pdValue = static_cast<double>(iValue);
    }
    p = pEnd;
    return *p == '\0' || IsBlank(*p);
}

// The numbers of the value words, from word 3 on: the word may hold several, between blanks.
// Gives the count read, or -1 when a word holds something else or there are too many.
int ReadNumbers(Number kind, double (&rgdValues)[kMaxNumbers]) {
    int iCount = 0;
    const int iWords = g_engfuncs.pfnCmd_Argc();
    for (int i = 3; i < iWords; ++i) {
        const char *p = g_engfuncs.pfnCmd_Argv(i);
        for (;;) {
            while (IsBlank(*p)) ++p;
            if (*p == '\0') break;
            if (iCount == kMaxNumbers || !ReadNumber(p, kind, &rgdValues[iCount])) return -1;
            ++iCount;
        }
    }
    return iCount;
}

struct Reading {
    Number kind;
    int iCount;
    const char *szWhat;  // what the field takes, for the refusal
};

// What a field of each kind is set from.
Reading ReadingOf(const FieldRow &field) {
    switch (field.kind) {
    case FieldKind::Float:
    case FieldKind::FloatTime:
    case FieldKind::FloatNote:
    case FieldKind::Damage: return {Number::Decimal, 1, "a decimal number"};
    case FieldKind::Vector:
    case FieldKind::VectorLength:
    case FieldKind::Color: return {Number::Decimal, 3, "three decimal numbers, \"X Y Z\" or X Y Z"};
    case FieldKind::Bytes:
        return {Number::Byte, static_cast<int>(field.iSize),
                field.iSize == 4 ? "four numbers 0 to 255" : "two numbers 0 to 255"};
    case FieldKind::Ref: return {Number::Index, 1, "an entity index, or 0 for none"};
    default: return {Number::Integer, 1, "a whole number (decimal, or 0x hexadecimal), of 32 bits"};
    }
}

// The new value of the field written into a copy of the entity's variables; false after the
// line that says why the value cannot be taken.
bool ReadValue(const char *szCommand, const FieldRow &field, entvars_t *pVars) {
    char *pField = reinterpret_cast<char *>(pVars) + field.iOffset;
    if (field.kind == FieldKind::String) {
        if (g_engfuncs.pfnCmd_Argc() > 4) {
            ConsolePrintf("%s: %s takes one text (quote a text with blanks)\n", szCommand, field.szName);
            return false;
        }
        const char *szText = g_engfuncs.pfnCmd_Argv(3);
        const string_t iText = szText[0] == '\0' ? 0 : g_engfuncs.pfnAllocString(szText);
        std::memcpy(pField, &iText, sizeof(iText));
        return true;
    }
    const Reading reading = ReadingOf(field);
    double rgdValues[kMaxNumbers] = {};
    if (ReadNumbers(reading.kind, rgdValues) != reading.iCount) {
        ConsolePrintf("%s: %s takes %s\n", szCommand, field.szName, reading.szWhat);
        return false;
    }
    switch (field.kind) {
    case FieldKind::Vector:
    case FieldKind::VectorLength:
    case FieldKind::Color: {
        const Vector vec(static_cast<float>(rgdValues[0]), static_cast<float>(rgdValues[1]),
                         static_cast<float>(rgdValues[2]));
        std::memcpy(pField, &vec, sizeof(vec));
        return true;
    }
    case FieldKind::Bytes:
        for (int i = 0; i < reading.iCount; ++i)
            pField[i] = static_cast<char>(static_cast<unsigned char>(rgdValues[i]));
        return true;
    case FieldKind::Ref: {
        // Outside the int range no entity; the refusal quotes the index as typed.
        const double dIndex = rgdValues[0];
        const bool bInt = dIndex >= INT_MIN && dIndex <= INT_MAX;
        edict_t *pTarget = nullptr;
        if (dIndex != 0) {
            pTarget = bInt ? g_engfuncs.pfnPEntityOfEntIndex(static_cast<int>(dIndex)) : nullptr;
            if (!IsValidEntity(pTarget)) {
                ConsolePrintf("%s: entity #%s is unregistered\n", szCommand, Printable(g_engfuncs.pfnCmd_Argv(3)));
                return false;
            }
        }
        std::memcpy(pField, &pTarget, sizeof(pTarget));
        return true;
    }
    default:
        if (reading.kind == Number::Decimal) {
            const float flValue = static_cast<float>(rgdValues[0]);
            std::memcpy(pField, &flValue, sizeof(flValue));
        } else {
            // Up to 32 bits, as the int holds them: 4294967295 is -1.
            const int iValue = static_cast<int>(static_cast<uint32_t>(static_cast<long long>(rgdValues[0])));
            std::memcpy(pField, &iValue, sizeof(iValue));
        }
        return true;
    }
}

// The box that new mins, maxs or size give, refused (with a line) when its minimum would lie
// above its maximum: the engine stops the server on such a box.
bool NewBox(const char *szCommand, const edict_t *pEntity, Write how, const entvars_t &vars, Vector *pvecMins,
            Vector *pvecMaxs) {
    *pvecMins = pEntity->v.mins;
    *pvecMaxs = pEntity->v.maxs;
    if (how == Write::Mins) *pvecMins = vars.mins;
    if (how == Write::Maxs) *pvecMaxs = vars.maxs;
    if (how == Write::Size) *pvecMaxs = *pvecMins + vars.size;
    const Vector &a = *pvecMins, &b = *pvecMaxs;
    if (a.x <= b.x && a.y <= b.y && a.z <= b.z) return true;
    ConsolePrintf("%s: mins (%.1f, %.1f, %.1f) would lie above maxs (%.1f, %.1f, %.1f), which the engine refuses\n",
                  szCommand, a.x, a.y, a.z, b.x, b.y, b.z);
    return false;
}

// A new solid, movetype, model or modelindex that would make an entity the engine stops on,
// refused with a line: a solid that names no solid type, a negative modelindex (one past the
// models the engine holds it names when it reads it), a SOLID_BSP entity (the world apart) that
// does not move as a pusher or has no brush model ("*N"), which a trace that meets it stops on.
bool SoundShape(const char *szCommand, const edict_t *pEntity, const FieldRow &field, const entvars_t &vars) {
    const char *szName = field.szName;
    if (std::strcmp(szName, "solid") != 0 && std::strcmp(szName, "movetype") != 0 && std::strcmp(szName, "model") != 0 &&
        std::strcmp(szName, "modelindex") != 0)
        return true;
    if (vars.solid < SOLID_NOT || vars.solid > SOLID_BSP) {
        ConsolePrintf("%s: solid %d names no solid type (0 to 4), which the engine stops on\n", szCommand, vars.solid);
        return false;
    }
    if (vars.modelindex < 0) {
        ConsolePrintf("%s: modelindex %d names no model, which the engine stops on\n", szCommand, vars.modelindex);
        return false;
    }
    if (vars.solid != SOLID_BSP || g_engfuncs.pfnIndexOfEdict(pEntity) == 0) return true;
    if (vars.movetype != MOVETYPE_PUSH && vars.movetype != MOVETYPE_PUSHSTEP) {
        ConsolePrintf("%s: a SOLID_BSP entity must move as MOVETYPE_PUSH or MOVETYPE_PUSHSTEP, which the engine stops "
                      "on when a trace meets it\n",
                      szCommand);
        return false;
    }
    if (STRING(vars.model)[0] != '*') {
        ConsolePrintf("%s: a SOLID_BSP entity needs a brush model (\"*N\"), which the engine stops on when a trace "
                      "meets it\n",
                      szCommand);
        return false;
    }
    return true;
}

}  // namespace

void CmdSetent() {
    const char *szCommand = g_engfuncs.pfnCmd_Argv(0);
    if (g_engfuncs.pfnCmd_Argc() < 4) {
        ConsolePrintf("Usage: \"%s N FIELD VALUE\"\n", szCommand);
        return;
    }
    edict_t *pEntity = EntityOfArgument(1, "N FIELD VALUE");
    if (pEntity == nullptr) return;
    const FieldRow *pField = FindEntityField(g_engfuncs.pfnCmd_Argv(2));
    if (pField == nullptr) {
        PrintUnknownField(szCommand, g_engfuncs.pfnCmd_Argv(2));
        return;
    }
    const WriteRule *pRule = RuleOf(*pField);
    if (pRule != nullptr && pRule->how == Write::Refused) {
        ConsolePrintf("%s: %s cannot be set: %s\n", szCommand, pField->szName, pRule->szWhy);
        return;
    }
    entvars_t vars = pEntity->v;
    if (!ReadValue(szCommand, *pField, &vars)) return;
    const Write how = pRule != nullptr ? pRule->how : Write::Record;
    Vector vecMins, vecMaxs;
    if (how != Write::Record && how != Write::Origin && !NewBox(szCommand, pEntity, how, vars, &vecMins, &vecMaxs))
        return;
    if (!SoundShape(szCommand, pEntity, *pField, vars)) return;

    PrintEntityField(pEntity->v, *pField);
    if (how == Write::Record)
        std::memcpy(reinterpret_cast<char *>(&pEntity->v) + pField->iOffset,
                    reinterpret_cast<const char *>(&vars) + pField->iOffset, pField->iSize);
    else if (how == Write::Origin)
        g_engfuncs.pfnSetOrigin(pEntity, vars.origin.Base());  // linked again at its new place
    else
        g_engfuncs.pfnSetSize(pEntity, vecMins.Base(), vecMaxs.Base());
    PrintEntityField(pEntity->v, *pField);
}
