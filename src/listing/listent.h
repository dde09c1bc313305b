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

// The distance shown in the list line for a box centre: from the local client's origin, or -1
// without a local client and for the centres that mean "nowhere".
float EntityDistance(const Vector &vecCentre);

// The closing line of a list.
void PrintListEnd(int iCount);
