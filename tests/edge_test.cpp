// Every fixed buffer of the plugin at its edges, one table: the output routines' 1023
// characters, the 900 characters a dump line shows of a pool text (printent, setent) and the
// 440 a watch line shows of each value, the 127-character command words and names, the message-summary texts, the game
// directory, getpos's coordinate texts, countents' table of 1024 class names and hook_filter's words; each with a text
// that fits exactly, one character over, far over, and with multi-byte characters at the edge. Lengths count bytes, as
// the engine's texts do: a two-byte character that crosses an edge is cut like any other text.
#include <gmock/gmock.h>

#include <cfloat>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

#include "support/fixture.h"

namespace tests {
namespace {

namespace fs = std::filesystem;

const std::string kE = "\xc3\xa9";  // a two-byte character
const std::string kAlertHead = "ALERT MESSAGE (at_notice): ";
const std::string kListHead =
    "Printing out ALL entities in game...\n"
    "index CLASSNAME [\"netname\"] (model): absmin (x, y, z); size (x, y, z); distance d\n";

std::string Repeat(const std::string &unit, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += unit;
    return out;
}

// The server runs in a folder of its own that holds the game directory "valve".
class EdgeTest : public GameDirTest {
public:
    // The table's checks drive the server from outside the fixture.
    using SandboxTest::Run;
    using SandboxTest::sv;

    // An alert of the text, repeated with the HUD routine without a local client: the console
    // text and the log line.
    std::string AlertLine(const std::string &text) {
        const std::string log = (root / "q.log").string();
        fs::remove(log);
        Run("hook_alert 1");
        Run("logfile \"" + log + "\"");
        sv().Records().TakeConsole();
        sv().GameAlert(at_notice, text);
        const std::string console = sv().Records().TakeConsole();
        Run("logfile \"\"");
        EXPECT_EQ(ReadTextFile(log), "QUORBEX (HUD): " + console);
        return console;
    }

    // A fresh server with the given number of entity slots, on a level without brushes.
    void Restart(int maxEntities) {
        server.reset();
        options.maxEntities = maxEntities;
        Start(false);
        ASSERT_TRUE(sv().LoadMapText("{\n\"classname\" \"worldspawn\"\n}\n", "open")) << sv().Records().TakeConsole();
        sv().Records().TakeConsole();
    }

    // listent of one entity whose classname is "edge" and then fill to the given length: what
    // the console shows, and the line the entity would have without the bound.
    std::pair<std::string, std::string> ListLine(size_t classnameLength) {
        const std::string classname = "edge" + std::string(classnameLength - 4, 'c');
        edict_t *e = sv().GameSpawn(classname, {{"origin", "16 8 4"}});
        if (e == nullptr) return {"no entity", ""};
        const entvars_t &v = e->v;
        char head[256];
        std::snprintf(head, sizeof(head), "%d ", sv().IndexOf(e));
        char tail[512];
        std::snprintf(tail, sizeof(tail), " (): min (%.0f, %.0f, %.0f); siz (%.0f, %.0f, %.0f); dst -1\n", v.absmin.x,
                      v.absmin.y, v.absmin.z, v.size.x, v.size.y, v.size.z);
        return {Run("listent edge"), head + classname + tail};
    }
    // The line's length without the classname, for the entity ListLine makes.
    size_t ListLineBase() {
        auto [console, line] = ListLine(4);
        sv().Engine().pfnRemoveEntity(sv().Engine().pfnPEntityOfEntIndex(std::atoi(line.c_str())));
        return line.size() - 4;
    }
};

struct EdgeCase {
    const char *buffer;
    const char *edge;
    // Gives what the plugin showed and what the rule promises.
    std::function<std::pair<std::string, std::string>(EdgeTest &)> check;
};
void PrintTo(const EdgeCase &c, std::ostream *os) { *os << c.buffer << ": " << c.edge; }

class EdgeTableTest : public EdgeTest, public ::testing::WithParamInterface<EdgeCase> {};

TEST_P(EdgeTableTest, KeepsTheRuleAtTheEdge) {
    auto [shown, promised] = GetParam().check(*this);
    EXPECT_EQ(shown, promised);
}

// A text of n characters after the alert's head and before its line end.
EdgeCase AlertCase(const char *edge, std::string text, std::string promised) {
    return {"output routines (1023)", edge,
            [text, promised](EdgeTest &t) { return std::make_pair(t.AlertLine(text), promised); }};
}
const size_t kAlertRoom = 1023 - kAlertHead.size() - 1;  // the text of a line of exactly 1023

// The notice of a log file that cannot be opened names the path in the room its line leaves.
EdgeCase LogNoticeCase(const char *edge, size_t pathLength) {
    return {"output routines (1023)", edge, [pathLength](EdgeTest &t) {
                const std::string head = "/nonexistent-quorbex-folder/";
                const std::string path = head + std::string(pathLength - head.size(), 'p');
                t.Run("hook_alert 1");
                t.Run("logfile \"" + path + "\"");
                t.sv().Records().TakeConsole();
                t.sv().GameAlert(at_notice, "x");
                const std::string room = path.substr(0, 1023 - 31 - 24);
                return std::make_pair(t.sv().Records().TakeConsole(), kAlertHead + "x\nQUORBEX: cannot open log file \"" + room +
                                                                "\"; lines are not logged\n");
            }};
}

EdgeCase ListCase(const char *edge, long over) {
    return {"output routines (1023)", edge, [over](EdgeTest &t) {
                const size_t length = static_cast<size_t>(static_cast<long>(1023 - t.ListLineBase()) + over);
                auto [console, line] = t.ListLine(length);
                return std::make_pair(console, kListHead + CutLine(line) + "End of list - 1 entities found.\n");
            }};
}

// printent shows at most 900 characters of a pool text, so that its line stays whole.
EdgeCase DumpCase(const char *edge, std::string text, std::string shown) {
    return {"dump lines' pool texts (900)", edge, [text, shown](EdgeTest &t) {
                edict_t *e = t.sv().GameSpawn("info_target", {{"message", text}});
                const std::string console = t.Run("printent " + std::to_string(t.sv().IndexOf(e)));
                const std::string head = "pEntity->v.message = ";
                const size_t at = console.find(head);
                const std::string line = at == std::string::npos ? "" : console.substr(at, console.find('\n', at) - at);
                return std::make_pair(line, head + std::to_string(e->v.message) + " (\"" + shown + "\")");
            }};
}

// setent of a text: the pool keeps it whole, the after line shows 900 characters of it.
EdgeCase SetTextCase(const char *edge, std::string text, std::string shown) {
    return {"dump lines' pool texts (900)", edge, [text, shown](EdgeTest &t) {
                edict_t *e = t.sv().GameSpawn("info_target", {});
                const std::vector<std::string> lines =
                    Lines(t.Run("setent " + std::to_string(t.sv().IndexOf(e)) + " message \"" + text + "\""));
                const bool whole = t.sv().String(e->v.message) == text;
                return std::make_pair(lines.size() == 2 && whole ? lines[1] : "",
                                      "pEntity->v.message = " + std::to_string(e->v.message) + " (\"" + shown + "\")");
            }};
}

std::string WatchValue(string_t offset, char c, size_t length) {
    const std::string value = std::to_string(offset) + " (\"" + std::string(length, c) + "\")";
    return value.substr(0, 440);
}

// A watch line of two texts: each value cut to 440 characters, so that the line stays whole.
EdgeCase WatchCase(const char *edge, size_t length) {
    return {"watch values (440)", edge, [length](EdgeTest &t) {
                edict_t *e = t.sv().GameSpawn("info_target", {});
                const std::string index = std::to_string(t.sv().IndexOf(e));
                const string_t before = t.sv().AllocString(std::string(length, 'o'));
                const string_t after = t.sv().AllocString(std::string(length, 'n'));
                e->v.message = before;
                t.Run("watchent " + index + " message");
                e->v.message = after;
                t.sv().RunFrames(1);
                char time[64];
                std::snprintf(time, sizeof(time), " (time %.3f)\n", static_cast<double>(t.sv().Globals().time));
                return std::make_pair(t.sv().Records().TakeConsole(), "Entity " + index +
                                                                " message: " + WatchValue(before, 'o', length) +
                                                                " -> " + WatchValue(after, 'n', length) + time);
            }};
}

// findent's line: the targetname and target after listent's line, cut with it at 1023.
EdgeCase FindCase(const char *edge, size_t targetLength) {
    return {"output routines (1023)", edge, [targetLength](EdgeTest &t) {
                const std::string target(targetLength, 't');
                edict_t *e = t.sv().GameSpawn("info_target", {{"origin", "16 8 4"}, {"target", target}});
                const entvars_t &v = e->v;
                char head[512];
                std::snprintf(head, sizeof(head),
                              "%d info_target (): min (%.0f, %.0f, %.0f); siz (%.0f, %.0f, %.0f); dst -1",
                              t.sv().IndexOf(e), v.absmin.x, v.absmin.y, v.absmin.z, v.size.x, v.size.y, v.size.z);
                const std::string line = head + std::string("; targetname \"\"; target \"") + target + "\"\n";
                const std::vector<std::string> lines = Lines(t.Run("findent info_target"));
                return std::make_pair(lines.size() >= 3 ? lines[2] + "\n" : "", CutLine(line));
            }};
}

EdgeCase ConsoleCase(const char *buffer, const char *edge, std::string line, std::string promised) {
    return {buffer, edge, [line, promised](EdgeTest &t) { return std::make_pair(t.Run(line), promised); }};
}

// Only the first line: what follows it is another routine's.
EdgeCase FirstLineCase(const char *buffer, const char *edge, std::string line, std::string promised) {
    return {buffer, edge, [line, promised](EdgeTest &t) {
                const std::string console = t.Run(line);
                return std::make_pair(console.substr(0, console.find('\n')), promised);
            }};
}

// traceline's words are read whole from the engine's text and never copied into a slot: a
// long one is read by the same rules as a short one.
EdgeCase TraceCase(const char *edge, std::string word, std::string promised) {
    return {"command words (127)", edge, [word, promised](EdgeTest &t) {
                t.sv().Connect("Dev", "loopback");
                const std::vector<std::string> lines = Lines(t.Run("traceline " + word));
                return std::make_pair(lines.size() > 1 ? lines[0] + "\n" + lines[1] : "", promised);
            }};
}

// The first line of a command run for the local player.
EdgeCase LocalFirstLineCase(const char *edge, std::string line, std::string promised) {
    return {"command words (127)", edge, [line, promised](EdgeTest &t) {
                t.sv().Connect("Dev", "loopback");
                const std::string console = t.Run(line);
                return std::make_pair(console.substr(0, console.find('\n')), promised);
            }};
}

const std::string kFilterTooLong = "listent: the classname filter is longer than 127 characters\n";
std::string NoneListed() { return kListHead + "End of list - 0 entities found.\n"; }
std::string NotInCache(const std::string &name) { return name + ": file not found in the running PAK/Steam cache.\n"; }
std::string Dumped(const std::string &name) { return "File '" + name + "' dumped from the PAK/Steam cache to disk.\n"; }

// A message whose target is a player of a long name: the entity text takes the whole line.
EdgeCase SummaryCase(const char *edge, size_t nameLength) {
    return {"message-summary texts", edge, [nameLength](EdgeTest &t) {
                edict_t *player = t.sv().Connect("P", "10.0.0.7:27005");
                player->v.netname = t.sv().AllocString(std::string(nameLength, 'n'));
                t.Run("hook_network 1");
                t.sv().Records().TakeConsole();
                sandbox::Message m;
                m.dest = MSG_ONE;
                m.type = t.sv().UserMsgId("Health");
                m.target = t.sv().IndexOf(player);
                m.fields.push_back({sandbox::MessageField::Byte, 1, 0.0f, ""});
                t.sv().GameSend(m);
                const std::string full = "Entity #" + std::to_string(m.target) + " (" + std::string(nameLength, 'n') +
                                         ") SENDS MESSAGE type " + std::to_string(m.type) +
                                         " (\"Health\") in 1 (\"MSG_ONE\") from NULL\n";
                return std::make_pair(t.sv().Records().TakeConsole(), CutLine(full));
            }};
}

// The widest origin the summary can meet: three floats of 42 characters each.
EdgeCase WidestOriginCase() {
    return {"message-summary texts", "the widest origin", [](EdgeTest &t) {
                t.Run("hook_network 1");
                t.sv().Records().TakeConsole();
                sandbox::Message m;
                m.dest = MSG_PVS;
                m.type = t.sv().UserMsgId("TextMsg");
                m.hasOrigin = true;
                m.origin = Vector(-FLT_MAX, -FLT_MAX, -FLT_MAX);
                t.sv().GameSend(m);
                const std::string widest = "-340282346638528859811704183484516925440.0";
                return std::make_pair(t.sv().Records().TakeConsole(), "NULLENT [= Game] SENDS MESSAGE type " +
                                                                std::to_string(m.type) +
                                                                " (\"TextMsg\") in 4 (\"MSG_PVS\") from Vector (" +
                                                                widest + ", " + widest + ", " + widest + ")\n");
            }};
}

// An entity field of a message listed in detail, naming an entity whose classname makes the
// field's line the given length.
EdgeCase EntityFieldCase(const char *edge, size_t lineLength) {
    return {"message-summary texts", edge, [lineLength](EdgeTest &t) {
                edict_t *e = t.sv().GameSpawn("monster_m", {});
                const std::string head = "WRITE_ENTITY (" + std::to_string(t.sv().IndexOf(e)) + " [";
                const std::string classname = "monster_" + std::string(lineLength - head.size() - 3 - 8, 'm');
                e->v.classname = t.sv().AllocString(classname);
                t.Run("hook_network 2; hook_messages TextMsg");
                t.sv().Records().TakeConsole();
                sandbox::Message m;
                m.dest = MSG_ALL;
                m.type = t.sv().UserMsgId("TextMsg");
                m.fields.push_back({sandbox::MessageField::Entity, t.sv().IndexOf(e), 0.0f, ""});
                t.sv().GameSend(m);
                const std::string console = t.sv().Records().TakeConsole();
                const size_t at = console.find(head);
                const std::string line = head + classname + "])\n";
                return std::make_pair(at == std::string::npos ? "" : console.substr(at),
                                      CutLine(line) + "MESSAGE_END ()\n");
            }};
}

// A string field listed in detail: the longest a user message can carry (191 characters and the
// terminator), each a control character shown as a four-character escape, stays one whole line.
EdgeCase StringFieldCase() {
    return {"message-summary texts", "the longest string field, all escapes", [](EdgeTest &t) {
                t.Run("hook_network 2; hook_messages TextMsg");
                t.sv().Records().TakeConsole();
                sandbox::Message m;
                m.dest = MSG_ALL;
                m.type = t.sv().UserMsgId("TextMsg");
                m.fields.push_back({sandbox::MessageField::String, 0, 0.0f, std::string(191, '\n')});
                t.sv().GameSend(m);
                const std::string console = t.sv().Records().TakeConsole();
                const size_t at = console.find("WRITE_STRING");
                std::string escaped;
                for (int i = 0; i < 191; ++i) escaped += "\\x0a";
                return std::make_pair(at == std::string::npos ? "" : console.substr(at),
                                      "WRITE_STRING (\"" + escaped + "\")\nMESSAGE_END ()\n");
            }};
}

// The game directory as the engine reports it: the copy lands under its last component, and
// a target path over 127 characters is refused.
EdgeCase GameDirCase(const char *edge, std::string reported, std::string target, std::string promised) {
    return {"game directory (128)", edge, [reported, target, promised](EdgeTest &t) {
                t.sv().ReportGameDir(reported);
                return std::make_pair(t.Run("extract readme.txt " + target), promised);
            }};
}

const std::string kLongPath = "/" + std::string(119, 'p') + "/valve";  // 127 characters

// getpos's teleport line for the local player at an origin and view: the widest coordinate texts.
EdgeCase GetposCase(const char *edge, Vector origin, Vector angles, std::string promised) {
    return {"coordinate texts (32)", edge, [origin, angles, promised](EdgeTest &t) {
                edict_t *local = t.sv().Connect("Dev", "loopback");
                local->v.origin = origin;
                local->v.v_angle = angles;
                const std::vector<std::string> lines = Lines(t.Run("getpos"));
                return std::make_pair(lines.size() == 2 ? lines[1] : "", promised);
            }};
}

// countents on an open level with 8 empty client slots (one class name, empty) and the given
// number of entities of class names of their own: the closing lines.
EdgeCase ClassTableCase(const char *edge, int spawned, std::vector<std::string> promised) {
    return {"class name table (1024)", edge, [spawned, promised](EdgeTest &t) {
                t.Restart(1200);
                for (int i = 0; i < spawned; ++i) {
                    char classname[16];
                    std::snprintf(classname, sizeof(classname), "c%04d", i);
                    if (t.sv().GameSpawn(classname, {}) == nullptr)
                        return std::make_pair(std::string("no room"), std::string());
                }
                const std::vector<std::string> lines = Lines(t.Run("countents"));
                std::string last, want;
                for (size_t i = lines.size() >= promised.size() ? lines.size() - promised.size() : 0; i < lines.size();
                     ++i)
                    last += lines[i] + "\n";
                for (const std::string &line : promised) want += line + "\n";
                return std::make_pair(last, want);
            }};
}

// hook_filter is read in place, never copied: words of any length are read whole.
EdgeCase FilterCase(const char *edge, std::string filter, bool traced) {
    return {"hook_filter words", edge, [filter, traced](EdgeTest &t) {
                edict_t *zombie = t.sv().Engine().pfnFindEntityByString(nullptr, "classname", "monster_zombie");
                t.sv().SetCvar("hook_filter", filter);
                t.Run("hook_dispatch 2");
                t.sv().EngineToGame().pfnThink(zombie);
                const std::string line =
                    "Entity " + std::to_string(t.sv().IndexOf(zombie)) + " (\"monster_zombie\") THINKS\n";
                return std::make_pair(t.sv().Records().TakeConsole(), traced ? line : "");
            }};
}

INSTANTIATE_TEST_SUITE_P(
    Buffers, EdgeTableTest,
    ::testing::Values(
        // HudPrintf, through the alert trace; the log line carries the same text.
        AlertCase("exactly 1023", std::string(kAlertRoom, 'a'), kAlertHead + std::string(kAlertRoom, 'a') + "\n"),
        // A longer one keeps 1022 characters and its line end.
        AlertCase("one over", std::string(kAlertRoom + 1, 'a'), kAlertHead + std::string(kAlertRoom, 'a') + "\n"),
        AlertCase("far over", std::string(100000, 'a'), kAlertHead + std::string(kAlertRoom, 'a') + "\n"),
        AlertCase("two-byte characters that fit", Repeat(kE, kAlertRoom / 2) + "a",
                  kAlertHead + Repeat(kE, kAlertRoom / 2) + "a\n"),
        // A cut never ends inside a character.
        AlertCase("a two-byte character across the edge", std::string(kAlertRoom - 1, 'a') + kE + "b",
                  kAlertHead + std::string(kAlertRoom - 1, 'a') + "\n"),
        AlertCase("a four-byte character across the edge",
                  std::string(kAlertRoom - 2, 'a') + std::string("\xf0\x9f\x99\x82") + "b",
                  kAlertHead + std::string(kAlertRoom - 2, 'a') + "\n"),
        // The log file's notice stays one whole line.
        LogNoticeCase("a log notice of exactly 1023", 968), LogNoticeCase("a log notice one over", 969),
        LogNoticeCase("a log notice far over", 3000),
        // ConsolePrintf, through the entity list's line: a cut line keeps its line end.
        ListCase("exactly 1023", 0), ListCase("one over", 1), ListCase("far over", 5000),
        // A dump line shows 900 characters of a pool text.
        DumpCase("exactly 900", std::string(900, 'm'), std::string(900, 'm')),
        DumpCase("one over", std::string(901, 'm'), std::string(900, 'm')),
        DumpCase("far over", std::string(20000, 'm'), std::string(900, 'm')),
        DumpCase("two-byte characters that fit", Repeat(kE, 450), Repeat(kE, 450)),
        DumpCase("a two-byte character across the edge", std::string(899, 'm') + kE,
                 std::string(899, 'm') + kE.substr(0, 1)),
        // Command words of 127 characters: listent's filter and printent's index are refused
        // beyond, never cut.
        ConsoleCase("command words (127)", "listent filter of exactly 127", "listent " + std::string(127, 'f'),
                    NoneListed()),
        ConsoleCase("command words (127)", "listent filter one over", "listent " + std::string(128, 'f'),
                    kFilterTooLong),
        ConsoleCase("command words (127)", "listent filter far over", "listent " + std::string(5000, 'f'),
                    kFilterTooLong),
        ConsoleCase("command words (127)", "listent filter of two-byte characters that fit",
                    "listent a" + Repeat(kE, 63), NoneListed()),
        ConsoleCase("command words (127)", "listent filter with a two-byte character across the edge",
                    "listent " + Repeat(kE, 64), kFilterTooLong),
        FirstLineCase("command words (127)", "printent index of exactly 127", "printent " + std::string(126, '0') + "1",
                      "Printing out entity #1 variable information..."),
        ConsoleCase("command words (127)", "printent index one over", "printent " + std::string(127, '0') + "1",
                    "printent: entity index too long (more than 127 characters)\n"),
        TraceCase("traceline distance far over", "750" + std::string(4000, 'x'),
                  "Tracing a LINE 750 units forward from player's view angles (0.0 0.0 0.0)\nDetailed trace results:"),
        TraceCase(
            "traceline keyword one over", "ignore_monsters" + std::string(113, 's'),
            "Tracing a LINE 10000 units forward from player's view angles (0.0 0.0 0.0)\nDetailed trace results:"),
        LocalFirstLineCase("search radius far over", "search 250" + std::string(4000, 'x'),
                           "Searching for VISIBLE entities in player's neighbourhood (radius 250.0)..."),
        LocalFirstLineCase("locate coordinate far over", "locate 1e3" + std::string(4000, 'x') + " -2.5",
                           "Usage: \"locate X Y Z\""),
        // extract's names: the cache name, the target name and the target path.
        ConsoleCase("names (127)", "cache name of exactly 127", "extract " + std::string(127, 'x') + " t.txt",
                    NotInCache(std::string(127, 'x'))),
        ConsoleCase("names (127)", "cache name one over", "extract " + std::string(128, 'x'),
                    "extract: file name longer than 127 characters.\n"),
        ConsoleCase("names (127)", "cache name far over", "extract " + std::string(9000, 'x'),
                    "extract: file name longer than 127 characters.\n"),
        ConsoleCase("names (127)", "cache name with a two-byte character across the edge",
                    "extract " + std::string(126, 'x') + kE, "extract: file name longer than 127 characters.\n"),
        ConsoleCase("names (127)", "target name one over", "extract readme.txt " + std::string(128, 't'),
                    "extract: target name longer than 127 characters.\n"),
        ConsoleCase("names (127)", "target path of exactly 127", "extract readme.txt " + std::string(121, 't'),
                    Dumped("readme.txt")),
        ConsoleCase("names (127)", "target path one over", "extract readme.txt " + std::string(122, 't'),
                    "extract: target path 'valve/" + std::string(122, 't') + "' longer than 127 characters.\n"),
        // The summary's entity text is never cut before its line is.
        SummaryCase("a name that fills the line", 1023), SummaryCase("a name far over the line", 4000),
        WidestOriginCase(), EntityFieldCase("an entity field whose line is exactly 1023", 1023),
        EntityFieldCase("an entity field one over", 1024), StringFieldCase(),
        // The game directory of up to 127 characters; its last component names the folder.
        GameDirCase("a full path of exactly 127", kLongPath, "copy.txt", Dumped("readme.txt")),
        GameDirCase("a name of 127 leaves no room for a target", std::string(127, 'g'), "copy.txt",
                    "extract: target path '" + std::string(127, 'g') + "/copy.txt' longer than 127 characters.\n"),
        // countents' filter is listent's: refused beyond 127 characters.
        ConsoleCase("command words (127)", "countents filter of exactly 127", "countents " + std::string(127, 'f'),
                    "Counting entities by class name...\nTotal: 0 entities of 0 class names.\n"),
        ConsoleCase("command words (127)", "countents filter one over", "countents " + std::string(128, 'f'),
                    "countents: the classname filter is longer than 127 characters\n"),
        // setent keeps a long text whole in the pool and shows it as the dump does.
        SetTextCase("setent text of exactly 900", std::string(900, 'm'), std::string(900, 'm')),
        SetTextCase("setent text far over", std::string(15000, 'm'), std::string(900, 'm')),
        ConsoleCase("dump lines' pool texts (900)", "setent's widest vector",
                    "setent 1 angles -3.402823466e+38 -3.402823466e+38 -3.402823466e+38",
                    "pEntity->v.angles = Vector (0.0, 0.0, 0.0)\npEntity->v.angles = Vector "
                    "(-340282346638528859811704183484516925440.0, -340282346638528859811704183484516925440.0, "
                    "-340282346638528859811704183484516925440.0)\n"),
        // A watch line shows 440 characters of each value: two texts far over stay one line.
        WatchCase("two short texts", 10), WatchCase("two texts far over", 2000),
        // Field names: a word far over any name is shown cut to 127, never a line cut.
        ConsoleCase("command words (127)", "a field word far over", "printent 1 " + std::string(5000, 'x'),
                    "printent: no field \"" + std::string(127, 'x') +
                        "\" (none is close; printent N lists them all)\n"),
        ConsoleCase("command words (127)", "a field word far over that holds a name",
                    "setent 1 origin" + std::string(5000, 'x') + " 0",
                    "setent: no field \"origin" + std::string(121, 'x') + "\" (close: origin)\n"),
        // findent's text is refused beyond 127 characters, as listent's filter.
        ConsoleCase("command words (127)", "findent text one over", "findent " + std::string(128, 'f'),
                    "findent: the text is longer than 127 characters\n"),
        FindCase("findent line that fits", 100), FindCase("findent line far over", 5000),
        // getpos: the widest coordinates, and the one the largest float needs to stay in range.
        GetposCase("the widest coordinates", Vector(-FLT_MAX, -1.17549435e-38f, -1.40129846e-45f), Vector(),
                   "teleport -3.402823466e+38 -1.1754944e-38 -1.4013e-45 0 0 0"),
        GetposCase("the widest coordinates and angles", Vector(-FLT_MAX, -FLT_MAX, -FLT_MAX),
                   Vector(-FLT_MAX, -1.17549435e-38f, -1.40129846e-45f),
                   "teleport -3.402823466e+38 -3.402823466e+38 -3.402823466e+38 -3.402823466e+38 -1.1754944e-38 "
                   "-1.4013e-45"),
        // countents: 1024 class names fit; the entities of further ones are counted together.
        ClassTableCase("exactly 1024 class names", 1023, {"    1 c1022", "Total: 1031 entities of 1024 class names."}),
        ClassTableCase("one class name over", 1024,
                       {"    1 c1022", "    1 (of further class names, beyond the first 1024)",
                        "Total: 1032 entities of more than 1024 class names."}),
        ClassTableCase("far over", 1100,
                       {"    1 c1022", "   77 (of further class names, beyond the first 1024)",
                        "Total: 1108 entities of more than 1024 class names."}),
        // hook_filter: a word far over any class name, and one after a long word.
        FilterCase("a matching word after one of 5000 characters", std::string(5000, 'x') + " zombie", true),
        FilterCase("a word of the class name and 5000 more characters", "monster_zombie" + std::string(5000, 'x'),
                   false)),
    [](const ::testing::TestParamInfo<EdgeCase> &info) {
        std::string name = std::string(info.param.buffer) + "_" + info.param.edge;
        for (char &c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name + "_" + std::to_string(info.index);
    });

}  // namespace
}  // namespace tests
