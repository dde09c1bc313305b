// The entity list line, shared by listent, search and asearch, and the lines around a list.
#pragma once

#include "../../sdk/sdk.h"

// Column header printed after a list's first line.
constexpr char kListHeader[] = "index CLASSNAME [\"netname\"] (model): absmin (x, y, z); size (x, y, z); distance d\n";

// What a list line shows after the distance: nothing (listent, search, asearch), or the
// entity's targetname and target (findent).
enum class ListLineNames { None, Targets };

// Prints the list line of a valid entity: index, classname, the netname and info-key model of
// a "player" (else the model field), box minimum and size, distance from the local client.
void PrintEntityLine(edict_t *pEntity, ListLineNames names = ListLineNames::None);

// The closing line of a list.
void PrintListEnd(int iCount);
