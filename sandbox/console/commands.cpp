// The sandbox's own console commands: loading maps, connecting clients, running frames and
// making the game act, each through the engine and the host as a real server would. Each row
// of the table gives a command's word counts and usage; a command that finds its words wrong
// answers false and the console prints "usage: NAME USAGE", as the engine's commands do.
#include <algorithm>
#include <cstdarg>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "../game/classes.h"
#include "../snapshot/snapshot.h"
#include "console.h"
#include "helpfile.h"

namespace sandbox::console {

namespace {

// A command line's words, the command's name first.
using CommandWords = std::vector<std::string>;

// The console's own lines go to the server console, through the recorder as every other line.
#if defined(__GNUC__)
__attribute__((format(printf, 2, 3)))
#endif
void Say(Console &c, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    char small[1024];
    // A va_list can be walked only once, so the copy is made before the first vsnprintf, for the
    // case that the text must be formatted again.
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(small, sizeof(small), fmt, args);
    va_end(args);
    std::string text;
    // vsnprintf returns the length the whole text needs without its terminator: 1023 fits the
    // buffer, 1024 does not and takes the second pass. A negative result leaves the text empty.
    if (n >= 0 && static_cast<size_t>(n) < sizeof(small)) {
        text = small;
    } else if (n > 0) {
        // The extra character holds the terminator that vsnprintf writes; the resize after the
        // call drops it again, so the string's size is the text's own length.
        text.resize(static_cast<size_t>(n) + 1);
        std::vsnprintf(&text[0], text.size(), fmt, again);
        text.resize(static_cast<size_t>(n));
    }
    va_end(again);
    c.sv.Print(text);
}

constexpr size_t kAny = 1000;  // no upper bound on the number of words

// A row of the command table. run answers false only for words it can't use, which makes RunTyped
// print the usage; a request that is well formed but can't be met prints its own line and answers
// true.
struct Command {
    const char *name;
    const char *usage;
    const char *help;
    // RunTyped checks these bounds before it calls run, so a handler may index w up to minWords -
    // 1 without a test; words beyond that need a look at w.size() or a call of Arg.
    size_t minWords, maxWords;  // the command's own word included
    bool (*run)(Console &, const CommandWords &);
};

// A word that was not typed reads as an empty string, which ReadFloat and ReadInt refuse, so a
// missing number ends as a usage error.
std::string Arg(const CommandWords &w, size_t i) { return i < w.size() ? w[i] : std::string(); }

// Joins the words from the given one on with one space between them, so the spacing and quotes of
// the typed line are not kept. Gives an empty string when there are no such words.
std::string Rest(const CommandWords &w, size_t from) {
    std::string text;
    for (size_t i = from; i < w.size(); ++i) text += (i > from ? " " : "") + w[i];
    return text;
}

// A whole word read as a number; false for an empty word, trailing text or no finite value.
bool ReadFloat(const std::string &text, float *out) {
    char *end = nullptr;
    // strtof stops at the first character it can't use, so "12x" leaves end at the x and is
    // refused. It also reads "nan" and "inf", and gives infinity for "1e99"; the isfinite test
    // turns those away.
    float value = std::strtof(text.c_str(), &end);
    if (text.empty() || *end != '\0' || !std::isfinite(value)) return false;
    *out = value;
    return true;
}

// Reads a whole word as an integer within low and high, both included. The output is written only
// on success, so a caller's default survives a refusal.
bool ReadInt(const std::string &text, long low, long high, int *out) {
    char *end = nullptr;
    // Base 0 takes the prefixes of C: "0x10" is 16 and "010" is 8. A number too large for a long
    // comes back as the largest long, which the range test refuses as long as high is smaller.
    long value = std::strtol(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0' || value < low || value > high) return false;
    *out = static_cast<int>(value);
    return true;
}

// Takes three words in a row as x, y and z. It stops at the first bad one with the earlier parts
// already written, so the vector may be used only when the answer is true.
bool ReadVector(const CommandWords &w, size_t from, Vector *out) {
    return ReadFloat(Arg(w, from), &out->x) && ReadFloat(Arg(w, from + 1), &out->y) &&
           ReadFloat(Arg(w, from + 2), &out->z);
}

// An entity given by its index. False when the word is no number (a usage error); a number
// without an entity gives true and a null entity, with a line that says so.
bool EntityArg(Console &c, const CommandWords &w, size_t i, edict_t **out) {
    int index = 0;
    // The upper bound only keeps the index well inside an int; whether an entity has that index is
    // left to the engine's lookup below.
    if (!ReadInt(Arg(w, i), 0, 1 << 30, &index)) return false;
    *out = c.sv.Engine().pfnPEntityOfEntIndex(index);
    if (*out == nullptr) Say(c, "%s: no entity %d\n", w[0].c_str(), index);
    return true;
}

// Callers treat null as handled: the line has been printed, and they still answer true because the
// words themselves were right.
edict_t *LocalPlayerOrSay(Console &c, const CommandWords &w) {
    edict_t *local = c.sv.LocalPlayer();
    if (!local) Say(c, "%s: no local player\n", w[0].c_str());
    return local;
}

// Only raises the flag. RunTyped then answers false to end the rest of the line, and ExecFile's
// loop stops reading its file.
bool CmdQuit(Console &c, const CommandWords &) {
    c.quit = true;
    return true;
}
// Declared ahead because the table below names it, while its body has to come after the table it
// lists.
bool CmdHelp(Console &, const CommandWords &);

bool CmdEcho(Console &c, const CommandWords &w) {
    Say(c, "%s\n", Rest(w, 1).c_str());
    return true;
}

bool CmdExec(Console &c, const CommandWords &w) {
    // ExecFile answers false only when no file could be opened; a file nested too deeply prints
    // its own line there and counts as handled.
    if (!ExecFile(c, w[1]))
        Say(c, "couldn't exec %s (looked in %s and %s)\n", w[1].c_str(), c.paths.gameDir.c_str(),
                    c.paths.start.c_str());
    return true;
}

// FindMap turns the word into a path, and an empty path means nothing was found. That is not a
// usage error, so the places searched are printed and the answer is true.
bool CmdMap(Console &c, const CommandWords &w) {
    std::string path = FindMap(c.paths, w[1]);
    if (path.empty()) {
        Say(c, "map: no map %s (looked in %s and %s)\n", w[1].c_str(), c.paths.start.c_str(),
                    c.paths.maps.c_str());
        return true;
    }
    // The beams are cleared only after a load that succeeded; a refused map leaves the records as
    // they were.
    if (c.sv.LoadMap(path)) {
        c.sv.Records().ClearBeams();  // a client drops the old level's beams
        Say(c, "map %s loaded from %s\n", c.sv.MapName().c_str(), path.c_str());
    }
    return true;
}

bool CmdConnect(Console &c, const CommandWords &w) {
    // A quoted empty word passes the count of words, so an empty name, and below an empty address,
    // is refused here.
    if (w[1].empty()) return false;
    // Without an address the client comes from a network address, not from loopback, and so does
    // not become the local player.
    const std::string address = w.size() > 2 ? w[2] : "192.168.0.2:27005";
    if (address.empty()) return false;
    if (edict_t *e = c.sv.Connect(w[1], address))
        Say(c, "%s connected as client %d from %s\n", w[1].c_str(), c.sv.IndexOf(e), address.c_str());
    return true;
}

bool CmdDisconnect(Console &c, const CommandWords &w) {
    int n = 0;
    // Clients hold the slots 1 to maxClients, and slot N is also entity N; entity 0 is the world
    // and is out of range here.
    if (!ReadInt(w[1], 1, c.sv.Globals().maxClients, &n)) return false;
    if (!c.sv.IsConnected(n)) {
        Say(c, "disconnect: no client in slot %d\n", n);
        return true;
    }
    edict_t *e = c.sv.Edict(n);
    // The name and the local flag are taken before Disconnect, since the slot no longer speaks for
    // this client afterwards; the closing line needs both.
    const std::string name = c.sv.String(e->v.netname);
    const bool local = e == c.sv.LocalPlayer();
    c.sv.Disconnect(e);
    Say(c, "client %d \"%s\" disconnected%s\n", n, name.c_str(),
                local ? ": that was the local player; the commands that act for it now refuse" : "");
    return true;
}

// What a client's commands say from the next frame on, field by field, kept until changed; and
// the whole of it, as it now stands.
bool CmdUsercmd(Console &c, const CommandWords &w) {
    int n = 0;
    // Fields come in pairs after the command and the slot, so a right line has an even number of
    // words: "usercmd 1 yaw 90" has four. "usercmd 1" has two and only shows the settings.
    if (!ReadInt(w[1], 1, c.sv.Globals().maxClients, &n) || w.size() % 2 != 0) return false;
    if (!c.sv.IsConnected(n)) {
        Say(c, "usercmd: no client in slot %d\n", n);
        return true;
    }
    if (c.sv.Client(n).fakeClient) {
        Say(c, "usercmd: client %d is a bot: its commands come from its plugin\n", n);
        return true;
    }
    // The changes go into a copy that is handed over after the last pair, so a bad field or value
    // late in the line leaves the client's settings untouched.
    sandbox::ClientCommandSettings says = c.sv.Client(n).commands;
    for (size_t i = 2; i + 1 < w.size(); i += 2) {
        float value = 0.0f;
        int bits = 0;
        const std::string &field = w[i];
        if (field == "buttons" || field == "impulse") {
            // The bounds are those of the types the values are cast to, 16 bits for buttons and 8
            // for impulse, so neither cast can cut a value.
            if (!ReadInt(w[i + 1], 0, field == "buttons" ? 65535 : 255, &bits)) return false;
            if (field == "buttons") says.buttons = static_cast<unsigned short>(bits);
            else says.impulse = static_cast<unsigned char>(bits);
            // The integer fields are done here; going on would read the same word as a float and
            // then refuse the field's name as unknown.
            continue;
        }
        if (!ReadFloat(w[i + 1], &value)) return false;
        if (field == "pitch") says.viewangles[0] = value;
        else if (field == "yaw") says.viewangles[1] = value;
        else if (field == "roll") says.viewangles[2] = value;
        else if (field == "forward") says.forwardmove = value;
        else if (field == "side") says.sidemove = value;
        else if (field == "up") says.upmove = value;
        else return false;
    }
    c.sv.SetClientCommands(n, says);
    Say(c, "client %d commands: pitch %g yaw %g roll %g forward %g side %g up %g buttons %d impulse %d\n", n,
        says.viewangles[0], says.viewangles[1], says.viewangles[2], says.forwardmove, says.sidemove, says.upmove,
        says.buttons, says.impulse);
    return true;
}

// A client's userinfo, and the packets the engine sends it; or one key set, as its setinfo does.
bool CmdUserinfo(Console &c, const CommandWords &w) {
    int n = 0;
    // Two words show the client and four set a key; three would be a key without its value.
    if (!ReadInt(w[1], 1, c.sv.Globals().maxClients, &n) || w.size() == 3) return false;
    if (!c.sv.IsConnected(n)) {
        Say(c, "userinfo: no client in slot %d\n", n);
        return true;
    }
    if (w.size() == 4) {
        // A backslash separates keys and values in a userinfo string, and a quote would end the
        // text early on a command line, so neither may be part of a key or value. An empty value
        // is allowed.
        if (w[2].empty() || w[2].find_first_of("\\\"") != std::string::npos ||
            w[3].find_first_of("\\\"") != std::string::npos)
            return false;
        c.sv.SetUserInfo(n, w[2], w[3]);
    }
    // Read after the key is set, so the lines below show the userinfo and rates as they now stand.
    const sandbox::ClientSlot &slot = c.sv.Client(n);
    Say(c, "client %d: %s\n", n, slot.info);
    if (slot.fakeClient)
        Say(c, "  a bot: no packets\n");
    else if (slot.address == "loopback")
        Say(c, "  loopback: a packet every frame, never held by its rate\n");
    else
        Say(c, "  a packet every %.3f s at most, rate %.0f bytes a second; %d frames choked\n",
                    c.sv.UpdateInterval(n), c.sv.Rate(n), slot.chokes);
    Say(c, "  client data and entity updates: %d bytes a packet\n", slot.entityBytes);
    return true;
}

bool CmdEntitybytes(Console &c, const CommandWords &w) {
    int n = 0, bytes = 0;
    // Zero is allowed and means that packets carry no such data; the most is one whole packet.
    if (!ReadInt(w[1], 1, c.sv.Globals().maxClients, &n) || !ReadInt(w[2], 0, sandbox::kPacketSize, &bytes))
        return false;
    if (!c.sv.IsConnected(n)) {
        Say(c, "entitybytes: no client in slot %d\n", n);
        return true;
    }
    c.sv.SetEntityBytes(n, bytes);
    Say(c, "client %d: %d bytes of client data and entity updates a packet\n", n, bytes);
    return true;
}

// The files a plugin can load (and extract copy), with their sizes and where they lie.
bool CmdFiles(Console &c, const CommandWords &w) {
    const std::string text = Arg(w, 1);
    Say(c, "files in the game directory %s, as the engine looks (archives first, the highest numbered first; then "
           "loose files)%s:\n",
        c.paths.gameDir.c_str(), text.empty() ? "" : (" whose names contain \"" + text + "\"").c_str());
    int count = 0;
    for (const sandbox::CacheFile &file : c.sv.CacheFiles()) {
        // An empty text is found at the start of every name, so the command without a word lists
        // all files. The comparison is on exact letter case.
        if (file.name.find(text) == std::string::npos) continue;
        Say(c, "%10llu  %s (%s)\n", static_cast<unsigned long long>(file.size), file.name.c_str(),
            file.archive.empty() ? "loose" : file.archive.c_str());
        ++count;
    }
    Say(c, "%d file%s\n", count, count == 1 ? "" : "s");
    return true;
}

bool CmdStatus(Console &c, const CommandWords &) {
    sandbox::Server &sv = c.sv;
    int used = 0;
    // Counts the slots in use over the whole entity array, the world's included.
    for (int i = 0; i < sv.Globals().maxEntities; ++i)
        if (!sv.Edict(i)->free) ++used;
    const float frame = static_cast<float>(sv.FrameTime());  // sys_ticrate, as the next frame takes it
    // The rate is the inverse of the frame time, so 0.01 s shows as 100 a second; a frame time of
    // zero shows 0 instead of being divided by.
    Say(c, "map: %s, time %.3f, frames of %.3g s (%.4g a second), %d of %d entity slots in use\n",
                sv.MapName().c_str(), sv.Globals().time, frame, frame > 0.0f ? 1.0f / frame : 0.0f, used,
                sv.Globals().maxEntities);
    Say(c, "run folder: %s (game directory %s)\n", c.paths.run.c_str(), c.paths.gameDir.c_str());
    for (int i = 1; i <= sv.Globals().maxClients; ++i) {
        if (!sv.IsConnected(i)) continue;
        const entvars_t &v = sv.Edict(i)->v;
        Say(c, "#%d \"%s\" %s at (%.1f %.1f %.1f) facing (%.1f %.1f %.1f)%s\n", i, sv.String(v.netname),
                    sv.Client(i).address.c_str(), v.origin.x, v.origin.y, v.origin.z, v.v_angle.x, v.v_angle.y,
                    v.v_angle.z, sv.Edict(i) == sv.LocalPlayer() ? " (local)" : "");
    }
    return true;
}

// A long run reports each tenth of its way, so that a user sees it move; Ctrl-C stops it.
bool CmdFrame(Console &c, const CommandWords &w) {
    constexpr int kMaxFrames = 1000000, kQuiet = 1000;
    int count = 1;
    if (w.size() > 1 && !ReadInt(w[1], 1, kMaxFrames, &count)) return false;
    // The tenth is rounded up: 1005 frames report every 101, nine times in all. For 1000 or fewer
    // the step is the whole count, so nothing is printed on the way.
    const int step = count <= kQuiet ? count : (count + 9) / 10;
    int done = 0;
    while (done < count) {
        // Asked before each frame, so an interruption falls between two frames and the count and
        // time it prints are those of the last whole frame. The hook is optional.
        if (c.interrupted && c.interrupted()) {
            Say(c, "frame: interrupted after %d of %d, server time %.3f\n", done, count, c.sv.Globals().time);
            return true;
        }
        // Frames are run one at a time, not as a batch, so that frameDone can act after each of
        // them.
        c.sv.RunFrames(1);
        if (c.frameDone) c.frameDone();
        // The second test leaves out the report that would fall on the last frame, which the
        // closing line covers.
        if (++done % step == 0 && done < count) {
            Say(c, "frame: %d of %d, server time %.3f\n", done, count, c.sv.Globals().time);
            // Standard output may be buffered, and without the flush a long run could show its
            // progress only at the end.
            std::fflush(stdout);
        }
    }
    Say(c, "frame: ran %d, server time %.3f\n", count, c.sv.Globals().time);
    return true;
}

// The server's real-time frames stop, or run again.
bool CmdPause(Console &c, const CommandWords &) {
    // When stepping there are no real-time frames to stop, so the flag stays as it is and only the
    // reason is printed.
    if (c.stepping) {
        Say(c, "pause: the server runs only the frames a frame line asks for (--step)\n");
        return true;
    }
    c.paused = !c.paused;
    Say(c, c.paused ? "server paused: frames run only as frame N asks; pause runs them again\n"
                         : "server running again\n");
    return true;
}

// With a word it sets how beams show; with or without one it prints the mode in force. A word that
// is none of the three is a usage error and changes nothing.
bool CmdBeams(Console &c, const CommandWords &w) {
    static const char *const kNames[] = {"full", "summary", "off"};
    if (w.size() > 1) {
        size_t i = 0;
        while (i < std::size(kNames) && w[1] != kNames[i]) ++i;
        if (i == std::size(kNames)) return false;
        // The position in kNames becomes the enumeration's value and later indexes kMeaning, so
        // both arrays must keep the order of BeamDisplay.
        c.beamDisplay = static_cast<BeamDisplay>(i);
    }
    static const char *const kMeaning[] = {"a line for each beam",
                                           "one line a frame: how many, of which colour and life", "not shown"};
    const size_t shown = static_cast<size_t>(c.beamDisplay);
    Say(c, "beams: %s (%s)\n", kNames[shown], kMeaning[shown]);
    return true;
}

bool CmdThink(Console &c, const CommandWords &w) {
    edict_t *e = nullptr;
    if (!EntityArg(c, w, 1, &e)) return false;
    // A null entity has already been reported by EntityArg, so the command ends without a usage
    // line.
    if (e) c.sv.EngineToGame().pfnThink(e);
    return true;
}

// One body for the three calls that take two entities: 0 is touch, 1 is use and 2 is blocked, as
// the table's rows choose. A is passed first, the entity acted upon, and B second.
template <int Which>
bool CmdPair(Console &c, const CommandWords &w) {
    edict_t *a = nullptr, *b = nullptr;
    // B is read only when A exists, so two missing entities give one line, for A. A word that is
    // no number is still a usage error.
    if (!EntityArg(c, w, 1, &a) || (a && !EntityArg(c, w, 2, &b))) return false;
    if (!a || !b) return true;
    const DLL_FUNCTIONS &g = c.sv.EngineToGame();
    if (Which == 0) g.pfnTouch(a, b);
    if (Which == 1) g.pfnUse(a, b);
    if (Which == 2) g.pfnBlocked(a, b);
    return true;
}

bool CmdSave(Console &c, const CommandWords &) {
    c.sv.SaveGame();
    return true;
}
bool CmdLoad(Console &c, const CommandWords &) {
    c.sv.LoadGame();
    return true;
}

// A client types a line, as at its own console.
bool CmdClientCmd(Console &c, const CommandWords &w) {
    int n = 0;
    if (!ReadInt(w[1], 1, c.sv.Globals().maxClients, &n)) return false;
    if (!c.sv.IsConnected(n)) {
        Say(c, "clientcmd: no client in slot %d\n", n);
        return true;
    }
    std::string line;
    for (size_t i = 2; i < w.size(); ++i) {
        // Splitting the line took its quotes away. A word with a space or tab gets them back, so
        // that the client's line splits into the same words: say "a b" stays two words and not
        // three.
        const bool quote = w[i].find_first_of(" \t") != std::string::npos;
        line += (i > 2 ? " " : "") + (quote ? "\"" + w[i] + "\"" : w[i]);
    }
    c.sv.ClientCommand(n, line);
    return true;
}

bool CmdAlert(Console &c, const CommandWords &w) {
    int type = 0;
    // The bounds are the first and last of the engine's alert types, so the cast below gives one
    // of its named values.
    if (!ReadInt(w[1], at_notice, at_logged, &type)) return false;
    c.sv.GameAlert(static_cast<ALERT_TYPE>(type), Rest(w, 2) + "\n");
    return true;
}

bool CmdSpawn(Console &c, const CommandWords &w) {
    // Keys and values come in pairs after the class name, so a right line has an even number of
    // words: "spawn NAME KEY VALUE" has four.
    if (w.size() % 2 != 0) return false;
    // Asked first so that a mistyped class is answered with the list of known ones rather than
    // with a failed spawn.
    if (!sandbox::GameKnowsClass(w[1])) {
        Say(c, "spawn: the game knows no class %s; it knows:\n", w[1].c_str());
        std::string line;
        for (const std::string &name : sandbox::GameClassNames()) {
            // A line is printed when the next name would take it past 76 characters, and the comma
            // operator empties it within the same statement. What is left after the loop is
            // printed below.
            if (line.size() + name.size() > 76) Say(c, "  %s\n", line.c_str()), line.clear();
            line += (line.empty() ? "" : " ") + name;
        }
        Say(c, "  %s\n", line.c_str());
        return true;
    }
    // A list of pairs, not a map, so the keys reach the game in the order they were typed and a
    // repeated key is kept.
    std::vector<std::pair<std::string, std::string>> keys;
    for (size_t i = 2; i + 1 < w.size(); i += 2) keys.emplace_back(w[i], w[i + 1]);
    if (edict_t *e = c.sv.GameSpawn(w[1], keys))
        Say(c, "spawned %s as entity %d\n", w[1].c_str(), c.sv.IndexOf(e));
    else
        Say(c, "spawn: %s was not spawned\n", w[1].c_str());
    return true;
}

bool CmdSetpos(Console &c, const CommandWords &w) {
    Vector v;
    if (!ReadVector(w, 1, &v)) return false;
    // The move goes through the engine's own call instead of writing the origin field, so that the
    // engine can keep what it derives from the position in step.
    if (edict_t *local = LocalPlayerOrSay(c, w)) c.sv.Engine().pfnSetOrigin(local, v.Base());
    return true;
}

bool CmdSetang(Console &c, const CommandWords &w) {
    Vector v;
    if (!ReadVector(w, 1, &v)) return false;
    if (edict_t *local = LocalPlayerOrSay(c, w)) {
        // The entity's view is set at once, while the commands below carry it on; without them the
        // next command would turn the view back to the old angles.
        local->v.v_angle = v;
        local->v.angles = Vector(0.0f, v.y, 0.0f);  // a player's body turns with its view's yaw
        // The client turned its view: its commands carry the new angles from now on.
        const int n = c.sv.IndexOf(local);
        // The whole record is copied and only its angles changed, so speeds, buttons and impulse
        // set with usercmd stay.
        sandbox::ClientCommandSettings says = c.sv.Client(n).commands;
        says.viewangles[0] = v.x, says.viewangles[1] = v.y, says.viewangles[2] = v.z;
        c.sv.SetClientCommands(n, says);
    }
    return true;
}

// The host's meta command, as Metamod-P answers it; a load's name is found as the host finds it.
bool CmdMeta(Console &c, const CommandWords &w) {
    // Every word is handed on, "meta" itself included, and wrong ones are for the host to answer;
    // hence no usage error here.
    c.sv.Meta(w);
    return true;
}

// The engine's own answers, for comparing with what the plugin reports.
bool CmdTrace(Console &c, const CommandWords &w) {
    Vector from, to;
    int hull = 0, flags = 0;
    // The start is words 1 to 3 and the end words 4 to 6; the hull and flags, when given, are
    // words 7 and 8.
    if (!ReadVector(w, 1, &from) || !ReadVector(w, 4, &to)) return false;
    // Hull 0 is the point hull, and the limit matches the four hulls a GoldSrc map has. An omitted
    // hull or flags word keeps the 0 set above.
    if (w.size() > 7 && !ReadInt(w[7], 0, 3, &hull)) return false;
    if (w.size() > 8 && !ReadInt(w[8], 0, 0xffff, &flags)) return false;
    TraceResult tr{};
    // No entity is left out of the trace, so one that starts inside the local player can report
    // that player as hit.
    c.sv.Engine().pfnTraceHull(from.Base(), to.Base(), flags, hull, nullptr, &tr);
    Say(c, 
        "allsolid %d startsolid %d inopen %d inwater %d fraction %.3f end (%.1f %.1f %.1f) plane (%.2f %.2f "
        "%.2f) dist %.2f hit %d hitgroup %d\n",
        tr.fAllSolid, tr.fStartSolid, tr.fInOpen, tr.fInWater, tr.flFraction, tr.vecEndPos.x, tr.vecEndPos.y,
        tr.vecEndPos.z, tr.vecPlaneNormal.x, tr.vecPlaneNormal.y, tr.vecPlaneNormal.z, tr.flPlaneDist,
        tr.pHit ? c.sv.IndexOf(tr.pHit) : -1, tr.iHitgroup);
    return true;
}

bool CmdContents(Console &c, const CommandWords &w) {
    Vector at;
    if (!ReadVector(w, 1, &at)) return false;
    Say(c, "contents %d\n", c.sv.Engine().pfnPointContents(at.Base()));
    return true;
}

bool CmdTexture(Console &c, const CommandWords &w) {
    Vector from, to;
    if (!ReadVector(w, 1, &from) || !ReadVector(w, 4, &to)) return false;
    edict_t *e = nullptr;
    if (w.size() > 7 && !EntityArg(c, w, 7, &e)) return false;
    // An index without an entity ends here with EntityArg's line. Going on would pass null, which
    // is what the command passes when the word is left out and so asks something else.
    if (w.size() > 7 && e == nullptr) return true;
    const char *name = c.sv.Engine().pfnTraceTexture(e, from.Base(), to.Base());
    Say(c, "texture %s\n", name ? name : "(none)");
    return true;
}

bool CmdSphere(Console &c, const CommandWords &w) {
    Vector at;
    float radius = 0.0f;
    // The table asks for exactly five words, so w[4] exists. Zero and negative radii are refused
    // as usage errors.
    if (!ReadVector(w, 1, &at) || !ReadFloat(w[4], &radius) || radius <= 0.0f) return false;
    edict_t *e = nullptr;
    // Each call goes on from the entity found before, null being the start, and the engine marks
    // the end with the world, entity 0, not with null.
    while ((e = c.sv.Engine().pfnFindEntityInSphere(e, at.Base(), radius)) != c.sv.Edict(0))
        Say(c, "%d %s\n", c.sv.IndexOf(e), c.sv.String(e->v.classname));
    return true;
}

bool CmdSnapshot(Console &c, const CommandWords &w) {
    // A name that is not an SVG name is answered with the usage, before anything is written.
    if (!IsSvgName(w[1])) return false;
    std::string path = FromStart(c.paths, w[1]), error;
    if (!sandbox::WriteSnapshot(c.sv, path, &error))
        Say(c, "snapshot: %s\n", error.c_str());
    else
        Say(c, "snapshot written to %s\n", path.c_str());
    return true;
}

// The one list behind registration, help and the names offered for a mistyped word. RunLine hands
// out references to its rows, so it must last as long as the server can run a command.
const Command kCommands[] = {
    {"help", "", "this list", 1, 1, CmdHelp},
    {"quit", "", "leave the sandbox (also exit, or Ctrl-D)", 1, 1, CmdQuit},
    {"exit", "", "leave the sandbox", 1, 1, CmdQuit},
    {"echo", "TEXT", "print the text", 1, kAny, CmdEcho},
    {"exec", "FILE", "run a config file, from the game directory first", 2, 2, CmdExec},
    {"map", "FILE|NAME", "load a .map file, or sandbox/maps/NAME.map", 2, 2, CmdMap},
    {"connect", "NAME [ADDRESS]", "connect a client (address loopback: the local player)", 2, 3, CmdConnect},
    {"disconnect", "N", "disconnect the client in slot N", 2, 2, CmdDisconnect},
    {"status", "", "the map, its time and frame time, the run folder and the clients", 1, 1, CmdStatus},
    {"files", "[TEXT]", "the files the engine's file cache holds (extract's FILE), with sizes: PAK entries, then loose",
     1, 2, CmdFiles},
    {"userinfo", "N [KEY VALUE]",
     "client N's userinfo and packets; or set a key, as its setinfo does (cl_updaterate, rate)", 2, 4, CmdUserinfo},
    {"usercmd", "N [FIELD VALUE]...",
     "what client N's commands say each frame from now on, kept until changed: pitch, yaw, roll, forward, side, "
     "up (speeds), buttons (IN_ bits: 1 attack, 2 jump, 4 duck, 32 use), impulse (the next command only)",
     2, kAny, CmdUsercmd},
    {"entitybytes", "N BYTES", "the client data and entity updates in each packet to client N (a crowded map's)", 3, 3,
     CmdEntitybytes},
    {"frame", "[N]", "run N server frames, 1 to 1000000 (entities think); Ctrl-C stops", 1, 2, CmdFrame},
    {"pause", "", "stop the server's real-time frames, or run them again (also Ctrl-C)", 1, 1, CmdPause},
    {"beams", "[full|summary|off]", "how beams show: a line each, a line a frame, or not", 1, 2, CmdBeams},
    {"think", "N", "make entity N think", 2, 2, CmdThink},
    {"touch", "A B", "entity B touches entity A", 3, 3, CmdPair<0>},
    {"use", "A B", "entity B uses entity A", 3, 3, CmdPair<1>},
    {"blocked", "A B", "entity B blocks entity A", 3, 3, CmdPair<2>},
    {"save", "", "save every entity", 1, 1, CmdSave},
    {"load", "", "restore every entity", 1, 1, CmdLoad},
    {"clientcmd", "N LINE", "client N (a player or a bot) types the line at its console, as say /cmd", 3, kAny,
     CmdClientCmd},
    {"alert", "TYPE TEXT", "an engine alert raised by the game (type 0-5)", 3, kAny, CmdAlert},
    {"spawn", "CLASSNAME [KEY VALUE]...", "spawn an entity of a class the game knows", 2, kAny, CmdSpawn},
    {"setpos", "X Y Z", "move the local player", 4, 4, CmdSetpos},
    {"setang", "P Y R", "turn the local player's view", 4, 4, CmdSetang},
    {"meta", "list|version|game|cmds|cvars|info|unload|pause|unpause PLUGIN...|load NAME [DESC]",
     "the plugin host's answers; load (from the game directory), unload, pause or unpause plugins", 1, kAny,
     CmdMeta},
    {"trace", "X1 Y1 Z1 X2 Y2 Z2 [HULL] [FLAGS]", "the engine's own hull trace", 7, 9, CmdTrace},
    {"contents", "X Y Z", "the engine's own point contents", 4, 4, CmdContents},
    {"texture", "X1 Y1 Z1 X2 Y2 Z2 [N]", "the engine's own texture trace", 7, 8, CmdTexture},
    {"sphere", "X Y Z RADIUS", "the engine's own sphere walk", 5, 5, CmdSphere},
    {"snapshot", "FILE.svg (an SVG picture, which a web browser opens)",
     "draw the level from above with entities and beams", 2, 2, CmdSnapshot},
};

// One entry of the list: the left column, then the help wrapped below the width of a terminal.
void HelpEntry(Console &c, const std::string &left, const std::string &help) {
    // Help starts at column 33, after two spaces, 30 for the left part and one more, and leaves 46
    // characters for the text up to the width of 79.
    constexpr size_t kLeft = 30, kWidth = 79;
    std::string line = "  " + left;
    if (help.empty()) {
        Say(c, "%s\n", line.c_str());
        return;
    }
    // A left part of more than 30 characters gets a line to itself, and the help starts below it
    // in its usual column.
    if (line.size() > kLeft + 2) {
        Say(c, "%s\n", line.c_str());
        line.clear();
    }
    // Pads the left part, or the emptied line, to the column where the help begins.
    line.resize(kLeft + 3, ' ');
    size_t at = 0;
    while (at < help.size()) {
        size_t end = help.size();
        if (line.size() + (end - at) > kWidth) {
            // Searches backwards for the last space that still fits. With 33 columns filled the
            // search starts 46 characters on, so a piece that ends there fills the line to 79
            // exactly.
            end = help.rfind(' ', at + (kWidth - line.size()));
            // When no space lies within reach, the word is longer than the room: it runs on to the
            // next space, or to the end, and the line grows too wide rather than the word being
            // cut.
            if (end == std::string::npos || end <= at) end = help.find(' ', at);
            if (end == std::string::npos) end = help.size();
        }
        line += help.substr(at, end - at);
        Say(c, "%s\n", line.c_str());
        // Skips the space at the break so that the next line does not begin with it; when only
        // spaces are left the entry is done.
        at = help.find_first_not_of(' ', end);
        if (at == std::string::npos) break;
        line.assign(kLeft + 3, ' ');
    }
}

// Each plugin's commands and variables as the host has them from it, with the usage and help
// its help file gives, then the sandbox's own.
bool CmdHelp(Console &c, const CommandWords &) {
    bool listed = false;
    for (const auto &slot : c.sv.Plugins()) {
        const sandbox::PluginSlot &plugin = *slot;
        // A slot without an information record has no name to head its list. If that goes for
        // every slot, the line about no plugin is printed instead.
        if (plugin.info == nullptr) continue;
        listed = true;
        const std::vector<HelpRow> rows = ReadHelpFile(HelpFileOf(plugin.fullPath));
        Say(c, "%s commands:\n", plugin.info->name);
        for (const char *name : plugin.commands) {
            // A command the help file does not describe gives null and is listed by its name
            // alone, so a missing or partial file does not hide it.
            const HelpRow *row = FindHelpRow(rows, name);
            HelpEntry(c, row ? row->usage : name, row ? row->help : "");
        }
        Say(c, "%s variables (type a name to see it, a name and a value to set it):\n", plugin.info->name);
        for (const cvar_t *var : plugin.cvars) {
            const HelpRow *row = FindHelpRow(rows, var->name);
            // The value comes from the variable the server finds under this name; the plugin's own
            // record, which may differ from it, is used only when the server finds none.
            const cvar_t *live = c.sv.FindCvar(var->name);
            HelpEntry(c, std::string(var->name) + " \"" + (live ? live->string : var->string) + "\"",
                      row ? row->help : "");
        }
    }
    if (!listed) Say(c, "No plugin is loaded (meta load loads it again).\n");
    Say(c, "Sandbox commands (file names are taken from the folder it was started in):\n");
    for (const Command &cmd : kCommands)
        HelpEntry(c, std::string(cmd.name) + (cmd.usage[0] ? " " : "") + cmd.usage, cmd.help);
    return true;
}

// A command of the console's table as the engine runs it: its words checked, its usage shown when
// they are wrong, and the rest of the line ended once it quits.
bool RunTyped(Console &c, const Command &cmd, const CommandWords &words) {
    // The order matters: the count of words is tested first, so run is never entered with too few.
    // "map" alone has one word where two are needed and goes straight to the usage line.
    if (words.size() < cmd.minWords || words.size() > cmd.maxWords || !cmd.run(c, words))
        Say(c, "usage: %s%s%s\n", cmd.name, cmd.usage[0] ? " " : "", cmd.usage);
    return !c.quit;
}

// The edit distance of two names, letter case aside: letters put in, left out, changed, or two
// neighbours swapped.
size_t NameDistance(const std::string &a, const std::string &b) {
    auto lower = [](char ch) { return static_cast<char>(std::tolower(static_cast<unsigned char>(ch))); };
    // d[i][j] is the distance between the first i letters of a and the first j of b. The extra row
    // and column stand for an empty prefix, whose distance is the other's length.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t change = lower(a[i - 1]) == lower(b[j - 1]) ? 0 : 1;
            // The three ways to reach a cell: a letter of a left out, a letter of b put in, or one
            // changed, which costs nothing when both are the same.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + change});
            // Two neighbours in the opposite order count as one step from the cell before both, so
            // "mpa" is 1 from "map", where two changes would make it 2.
            if (i > 1 && j > 1 && lower(a[i - 1]) == lower(b[j - 2]) && lower(a[i - 2]) == lower(b[j - 1]))
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// The names closest to a word that names no command or variable (one letter off, or two for a
// word of six or more), as a field name's refusal gives them.
std::vector<std::string> CloseNames(Console &c, const std::string &word) {
    constexpr size_t kMaxCompared = 64;
    // Short words allow one step only, since with two a word of three letters would be close to a
    // great many names.
    size_t best = word.size() >= 6 ? 2 : 1;
    std::vector<std::string> closest;
    // The work grows with the product of both lengths, and this is done for every name, so an
    // overlong word simply has no close names.
    if (word.size() <= kMaxCompared)
        for (const std::string &name : CommandNames(c.sv)) {
            const size_t distance = NameDistance(word, name);
            if (distance > best) continue;
            // A nearer name drops those kept so far and becomes the new limit; equal ones are
            // added. With names at distances 2, 1 and 1, only the last two are returned.
            if (distance < best) closest.clear();
            best = distance;
            closest.push_back(name);
        }
    return closest;
}

// The line for such a word, with its closest names (at most four, in order).
std::string UnknownCommandLine(Console &c, const std::string &word) {
    constexpr size_t kMaxClose = 4;
    const std::vector<std::string> closest = CloseNames(c, word);
    std::string close;
    // CommandNames is sorted, so the names shown are the first four in that order.
    for (size_t i = 0; i < closest.size() && i < kMaxClose; ++i) close += (i ? ", " : "") + closest[i];
    return "Unknown command: " + sandbox::Printable(word) + (close.empty() ? "" : " (close: " + close + ")") + "\n";
}

// Whether the word is a command's or variable's name with one letter wrong, missing, extra or
// swapped: a name mistyped at the console, not a line for the game.
bool IsMistypedName(Console &c, const std::string &word) {
    const std::vector<std::string> closest = CloseNames(c, word);
    // All the names in the list are equally far, so the first speaks for them. A distance of 2 is
    // close enough for a suggestion but not for calling the word mistyped; 0 means a difference in
    // letter case alone.
    return !closest.empty() && NameDistance(word, closest.front()) <= 1;
}


}  // namespace

void RunLine(Console &c, const std::string &line) {
    // The table is registered with the first line run, and only once. The callbacks keep a
    // reference to this Console, so it must stay in place for as long as the server may call them.
    if (!c.registered) {
        for (const Command &cmd : kCommands)
            c.sv.AddTypedCommand({cmd.name, [&c, &cmd](const CommandWords &words) { return RunTyped(c, cmd, words); }});
        // A name mistyped gets the closest names; any other line the engine places (on a listen
        // server it is the local player's).
        c.sv.SetTypedUnknown([&c](const std::string &word) {
            // An empty answer leaves the line to the engine. Without a local player there is
            // nobody to pass it to, so every unknown word gets the refusal, close names or not.
            return IsMistypedName(c, word) || c.sv.LocalPlayer() == nullptr ? UnknownCommandLine(c, word)
                                                                              : std::string();
        });
        c.registered = true;
    }
    c.sv.ExecTyped(line);
}

bool ExecFile(Console &c, const std::string &name) {
    // The limit ends a file that runs itself. Depths 0 to 8 may open a file, so nine can be
    // nested. The answer is true so that CmdExec does not add that the file could not be found.
    if (c.execDepth > 8) {
        Say(c, "exec: %s nests too deeply\n", name.c_str());
        return true;
    }
    std::string path = FindConfig(c.paths, name);
    std::ifstream in(path);
    // Covers both a name that was not found and a file that would not open; the depth has not been
    // raised yet, so nothing needs undoing.
    if (path.empty() || !in) return false;
    ++c.execDepth;
    std::string line;
    while (!c.quit && !(c.interrupted && c.interrupted()) && std::getline(in, line)) RunLine(c, line);
    --c.execDepth;
    return true;
}

// Gathers the server's commands, its variables and the console's own table. The table is added
// here as well because it is not registered until the first line is run.
std::vector<std::string> CommandNames(sandbox::Server &sv) {
    std::vector<std::string> names;
    for (const sandbox::CommandEntry &entry : sv.Commands()) names.push_back(entry.name);
    for (const cvar_t *var = sv.CvarList(); var != nullptr; var = var->next) names.push_back(var->name);
    for (const Command &row : kCommands) names.push_back(row.name);
    std::sort(names.begin(), names.end());
    // unique drops only equal neighbours, so the sort has to come first; a name that more than one
    // source gives is then listed once.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace sandbox::console
