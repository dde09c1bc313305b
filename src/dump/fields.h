// The field table that both dumps walk, in the way classic engine code prints a record by
// walking its field definitions: one row {name, offset, size, kind, decoder} for each member
// of the record, the kinds of value, and the compile-time check that a table covers its record.
// Each dump keeps its own rows and the printing of its kinds.
#pragma once

#include <cstddef>
#include <cstring>

#include "decoders.h"

enum class FieldKind : unsigned char {
    // Both dumps.
    Float,   // three decimals
    Vector,  // three components
    Int,
    // The entity dump (printent).
    String,        // offset, then its text in quotes
    VectorLength,  // three components, Length and Length2D
    FloatTime,     // the float and the current time
    IntTime,       // the int and the current time
    Named,         // the int and its name from an enumeration decoder
    Ref,           // EntityRefText of an edict reference
    ModelName,     // the int and a name from the model; none is known, so the empty text
    FlagNames,     // the int and the names of its bits from a flag table
    BitDigits,     // the int and its 32-digit bit picture
    FloatNote,     // the float and a fixed remark on its unit
    Bytes,         // the bytes of a small array, unsigned, in braces
    Color,         // three components and "(RGB)"
    Damage,        // the float and its damage mode
    Hex,           // the int in decimal and in upper-case hexadecimal
    // The globals dump (dumpglobals).
    FloatSix,    // six decimals
    HexString,   // the offset in hexadecimal and its text
    Pointer,     // the 32-bit value in signed decimal and in hexadecimal
    TraceEnt,    // the entity hit by the last trace, or its reference value
    HitGroup,    // the value, a word and the value again
    TraceFlags,  // the value and FTRACE_SIMPLEBOX or none
    MsgEntity,   // the entity index of the last message's destination and its name
};

// The dump whose printer knows a kind: both, the entity dump or the globals dump. The kinds
// are declared in these three groups.
enum class FieldDump : unsigned char { Both, Entity, Globals };

constexpr FieldDump DumpOfKind(FieldKind kind) {
    if (kind <= FieldKind::Int) return FieldDump::Both;
    return kind <= FieldKind::Hex ? FieldDump::Entity : FieldDump::Globals;
}

// What turns a Named, FlagNames or FloatNote field into words.
struct FieldDecoder {
    const char *(*pfnName)(int) = nullptr;
    const BitNameTable *pBits = nullptr;
    const char *szNote = nullptr;

    constexpr FieldDecoder() = default;
    constexpr FieldDecoder(const char *(*pfn)(int)) : pfnName(pfn) {}
    constexpr FieldDecoder(const BitNameTable *pTable) : pBits(pTable) {}
    constexpr FieldDecoder(const char *sz) : szNote(sz) {}
};

struct FieldRow {
    const char *szName;
    size_t iOffset;
    size_t iSize;
    FieldKind kind;
    FieldDecoder decoder = {};
};

// Name, place and size of a member of a record.
#define FIELD_OF(Record, member) #member, offsetof(Record, member), sizeof(Record::member)

// The size that a field of each kind must have, and the decoder it needs.
constexpr bool SizeFitsKind(const FieldRow &field) {
    switch (field.kind) {
    case FieldKind::Vector:
    case FieldKind::VectorLength:
    case FieldKind::Color: return field.iSize == sizeof(Vector);
    case FieldKind::Ref:
    case FieldKind::TraceEnt: return field.iSize == sizeof(edict_t *);
    case FieldKind::Pointer: return field.iSize == sizeof(void *);
    case FieldKind::Bytes: return field.iSize >= 1 && field.iSize <= 4;
    case FieldKind::Named: return field.iSize == sizeof(int) && field.decoder.pfnName != nullptr;
    case FieldKind::FlagNames: return field.iSize == sizeof(int) && field.decoder.pBits != nullptr;
    case FieldKind::FloatNote: return field.iSize == sizeof(float) && field.decoder.szNote != nullptr;
    default: return field.iSize == 4;
    }
}

// The table covers the record: every member once, in declaration order, with nothing between
// two rows but alignment padding, a size that suits the row's kind, and a kind that the dump
// prints.
template <typename Record, size_t N>
constexpr bool FieldsCoverRecord(const FieldRow (&rows)[N], FieldDump dump) {
    size_t iNext = 0;
    for (const FieldRow &field : rows) {
        if (field.iOffset < iNext || field.iOffset - iNext >= alignof(void *)) return false;
        if (!SizeFitsKind(field)) return false;
        if (DumpOfKind(field.kind) != FieldDump::Both && DumpOfKind(field.kind) != dump) return false;
        iNext = field.iOffset + field.iSize;
    }
    return sizeof(Record) - iNext < alignof(Record);
}

// The value of a field, read from its place in the record.
template <typename T>
T FieldValue(const void *pRecord, const FieldRow &field) {
    T value;
    std::memcpy(&value, static_cast<const char *>(pRecord) + field.iOffset, sizeof(T));
    return value;
}
