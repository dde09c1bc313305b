// The entity list line, shared by listent, search and asearch, and the lines around a list.
#pragma once

#include "../host/host.h"

// Column header printed after a list's first line.
constexpr char kListHeader[] = "index CLASSNAME [\"netname\"] (model): absmin (x, y, z); size (x, y, z); distance d\n";

// Prints the list line of a valid entity: index, classname, the netname and info-key model of
// a "player" (else the model field), box minimum and size, distance from the local client.
void PrintEntityLine(edict_t *pEntity);

// The closing line of a list.
void PrintListEnd(int iCount);
