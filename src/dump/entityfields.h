// The entity dump's field table as printent, setent and watchent share it: finding a field by
// its name, a field's value as its dump line shows it, the line itself, and the index argument
// that names an entity (dump.h).
#pragma once

#include <cstddef>

#include "../../sdk/sdk.h"
#include "fields.h"

constexpr int kEntityFieldCount = 123;       // the members of entvars_t
constexpr size_t kMaxFieldNameLength = 127;  // a field word longer than this is shown cut

// The rows, in the record's order.
const FieldRow &EntityField(int i);
// The row of the field of this exact name (case counts), or null.
const FieldRow *FindEntityField(const char *szName);
// The row's place in the table.
int EntityFieldIndex(const FieldRow &field);

// The value part of the field's dump line (after " = "), cut to the buffer. With bCurrentTime
// false the time fields leave out "(current time is ...)".
void FormatEntityValue(const entvars_t &vars, const FieldRow &field, bool bCurrentTime, char *szOut, size_t iSize);
// The field's dump line: "pEntity->v.NAME = VALUE\n".
void PrintEntityField(const entvars_t &vars, const FieldRow &field);
// The refusal of a word that names no field, with the fields whose names are close to it.
void PrintUnknownField(const char *szCommand, const char *szWord);
