// The sandbox's own console commands: loading maps, connecting clients, running frames and
// making the game act, each through the engine and the host as a real server would.
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "console.h"

namespace sbc {

namespace {

using Words = std::vector<std::string>;

struct Command {
    const char *name;
    const char *usage;
    const char *help;
    void (*run)(Console &, const Words &);
};

std::string Arg(const Words &w, size_t i) { return i < w.size() ? w[i] : std::string(); }

std::string Rest(const Words &w, size_t from) {
    std::string text;
    for (size_t i = from; i < w.size(); ++i) text += (i > from ? " " : "") + w[i];
    return text;
}

// An entity given by its index on the command line; prints why when there is none.
edict_t *EntityArg(Console &c, const Words &w, size_t i) {
    std::string text = Arg(w, i);
    char *end = nullptr;
    long index = std::strtol(text.c_str(), &end, 10);
    edict_t *e = (text.empty() || *end != '\0') ? nullptr : c.sv.Engine().pfnPEntityOfEntIndex(static_cast<int>(index));
    if (e == nullptr) std::printf("%s: no entity %s\n", w[0].c_str(), text.empty() ? "given" : text.c_str());
    return e;
}

Vector VectorArgs(const Words &w, size_t from) {
    return Vector(std::strtof(Arg(w, from).c_str(), nullptr), std::strtof(Arg(w, from + 1).c_str(), nullptr),
                  std::strtof(Arg(w, from + 2).c_str(), nullptr));
}

void CmdQuit(Console &c, const Words &) { c.quit = true; }
void CmdHelp(Console &, const Words &);

void CmdEcho(Console &, const Words &w) { std::printf("%s\n", Rest(w, 1).c_str()); }

void CmdExec(Console &c, const Words &w) {
    if (!ExecFile(c, Arg(w, 1))) std::printf("couldn't exec %s\n", Arg(w, 1).c_str());
}

void CmdMap(Console &c, const Words &w) { c.sv.LoadMap(Arg(w, 1)); }

void CmdConnect(Console &c, const Words &w) {
    edict_t *e = c.sv.Connect(Arg(w, 1), w.size() > 2 ? Arg(w, 2) : "192.168.0.2:27005");
    if (e)
        std::printf("%s connected as client %d from %s\n", Arg(w, 1).c_str(), c.sv.IndexOf(e),
                    w.size() > 2 ? Arg(w, 2).c_str() : "192.168.0.2:27005");
}

void CmdDisconnect(Console &c, const Words &w) {
    int n = std::atoi(Arg(w, 1).c_str());
    if (!c.sv.IsConnected(n)) {
        std::printf("disconnect: no client in slot %s\n", Arg(w, 1).c_str());
        return;
    }
    c.sv.Disconnect(c.sv.Edict(n));
}

void CmdStatus(Console &c, const Words &) {
    sandbox::Server &sv = c.sv;
    int used = 0;
    for (int i = 0; i < sv.Globals().maxEntities; ++i)
        if (!sv.Edict(i)->free) ++used;
    std::printf("map: %s, time %.1f, %d of %d entity slots in use\n", sv.MapName().c_str(), sv.Globals().time, used,
                sv.Globals().maxEntities);
    for (int i = 1; i <= sv.Globals().maxClients; ++i) {
        if (!sv.IsConnected(i)) continue;
        const entvars_t &v = sv.Edict(i)->v;
        std::printf("#%d \"%s\" %s at (%.1f %.1f %.1f) facing (%.1f %.1f %.1f)%s\n", i, sv.String(v.netname),
                    sv.Client(i).address.c_str(), v.origin.x, v.origin.y, v.origin.z, v.v_angle.x, v.v_angle.y,
                    v.v_angle.z, sv.Edict(i) == sv.LocalPlayer() ? " (local)" : "");
    }
}

void CmdFrame(Console &c, const Words &w) { c.sv.RunFrames(w.size() > 1 ? std::atoi(Arg(w, 1).c_str()) : 1); }

void CmdThink(Console &c, const Words &w) {
    if (edict_t *e = EntityArg(c, w, 1)) c.sv.EngineToGame().pfnThink(e);
}

template <int Which>
void CmdPair(Console &c, const Words &w) {
    edict_t *a = EntityArg(c, w, 1);
    edict_t *b = a ? EntityArg(c, w, 2) : nullptr;
    if (!a || !b) return;
    const DLL_FUNCTIONS &g = c.sv.EngineToGame();
    if (Which == 0) g.pfnTouch(a, b);
    if (Which == 1) g.pfnUse(a, b);
    if (Which == 2) g.pfnBlocked(a, b);
}

void CmdSave(Console &c, const Words &) { c.sv.SaveGame(); }
void CmdLoad(Console &c, const Words &) { c.sv.LoadGame(); }

void CmdSay(Console &c, const Words &w) { c.sv.GameSay(0, Rest(w, 1) + "\n"); }

void CmdAlert(Console &c, const Words &w) {
    c.sv.GameAlert(static_cast<ALERT_TYPE>(std::atoi(Arg(w, 1).c_str())), Rest(w, 2) + "\n");
}

void CmdSpawn(Console &c, const Words &w) {
    if (w.size() < 2 || w.size() % 2 != 0) {
        std::printf("usage: spawn CLASSNAME [key value] ...\n");
        return;
    }
    std::vector<std::pair<std::string, std::string>> keys;
    for (size_t i = 2; i + 1 < w.size(); i += 2) keys.emplace_back(w[i], w[i + 1]);
    edict_t *e = c.sv.GameSpawn(w[1], keys);
    if (e) std::printf("spawned %s as entity %d\n", w[1].c_str(), c.sv.IndexOf(e));
}

void CmdSetpos(Console &c, const Words &w) {
    edict_t *local = c.sv.LocalPlayer();
    if (!local) {
        std::printf("setpos: no local player\n");
        return;
    }
    Vector v = VectorArgs(w, 1);
    c.sv.Engine().pfnSetOrigin(local, v.Base());
}

void CmdSetang(Console &c, const Words &w) {
    edict_t *local = c.sv.LocalPlayer();
    if (!local) {
        std::printf("setang: no local player\n");
        return;
    }
    local->v.v_angle = VectorArgs(w, 1);
    local->v.angles = Vector(0.0f, local->v.v_angle.y, 0.0f);  // a player's body turns with its view's yaw
}

// meta unload: detaches and unloads the plugin; its commands and variables stay with the engine.
void MetaUnload(Console &c) {
    if (!c.sv.PluginLoaded()) {
        std::printf("meta unload: no plugin loaded\n");
        return;
    }
    const std::string name = c.sv.Plugin().info->name;
    if (c.sv.UnloadPlugin(PT_ANYTIME, PNL_COMMAND)) std::printf("Unloaded plugin '%s'\n", name.c_str());
}

// meta load [FILE]: loads the plugin (by default the one unloaded) into the running server.
void MetaLoad(Console &c, const Words &w) {
    const std::string path = w.size() > 2 ? Arg(w, 2) : c.sv.LastPluginPath();
    if (c.sv.PluginLoaded())
        std::printf("meta load: a plugin is already loaded\n");
    else if (c.sv.LoadPluginWhileRunning(path) && c.sv.Plugin().attached)
        std::printf("Loaded plugin '%s'\n", c.sv.Plugin().info->name);
}

void CmdMeta(Console &c, const Words &w) {
    if (Arg(w, 1) == "unload") return MetaUnload(c);
    if (Arg(w, 1) == "load") return MetaLoad(c, w);
    if (Arg(w, 1) != "list") {
        std::printf("usage: meta list | meta unload | meta load [FILE]\n");
        return;
    }
    std::printf("Currently loaded plugins:\n");
    std::printf("      %-24s %-5s %-12s %-8s\n", "description", "stat", "version", "file");
    if (c.sv.PluginLoaded() && c.sv.Plugin().info) {
        const plugin_info_t *i = c.sv.Plugin().info;
        std::printf(" [ 1] %-24s %-5s %-12s %s\n", i->name, "RUN", i->version, c.sv.Plugin().sourcePath.c_str());
        std::printf("1 plugin, 1 running\n");
    } else {
        std::printf("0 plugins\n");
    }
}

// The engine's own answers, for comparing with what the plugin reports.
void CmdTrace(Console &c, const Words &w) {
    if (w.size() < 7) {
        std::printf("usage: trace X1 Y1 Z1 X2 Y2 Z2 [HULL] [FLAGS]\n");
        return;
    }
    Vector from = VectorArgs(w, 1), to = VectorArgs(w, 4);
    int hull = std::atoi(Arg(w, 7).c_str());
    int flags = static_cast<int>(std::strtol(Arg(w, 8).c_str(), nullptr, 0));
    TraceResult tr{};
    c.sv.Engine().pfnTraceHull(from.Base(), to.Base(), flags, hull, nullptr, &tr);
    std::printf(
        "allsolid %d startsolid %d inopen %d inwater %d fraction %.3f end (%.1f %.1f %.1f) plane (%.2f %.2f "
        "%.2f) dist %.2f hit %d hitgroup %d\n",
        tr.fAllSolid, tr.fStartSolid, tr.fInOpen, tr.fInWater, tr.flFraction, tr.vecEndPos.x, tr.vecEndPos.y,
        tr.vecEndPos.z, tr.vecPlaneNormal.x, tr.vecPlaneNormal.y, tr.vecPlaneNormal.z, tr.flPlaneDist,
        tr.pHit ? c.sv.IndexOf(tr.pHit) : -1, tr.iHitgroup);
}

void CmdContents(Console &c, const Words &w) {
    Vector at = VectorArgs(w, 1);
    std::printf("contents %d\n", c.sv.Engine().pfnPointContents(at.Base()));
}

void CmdTexture(Console &c, const Words &w) {
    if (w.size() < 7) {
        std::printf("usage: texture X1 Y1 Z1 X2 Y2 Z2 [ENTITY]\n");
        return;
    }
    Vector from = VectorArgs(w, 1), to = VectorArgs(w, 4);
    edict_t *e = w.size() > 7 ? EntityArg(c, w, 7) : nullptr;
    if (w.size() > 7 && e == nullptr) return;
    const char *name = c.sv.Engine().pfnTraceTexture(e, from.Base(), to.Base());
    std::printf("texture %s\n", name ? name : "(none)");
}

void CmdSphere(Console &c, const Words &w) {
    Vector at = VectorArgs(w, 1);
    float radius = std::strtof(Arg(w, 4).c_str(), nullptr);
    edict_t *e = nullptr;
    while ((e = c.sv.Engine().pfnFindEntityInSphere(e, at.Base(), radius)) != c.sv.Edict(0))
        std::printf("%d %s\n", c.sv.IndexOf(e), c.sv.String(e->v.classname));
}

void CmdSnapshot(Console &c, const Words &w) {
    std::string error;
    if (Arg(w, 1).empty())
        std::printf("usage: snapshot FILE.svg\n");
    else if (!WriteSnapshot(c.sv, Arg(w, 1), &error))
        std::printf("snapshot: %s\n", error.c_str());
    else
        std::printf("snapshot written to %s\n", Arg(w, 1).c_str());
}

const Command kCommands[] = {
    {"help", "", "this list", CmdHelp},
    {"quit", "", "leave the sandbox (also exit, or Ctrl-D)", CmdQuit},
    {"exit", "", "leave the sandbox", CmdQuit},
    {"echo", "TEXT", "print the text", CmdEcho},
    {"exec", "FILE", "run the lines of a config file", CmdExec},
    {"map", "FILE", "load a .map source file, spawning its entities", CmdMap},
    {"connect", "NAME [ADDRESS]", "connect a client (address loopback: the local player)", CmdConnect},
    {"disconnect", "N", "disconnect the client in slot N", CmdDisconnect},
    {"status", "", "the map and the connected clients", CmdStatus},
    {"frame", "[N]", "run N server frames (entities think)", CmdFrame},
    {"think", "N", "make entity N think", CmdThink},
    {"touch", "A B", "entity B touches entity A", CmdPair<0>},
    {"use", "A B", "entity B uses entity A", CmdPair<1>},
    {"blocked", "A B", "entity B blocks entity A", CmdPair<2>},
    {"save", "", "save every entity", CmdSave},
    {"load", "", "restore every entity", CmdLoad},
    {"say", "TEXT", "a chat line from the game to every client", CmdSay},
    {"alert", "TYPE TEXT", "an engine alert raised by the game (type 0-5)", CmdAlert},
    {"spawn", "CLASSNAME [key value]...", "spawn an entity through the game", CmdSpawn},
    {"setpos", "X Y Z", "move the local player", CmdSetpos},
    {"setang", "P Y R", "turn the local player's view", CmdSetang},
    {"meta", "list|unload|load [FILE]", "the plugins loaded, as the host shows them; unload or load one", CmdMeta},
    {"trace", "X1 Y1 Z1 X2 Y2 Z2 [HULL] [FLAGS]", "the engine's own hull trace", CmdTrace},
    {"contents", "X Y Z", "the engine's own point contents", CmdContents},
    {"texture", "X1 Y1 Z1 X2 Y2 Z2 [N]", "the engine's own texture trace", CmdTexture},
    {"sphere", "X Y Z RADIUS", "the engine's own sphere walk", CmdSphere},
    {"snapshot", "FILE.svg", "draw the level from above with entities and beams", CmdSnapshot},
};

void CmdHelp(Console &, const Words &) {
    std::printf(
        "Quorbex commands: listent [filter], printent N, search [radius], asearch [radius],\n"
        "  traceline/tracehull [distance] [ignore_monsters] [ignore_glass] [hull], tracetexture,\n"
        "  pointcontents, locate X Y Z, teleport X Y Z, dumpglobals, extract FILE [TARGET]\n"
        "Quorbex variables (type a name to see it, a name and a value to set it):\n"
        "  hook_dispatch hook_network hook_alert hook_messages logfile iaintnocheater iaintnobirdie\n"
        "Sandbox commands:\n");
    for (const Command &c : kCommands) {
        std::string left = std::string(c.name) + (c.usage[0] ? " " : "") + c.usage;
        std::printf("  %-36s %s\n", left.c_str(), c.help);
    }
}

}  // namespace

void RunLine(Console &c, const std::string &line) {
    for (const std::string &command : sandbox::SplitCommands(line)) {
        Words words = sandbox::SplitWords(command);
        if (words.empty()) continue;
        if (c.sv.ExecWords(words)) continue;
        bool known = false;
        for (const Command &cmd : kCommands)
            if (words[0] == cmd.name) {
                cmd.run(c, words);
                known = true;
                break;
            }
        if (!known) c.sv.Print("Unknown command: " + words[0] + "\n");
        if (c.quit) return;
    }
}

bool ExecFile(Console &c, const std::string &path) {
    if (c.execDepth > 8) {
        std::printf("exec: %s nests too deeply\n", path.c_str());
        return true;
    }
    std::ifstream in(path);
    if (!in) return false;
    ++c.execDepth;
    std::string line;
    while (!c.quit && std::getline(in, line)) RunLine(c, line);
    --c.execDepth;
    return true;
}

}  // namespace sbc
