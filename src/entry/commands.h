// The console commands, one row each in their registration order: name, usage line, a one-line
// help and the handler. Every user expands the list with a row macro of its own, so that the
// registration, the tests and the fuzz harness read the same rows.
#pragma once

// Expands to one ROW call per command with nothing between the calls, so the row macro supplies
// its own separator: the registration's turns the getpos row into {"getpos", CmdGetpos}, and drops
// usage and help. A new row is thereby registered with no other edit there, provided its handler
// takes no arguments, returns void and is declared where the list is expanded. Adjacent literals
// join into a single help argument, so a space at a break must stand inside the quotes. Each row
// but the last needs its trailing backslash, and a // comment inside the list would swallow the
// rows after it.
#define QUORBEX_COMMANDS(ROW)                                                                                          \
    ROW("listent", "listent [filter]",                                                                                 \
        "lists the entities whose class name contains the filter (case-sensitive; none: all); boxes in green only "    \
        "those in view",                                                                                               \
        CmdListent)                                                                                                    \
    ROW("printent", "printent N [FIELD...]",                                                                           \
        "prints all variables of entity N (0 is the world), or only the fields named; outlines it in green if it is "  \
        "in view (all variables only)",                                                                                \
        CmdPrintent)                                                                                                   \
    ROW("search", "search [radius]",                                                                                   \
        "lists the entities within the radius of the local player that it can see, and boxes each; radius 1 to "       \
        "10000, default 500",                                                                                          \
        CmdSearch)                                                                                                     \
    ROW("asearch", "asearch [radius]",                                                                                 \
        "lists every entity within the radius of the local player, seen or not, and boxes each; default 500",          \
        CmdAsearch)                                                                                                    \
    ROW("traceline", "traceline [distance] [ignore_monsters] [ignore_glass]",                                          \
        "traces a line from the player's eyes along its view and prints the result; distance 1 to 10000, default "     \
        "10000",                                                                                                       \
        CmdTraceline)                                                                                                  \
    ROW("tracehull", "tracehull [distance] [ignore_monsters] [ignore_glass] [hull name]",                              \
        "the same with a hull, named by its word (a number is always the distance): point_hull (no size), "            \
        "human_hull (standing player), large_hull (big monster) or head_hull (crouching player; the default)",         \
        CmdTracehull)                                                                                                  \
    ROW("tracetexture", "tracetexture",                                                                                \
        "prints the texture the player looks at (9999 units ahead) and its material type", CmdTracetexture)            \
    ROW("pointcontents", "pointcontents", "prints the contents at the player's position", CmdPointcontents)            \
    ROW("locate", "locate X Y Z", "points a beam at a position", CmdLocate)                                            \
    ROW("teleport", "teleport X Y Z [PITCH YAW ROLL]",                                                                 \
        "moves the player to a position, and turns its view when angles are given", CmdTeleport)                       \
    ROW("dumpglobals", "dumpglobals", "prints the engine's global variables", CmdDumpglobals)                          \
    ROW("extract", "extract FILE [TARGET]",                                                                            \
        "copies a file of the engine's file cache into the game directory; the target's folder must exist",           \
        CmdExtract)                                                                                                    \
    ROW("getpos", "getpos",                                                                                            \
        "prints the player's origin and view angles, and the teleport line that brings it back there, facing the "     \
        "same way",                                                                                                    \
        CmdGetpos)                                                                                                     \
    ROW("aiment", "aiment",                                                                                            \
        "prints all variables of the entity the player looks at (traceline's line), as printent does; or where the "   \
        "line meets the world or ends",                                                                                \
        CmdAiment)                                                                                                     \
    ROW("countents", "countents [filter]",                                                                             \
        "counts the entities of each class name that contains the filter (as listent's), the most first, and the "     \
        "total",                                                                                                       \
        CmdCountents)                                                                                                  \
    ROW("godmode", "godmode [0 or 1]",                                                                                 \
        "switches god mode (iaintnocheater): turns it over, or sets it, and prints its state", CmdGodmode)             \
    ROW("noclipmode", "noclipmode [0 or 1]",                                                                           \
        "switches no-clip (iaintnobirdie): turns it over, or sets it, and prints its state", CmdNoclipmode)            \
    ROW("findent", "findent TEXT",                                                                                     \
        "lists the entities whose class name, targetname, target, netname or model contains the text "                 \
        "(case-sensitive), with their targetname and target; boxes in green those in view",                            \
        CmdFindent)                                                                                                    \
    ROW("setent", "setent N FIELD VALUE",                                                                              \
        "sets one variable of entity N (a number, a vector as X Y Z, a text, an entity index or 0) and prints it "     \
        "before and after; origin and sizes go through the engine, which links the entity again",                      \
        CmdSetent)                                                                                                     \
    ROW("watchent", "watchent N [FIELD...], watchent off",                                                             \
        "at each frame, a line for each variable of entity N (or each field named) that changed, with the time; one "  \
        "watch at a time, which ends with the entity or the map",                                                      \
        CmdWatchent)                                                                                                   \
    ROW("useent", "useent N",                                                                                          \
        "makes the game use entity N with the local player as activator and caller, as pressing use on it", CmdUseent)
