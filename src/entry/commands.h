// The console commands, one row each in their registration order: name, usage line, a one-line
// help and the handler. Every user expands the list with a row macro of its own, so that the
// registration, the tests and the fuzz harness read the same rows.
#pragma once

#define QUORBEX_COMMANDS(ROW)                                                                                     \
    ROW("listent", "listent [filter]", "lists the entities whose class name contains the filter", CmdListent)     \
    ROW("printent", "printent N", "prints all variables of entity N", CmdPrintent)                                \
    ROW("search", "search [radius]", "lists the entities near the local player that are in its sight", CmdSearch) \
    ROW("asearch", "asearch [radius]", "lists all the entities near the local player", CmdAsearch)                \
    ROW("traceline", "traceline [distance] [ignore_monsters] [ignore_glass]",                                     \
        "traces a line from the player's eyes and prints the result", CmdTraceline)                               \
    ROW("tracehull", "tracehull [distance] [ignore_monsters] [ignore_glass] [hull]",                              \
        "traces a hull from the player's eyes and prints the result", CmdTracehull)                               \
    ROW("tracetexture", "tracetexture", "prints the texture the player looks at and its material type",           \
        CmdTracetexture)                                                                                          \
    ROW("pointcontents", "pointcontents", "prints the contents at the player's position", CmdPointcontents)       \
    ROW("locate", "locate X Y Z", "points a beam at a position", CmdLocate)                                       \
    ROW("teleport", "teleport X Y Z", "moves the player to a position", CmdTeleport)                              \
    ROW("dumpglobals", "dumpglobals", "prints the engine's global variables", CmdDumpglobals)                     \
    ROW("extract", "extract FILE [TARGET]", "copies a file of the engine's file cache into the game directory",   \
        CmdExtract)                                                                                               \
    ROW("getpos", "getpos", "prints the player's origin and view angles and a line to teleport back", CmdGetpos)  \
    ROW("aiment", "aiment", "prints all variables of the entity the player looks at", CmdAiment)                  \
    ROW("countents", "countents [filter]", "counts the entities of each class name that contains the filter",     \
        CmdCountents)                                                                                             \
    ROW("god", "god [0 or 1]", "switches god mode (iaintnocheater) and prints its new state", CmdGod)             \
    ROW("noclip", "noclip [0 or 1]", "switches no-clip (iaintnobirdie) and prints its new state", CmdNoclip)
