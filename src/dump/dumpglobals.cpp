// dumpglobals: every field of the engine's globalvars_t, one line each in the record's order.
// Arguments are ignored. Pointers are shown as their 32-bit values, as on the 32-bit server;
// a text from the string pool is shown up to kMaxShownText characters, so that its line stays
// whole.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>

#include "../host/hostapi.h"
#include "../output/print.h"
#include "../state/localstate.h"
#include "decoders.h"
#include "dump.h"

namespace {

enum class GlobalKind : unsigned char {
    Float,       // three decimals
    FloatSix,    // six decimals
    String,      // the offset in hexadecimal and its text
    Vector,
    Int,
    Pointer,     // the 32-bit value in signed decimal and in hexadecimal
    TraceEnt,    // the entity hit by the last trace, or its reference value
    HitGroup,    // the value, a word and the value again
    TraceFlags,  // the value and FTRACE_SIMPLEBOX or none
    MsgEntity,   // the entity index of the last message's destination and its name
};

struct GlobalField {
    const char *szName;
    size_t iOffset;
    size_t iSize;
    GlobalKind kind;
};

// Name, place and size of a globalvars_t member.
#define GLOBAL(member) #member, offsetof(globalvars_t, member), sizeof(globalvars_t::member)

constexpr GlobalField kGlobalFields[] = {
    {GLOBAL(time), GlobalKind::Float},
    {GLOBAL(frametime), GlobalKind::FloatSix},
    {GLOBAL(force_retouch), GlobalKind::Float},
    {GLOBAL(mapname), GlobalKind::String},
    {GLOBAL(startspot), GlobalKind::String},
    {GLOBAL(deathmatch), GlobalKind::Float},
    {GLOBAL(coop), GlobalKind::Float},
    {GLOBAL(teamplay), GlobalKind::Float},
    {GLOBAL(serverflags), GlobalKind::FloatSix},
    {GLOBAL(found_secrets), GlobalKind::Float},
    {GLOBAL(v_forward), GlobalKind::Vector},
    {GLOBAL(v_up), GlobalKind::Vector},
    {GLOBAL(v_right), GlobalKind::Vector},
    {GLOBAL(trace_allsolid), GlobalKind::Float},
    {GLOBAL(trace_startsolid), GlobalKind::Float},
    {GLOBAL(trace_fraction), GlobalKind::Float},
    {GLOBAL(trace_endpos), GlobalKind::Vector},
    {GLOBAL(trace_plane_normal), GlobalKind::Vector},
    {GLOBAL(trace_plane_dist), GlobalKind::Float},
    {GLOBAL(trace_ent), GlobalKind::TraceEnt},
    {GLOBAL(trace_inopen), GlobalKind::Float},
    {GLOBAL(trace_inwater), GlobalKind::Float},
    {GLOBAL(trace_hitgroup), GlobalKind::HitGroup},
    {GLOBAL(trace_flags), GlobalKind::TraceFlags},
    {GLOBAL(msg_entity), GlobalKind::MsgEntity},
    {GLOBAL(cdAudioTrack), GlobalKind::Int},
    {GLOBAL(maxClients), GlobalKind::Int},
    {GLOBAL(maxEntities), GlobalKind::Int},
    {GLOBAL(pStringBase), GlobalKind::Pointer},
    {GLOBAL(pSaveData), GlobalKind::Pointer},
    {GLOBAL(vecLandmarkOffset), GlobalKind::Vector},
};

#undef GLOBAL

constexpr bool SizeFitsKind(const GlobalField &field) {
    switch (field.kind) {
    case GlobalKind::Vector: return field.iSize == sizeof(Vector);
    case GlobalKind::Pointer:
    case GlobalKind::TraceEnt: return field.iSize == sizeof(void *);
    default: return field.iSize == 4;
    }
}

// Every member once, in declaration order, with nothing between two rows but alignment padding.
constexpr bool FieldsCoverRecord() {
    size_t iNext = 0;
    for (const GlobalField &field : kGlobalFields) {
        if (field.iOffset < iNext || field.iOffset - iNext >= alignof(void *)) return false;
        if (!SizeFitsKind(field)) return false;
        iNext = field.iOffset + field.iSize;
    }
    return sizeof(globalvars_t) - iNext < alignof(globalvars_t);
}

static_assert(std::size(kGlobalFields) == 31, "one row for each of the 31 members of globalvars_t");
static_assert(FieldsCoverRecord(), "the rows follow globalvars_t member by member");

template <typename T>
T FieldValue(const globalvars_t &globals, const GlobalField &field) {
    T value;
    std::memcpy(&value, reinterpret_cast<const char *>(&globals) + field.iOffset, sizeof(T));
    return value;
}

// A pointer as the 32-bit server holds it; on a 64-bit build, its low 32 bits.
unsigned int PointerValue(const void *p) {
    return static_cast<unsigned int>(reinterpret_cast<uintptr_t>(p) & 0xFFFFFFFFu);
}

void PrintGlobalField(const globalvars_t &globals, const GlobalField &field) {
    const char *szName = field.szName;
    switch (field.kind) {
    case GlobalKind::Float:
        ConsolePrintf("gpGlobals->%s = %.3f\n", szName, FieldValue<float>(globals, field));
        break;
    case GlobalKind::FloatSix:
        ConsolePrintf("gpGlobals->%s = %f\n", szName, FieldValue<float>(globals, field));
        break;
    case GlobalKind::String: {
        const string_t iText = FieldValue<string_t>(globals, field);
        ConsolePrintf("gpGlobals->%s = 0x%x (%.*s)\n", szName, static_cast<unsigned int>(iText), kMaxShownText,
                      STRING(iText));
        break;
    }
    case GlobalKind::Vector: {
        const Vector vec = FieldValue<Vector>(globals, field);
        ConsolePrintf("gpGlobals->%s = Vector (%.1f, %.1f, %.1f)\n", szName, vec.x, vec.y, vec.z);
        break;
    }
    case GlobalKind::Int:
        ConsolePrintf("gpGlobals->%s = %d\n", szName, FieldValue<int>(globals, field));
        break;
    case GlobalKind::Pointer: {
        const unsigned int iValue = PointerValue(FieldValue<const void *>(globals, field));
        ConsolePrintf("gpGlobals->%s = %d (0x%x)\n", szName, static_cast<int>(iValue), iValue);
        break;
    }
    case GlobalKind::TraceEnt: {
        // The world has offset 0 and takes the second form, with its reference value.
        edict_t *pEntity = FieldValue<edict_t *>(globals, field);
        if (IsValidEntity(pEntity))
            ConsolePrintf("gpGlobals->%s = Entity #%d (\"%.*s\")\n", szName, g_engfuncs.pfnIndexOfEdict(pEntity),
                          kMaxShownText, STRING(pEntity->v.classname));
        else
            ConsolePrintf("gpGlobals->%s = 0x%x (NULLENT)\n", szName, PointerValue(pEntity));
        break;
    }
    case GlobalKind::HitGroup: {
        const int iValue = FieldValue<int>(globals, field);
        ConsolePrintf("gpGlobals->%s = %d (%s%d)\n", szName, iValue, iValue == 0 ? "nothing - " : "body part #",
                      iValue);
        break;
    }
    case GlobalKind::TraceFlags: {
        const int iValue = FieldValue<int>(globals, field);
        ConsolePrintf("gpGlobals->%s = %d (%s)\n", szName, iValue, (iValue & 1) ? "FTRACE_SIMPLEBOX" : "none");
        break;
    }
    case GlobalKind::MsgEntity: {
        // No validity test: index 0 names the world. Without an entity the name is empty.
        const int iValue = FieldValue<int>(globals, field);
        const edict_t *pEntity = g_engfuncs.pfnPEntityOfEntIndex(iValue);
        const char *szEntityName = pEntity != nullptr ? EntityDisplayName(pEntity) : "";
        ConsolePrintf("gpGlobals->%s = %d (destination of message is entity #%d - \"%.*s\")\n", szName, iValue,
                      iValue, kMaxShownText, szEntityName);
        break;
    }
    }
}

}  // namespace

void CmdDumpglobals() {
    ConsolePrintf("Global game variables (globalvars_t):\n");
    for (const GlobalField &field : kGlobalFields) PrintGlobalField(*gpGlobals, field);
}
