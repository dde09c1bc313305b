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
#include "fields.h"

namespace {

// Name, place and size of a globalvars_t member.
#define GLOBAL(member) FIELD_OF(globalvars_t, member)

constexpr FieldRow kGlobalFields[] = {
    {GLOBAL(time), FieldKind::Float},
    {GLOBAL(frametime), FieldKind::FloatSix},
    {GLOBAL(force_retouch), FieldKind::Float},
    {GLOBAL(mapname), FieldKind::HexString},
    {GLOBAL(startspot), FieldKind::HexString},
    {GLOBAL(deathmatch), FieldKind::Float},
    {GLOBAL(coop), FieldKind::Float},
    {GLOBAL(teamplay), FieldKind::Float},
    {GLOBAL(serverflags), FieldKind::FloatSix},
    {GLOBAL(found_secrets), FieldKind::Float},
    {GLOBAL(v_forward), FieldKind::Vector},
    {GLOBAL(v_up), FieldKind::Vector},
    {GLOBAL(v_right), FieldKind::Vector},
    {GLOBAL(trace_allsolid), FieldKind::Float},
    {GLOBAL(trace_startsolid), FieldKind::Float},
    {GLOBAL(trace_fraction), FieldKind::Float},
    {GLOBAL(trace_endpos), FieldKind::Vector},
    {GLOBAL(trace_plane_normal), FieldKind::Vector},
    {GLOBAL(trace_plane_dist), FieldKind::Float},
    {GLOBAL(trace_ent), FieldKind::TraceEnt},
    {GLOBAL(trace_inopen), FieldKind::Float},
    {GLOBAL(trace_inwater), FieldKind::Float},
    {GLOBAL(trace_hitgroup), FieldKind::HitGroup},
    {GLOBAL(trace_flags), FieldKind::TraceFlags},
    {GLOBAL(msg_entity), FieldKind::MsgEntity},
    {GLOBAL(cdAudioTrack), FieldKind::Int},
    {GLOBAL(maxClients), FieldKind::Int},
    {GLOBAL(maxEntities), FieldKind::Int},
    {GLOBAL(pStringBase), FieldKind::Pointer},
    {GLOBAL(pSaveData), FieldKind::Pointer},
    {GLOBAL(vecLandmarkOffset), FieldKind::Vector},
};

#undef GLOBAL

static_assert(std::size(kGlobalFields) == 31, "one row for each of the 31 members of globalvars_t");
static_assert(FieldsCoverRecord<globalvars_t>(kGlobalFields, FieldDump::Globals),
              "the rows follow globalvars_t member by member");

// A pointer as the 32-bit server holds it; on a 64-bit build, its low 32 bits.
unsigned int PointerValue(const void *p) {
    return static_cast<unsigned int>(reinterpret_cast<uintptr_t>(p) & 0xFFFFFFFFu);
}

// "gpGlobals->NAME = ", the start of a line built piece by piece (the numbers' printf
// formatting would be most of the line's cost).
TextWriter Start(const char *szName) {
    TextWriter line = ConsoleLine();
    line.Text("gpGlobals->").Text(szName).Text(" = ");
    return line;
}

void PrintGlobalField(const globalvars_t &globals, const FieldRow &field) {
    const char *szName = field.szName;
    switch (field.kind) {
    case FieldKind::Float:
        PrintConsoleLine(Start(szName).Fixed(FieldValue<float>(&globals, field), 3).Text("\n"));
        break;
    case FieldKind::FloatSix:
        PrintConsoleLine(Start(szName).Fixed(FieldValue<float>(&globals, field), 6).Text("\n"));
        break;
    case FieldKind::HexString: {
        const string_t iText = FieldValue<string_t>(&globals, field);
        ConsolePrintf("gpGlobals->%s = 0x%x (%s)\n", szName, static_cast<unsigned int>(iText),
                      Printable(STRING(iText), kMaxShownText));
        break;
    }
    case FieldKind::Vector: {
        const Vector vec = FieldValue<Vector>(&globals, field);
        PrintConsoleLine(Start(szName).Text("Vector (").Components(vec, 1).Text(")\n"));
        break;
    }
    case FieldKind::Int: PrintConsoleLine(Start(szName).Int(FieldValue<int>(&globals, field)).Text("\n")); break;
    case FieldKind::Pointer: {
        const unsigned int iValue = PointerValue(FieldValue<const void *>(&globals, field));
        PrintConsoleLine(Start(szName).Int(static_cast<int>(iValue)).Text(" (0x").Hex(iValue).Text(")\n"));
        break;
    }
    case FieldKind::TraceEnt: {
        // The world has offset 0 and takes the second form, with its reference value.
        edict_t *pEntity = FieldValue<edict_t *>(&globals, field);
        if (IsValidEntity(pEntity))
            ConsolePrintf("gpGlobals->%s = Entity #%d (\"%s\")\n", szName, g_engfuncs.pfnIndexOfEdict(pEntity),
                          Printable(STRING(pEntity->v.classname), kMaxShownText));
        else
            ConsolePrintf("gpGlobals->%s = 0x%x (NULLENT)\n", szName, PointerValue(pEntity));
        break;
    }
    case FieldKind::HitGroup: {
        const int iValue = FieldValue<int>(&globals, field);
        ConsolePrintf("gpGlobals->%s = %d (%s%d)\n", szName, iValue, iValue == 0 ? "nothing - " : "body part #",
                      iValue);
        break;
    }
    case FieldKind::TraceFlags: {
        const int iValue = FieldValue<int>(&globals, field);
        ConsolePrintf("gpGlobals->%s = %d (%s)\n", szName, iValue, (iValue & 1) ? "FTRACE_SIMPLEBOX" : "none");
        break;
    }
    case FieldKind::MsgEntity: {
        // No validity test: index 0 names the world. Without an entity the name is empty.
        const int iValue = FieldValue<int>(&globals, field);
        const edict_t *pEntity = g_engfuncs.pfnPEntityOfEntIndex(iValue);
        const char *szEntityName = pEntity != nullptr ? EntityDisplayName(pEntity) : "";
        ConsolePrintf("gpGlobals->%s = %d (destination of message is entity #%d - \"%s\")\n", szName, iValue, iValue,
                      Printable(szEntityName, kMaxShownText));
        break;
    }
    default: break;  // the entity dump's kinds: no row holds one (the static_assert above)
    }
}

}  // namespace

void CmdDumpglobals() {
    ConsolePrintf("Global game variables (globalvars_t):\n");
    for (const FieldRow &field : kGlobalFields) PrintGlobalField(*gpGlobals, field);
}
