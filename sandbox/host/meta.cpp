// The host's meta command, as Metamod-P answers it: its usage lines, the plugin list, a plugin's
// information, the commands and variables plugins registered, loads, unloads and pauses; and
// the paths a load names, resolved as the host resolves them.
#include <strings.h>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <filesystem>

#include "libraryfile.h"
#include "shared.h"
#include "slotnames.h"

namespace sandbox {

namespace {

void Say(const char *fmt, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
void Say(const char *fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    TheServer().Print(text);
}

// A load time as the list shows it, and as the information says it.
const char *ShortTime(PLUG_LOADTIME t) {
    static const char *const kNames[] = {"Never", "Start", "Chlvl", "ANY", "Pause"};
    return t >= PT_NEVER && t <= PT_ANYPAUSE ? kNames[t] : "?";
}
const char *LongTime(PLUG_LOADTIME t) {
    static const char *const kNames[] = {"never", "at server startup", "at changelevel", "at any time",
                                         "at any time, and pausable"};
    return t >= PT_NEVER && t <= PT_ANYPAUSE ? kNames[t] : "unknown";
}

std::string FileOf(const PluginSlot &p) {
    return p.sourcePath.substr(p.sourcePath.find_last_of("/\\") + 1);
}
const char *Text(const char *text) { return text ? text : ""; }

// A file the host could not open was never queried: the fields of the plugin's record are empty.
const plugin_info_t &InfoOf(const PluginSlot &p) {
    static const plugin_info_t none{};
    return p.info ? *p.info : none;
}

// A loaded plugin waits for its attach until the next map; it is open, with an attach pending.
const char *StatusWord(const PluginSlot &p) {
    return p.badFile ? "badf" : !p.attached ? "open" : p.paused ? "PAUS" : "RUN";
}
const char *StatusText(const PluginSlot &p) {
    return p.badFile ? "bad file" : !p.attached ? "opened" : p.paused ? "paused" : "running";
}
const char *Pending(const PluginSlot &p) { return p.attachAtMapChange ? "atch" : " - "; }

bool StartsWith(const std::string &text, const std::string &start) {
    return !start.empty() && text.size() >= start.size() && strncasecmp(text.c_str(), start.c_str(), start.size()) == 0;
}

// The host's list: the loaded plugins and the files it could not open, in the order of their
// numbers.
std::vector<PluginSlot *> Listed() {
    std::vector<PluginSlot *> listed;
    for (const auto &p : TheHost().plugins) listed.push_back(p.get());
    for (const auto &kept : TheHost().keptSlots)
        if (kept.second.badFile) listed.push_back(kept.second.badFile.get());
    std::sort(listed.begin(), listed.end(),
              [](const PluginSlot *a, const PluginSlot *b) { return a->number < b->number; });
    return listed;
}

// The plugin a word names, as Metamod matches one: its number, or the start of its description
// or name, of its file's name, or its log tag, in any case. Says so and gives null when none
// matches.
PluginSlot *Find(const std::string &word) {
    const std::vector<PluginSlot *> listed = Listed();
    char *end = nullptr;
    const long number = std::strtol(word.c_str(), &end, 10);
    if (!word.empty() && *end == '\0') {
        for (PluginSlot *p : listed)
            if (p->number == number) return p;
        Say("Unmatched plugin index %ld\n", number);
        return nullptr;
    }
    for (PluginSlot *p : listed) {
        const plugin_info_t &info = InfoOf(*p);
        if (StartsWith(p->desc, word) || StartsWith(Text(info.name), word) || StartsWith(FileOf(*p), word) ||
            strcasecmp(Text(info.logtag), word.c_str()) == 0)
            return p;
    }
    Say("Couldn't find plugin matching '%s'\n", word.c_str());
    return nullptr;
}

// A loaded plugin's position in the host's list of them, the hooks' order.
size_t PositionOf(const PluginSlot *p) {
    const auto &plugins = TheHost().plugins;
    size_t i = 0;
    while (i < plugins.size() && plugins[i].get() != p) ++i;
    return i;
}

void List() {
    Say("Currently loaded plugins:\n");
    Say("      description      stat pend  file              vers      src   load  unlod\n");
    const std::vector<PluginSlot *> listed = Listed();
    int running = 0;
    for (const PluginSlot *slot : listed) {
        const PluginSlot &p = *slot;
        if (p.attached && !p.paused) ++running;
        Say(" [%2d] %-15.15s  %-4s %-4s  %-16.16s  v%-7.7s  %-4s  %-5s %s\n", p.number, p.desc.c_str(),
            StatusWord(p), Pending(p), FileOf(p).c_str(), Text(InfoOf(p).version), p.source.substr(0, 4).c_str(),
            p.info ? ShortTime(p.info->loadable) : "-", p.info ? ShortTime(p.info->unloadable) : "-");
    }
    Say("%d plugins, %d running\n", static_cast<int>(listed.size()), running);
}

// The hooks of one table: each slot's name, then the count; or that there is none.
template <typename T>
void Hooks(const Guarded<T> &table, const char *const *names, const char *title, const char *kind) {
    const size_t slots = sizeof(T) / sizeof(void *);
    void *const *slot = reinterpret_cast<void *const *>(&table.Table());
    int n = 0;
    for (size_t i = 0; i < slots; ++i)
        if (slot[i] != nullptr && ++n == 1) Say("%s functions:\n", title);
    for (size_t i = 0; i < slots; ++i)
        if (slot[i] != nullptr) Say("   %s\n", names[i]);
    if (n == 0)
        Say("No %s functions.\n", title);
    else
        Say("%d functions (%s)\n", n, kind);
}

void Info(const PluginSlot &p) {
    const plugin_info_t &info = InfoOf(p);
    const std::string source = p.source == "ini" ? "ini file" : p.source == "cmd" ? "console command"
                                                                                   : "plugin [" + p.source + "]";
    const std::string rows[][2] = {
        {"name", Text(info.name)},      {"desc", p.desc},
        {"status", StatusText(p)},      {"action", p.attachAtMapChange ? "attach" : "none"},
        {"filename", p.sourcePath},     {"file", FileOf(p)},
        {"pathname", p.fullPath},       {"index", std::to_string(p.number)},
        {"source", source},             {"loadable", p.info ? LongTime(info.loadable) : ""},
        {"unloadable", p.info ? LongTime(info.unloadable) : ""},
        {"version", Text(info.version)}, {"date", Text(info.date)},
        {"author", Text(info.author)},  {"url", Text(info.url)},
        {"logtag", Text(info.logtag)},  {"ifvers", Text(info.ifvers)},
        {"last loaded", p.loadedAt}};
    for (const auto &row : rows) Say("%13s: %s\n", row[0].c_str(), row[1].c_str());
    Hooks(p.dllHooks, kDllSlotNames, "DLLAPI", "dllapi");
    Hooks(p.dllPostHooks, kDllSlotNames, "DLLAPI-Post", "dllapi post");
    Hooks(p.newDllHooks, kNewDllSlotNames, "NEWAPI", "newapi");
    Hooks(p.newDllPostHooks, kNewDllSlotNames, "NEWAPI-Post", "newapi post");
    Hooks(p.engineHooks, kEngineSlotNames, "Engine", "engine");
    Hooks(p.enginePostHooks, kEngineSlotNames, "Engine-Post", "engine post");
    Say(p.commands.empty() ? "No registered commands.\n" : "Registered commands:\n");
    for (const char *name : p.commands) Say("   %s\n", name);
    Say(p.cvars.empty() ? "No registered cvars.\n" : "Registered cvars:\n");
    for (const cvar_t *var : p.cvars) Say("   %s\n", var->name);
    Say("No child plugins.\n");
}

// What the host allocates for its lists of commands and variables: blocks of 32 and 64.
size_t Allocated(size_t n, size_t block) { return (n + block - 1) / block * block + (n == 0 ? block : 0); }

void ListCommands() {
    Say("Registered plugin commands:\n");
    Say("        plugin              command\n");
    size_t available = 0;
    for (const auto &c : TheHost().hostCommands) {
        if (c->handler) ++available;
        Say(" [%4d] %-19.19s %s\n", c->plugin, c->handler ? c->pluginName.c_str() : "(unloaded)", c->name.c_str());
    }
    const size_t n = TheHost().hostCommands.size();
    // As ints, which every C library's printf takes (the Windows one has no %zu).
    Say("%d commands, %d available (%d allocated)\n", static_cast<int>(n), static_cast<int>(available),
        static_cast<int>(Allocated(n, 32)));
}

void ListCvars() {
    Say("Registered plugin cvars:\n");
    Say("        plugin         cvar                      float value  string value\n");
    size_t available = 0;
    for (const auto &v : TheHost().hostCvars) {
        if (v->owner) ++available;
        const cvar_t *live = TheServer().FindCvar(v->name);
        const cvar_t &shown = live ? *live : v->record;
        Say(" [%4d] %-13.13s  %-25.25s %11f  %s\n", v->plugin, v->owner ? v->pluginName.c_str() : "(unloaded)",
            v->name.c_str(), shown.value, Text(shown.string));
    }
    const size_t n = TheHost().hostCvars.size();
    Say("%d cvars, %d available (%d allocated)\n", static_cast<int>(n), static_cast<int>(available),
        static_cast<int>(Allocated(n, 64)));
}

void Load(ServerState &sv, const std::vector<std::string> &w) {
    std::string path;
    if (!ResolvePluginPath(sv, w[2], &path)) {
        // A name that is there but no plugin library of this sandbox's word size: say what it is.
        std::error_code ec;
        const std::string problem = std::filesystem::exists(w[2], ec) ? LibraryFileProblem(w[2]) : "";
        if (!problem.empty()) {
            sv.Print("[META] error: Failed to dlopen " + w[2] + ": it " + problem + "\n");
            return;
        }
        Say("Couldn't resolve given path into a file: %s\n",
            w[2].substr(w[2].find_last_of("/\\") + 1).c_str());
        return;
    }
    const PluginSlot *const p = LoadAndAttach(sv, path, "cmd", w.size() > 3 ? w[3] : "", PT_ANYTIME, true);
    if (p != nullptr && p->attached)
        Say("Loaded plugin '%s' successfully\n", p->desc.c_str());
    else if (p == nullptr && BadFileOf(path) != nullptr)
        Say("Couldn't load plugin '%s'; see log\n", w[2].c_str());
}

// A loaded plugin is detached and closed; a file that could not be opened leaves the list (its
// number kept for its file, as an unloaded plugin's is).
void Unload(ServerState &sv, const std::string &word) {
    PluginSlot *const p = Find(word);
    if (p == nullptr) return;
    const std::string desc = p->desc;
    const std::string name = p->info ? Text(p->info->name) : desc;
    if (p->badFile) {
        TheHost().keptSlots[p->number].badFile.reset();
    } else if (!UnloadByCommand(sv, PositionOf(p))) {
        Say("Unload failed for plugin '%s'\n", desc.c_str());
        return;
    }
    sv.recorder.HostLog("[META] dll: Unloaded plugin '" + name + "' for reason 'server command'");
    Say("Unloaded plugin '%s'\n", desc.c_str());
}

// pause|unpause: the plugin's hooks are skipped, or called again. A plugin pauses only when its
// information allows it (unloadable PT_ANYPAUSE); a file that could not be opened runs nothing.
void Pause(ServerState &sv, const std::string &word, bool pause) {
    PluginSlot *const found = Find(word);
    if (found == nullptr) return;
    PluginSlot &p = *found;
    if (p.badFile) {
        Say("Plugin '%s' is not running\n", p.desc.c_str());
    } else if (pause && p.info->unloadable < PT_ANYPAUSE) {
        Say("Plugin '%s' may not be paused (unloadable: %s)\n", p.desc.c_str(), LoadTimeName(p.info->unloadable));
    } else if (p.paused == pause) {
        Say("Plugin '%s' is %s\n", p.desc.c_str(), pause ? "already paused" : "not paused");
    } else {
        p.paused = pause;
        sv.recorder.HostLog(std::string("[META] ") + (pause ? "Paused" : "Unpaused") + " plugin '" + p.desc + "'");
        Say("%s plugin '%s'\n", pause ? "Paused" : "Unpaused", p.desc.c_str());
    }
}

void Usage() {
    Say("usage: meta <command> [<arguments>]\n"
        "valid commands are:\n"
        "   version          - display metamod version info\n"
        "   game             - display gamedll info\n"
        "   list             - list plugins currently loaded\n"
        "   cmds             - list commands registered by plugins\n"
        "   cvars            - list cvars registered by plugins\n"
        "   load <name>      - find and load a plugin with the given name\n"
        "   unload <plugin>  - unload a loaded plugin\n"
        "   info <plugin>    - give detailed info about a plugin\n"
        "   pause <plugin>   - pause a loaded, running plugin\n"
        "   unpause <plugin> - unpause a previously paused plugin\n");
}

}  // namespace

// The file a load names, as Metamod finds it: a relative path in the game directory, then in
// its dlls folder; in each the name as given, then with "mm_" before the file's name (and with
// each suffix after that), then with each suffix added. An absolute path is tried with the
// prefix and the suffixes only.
bool ResolvePluginPath(ServerState &sv, const std::string &word, std::string *path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    if (word.empty()) return false;
#if defined(_WIN32)
    const char *const kSuffixes[] = {"_mm", "_MM", ".dll"};
#else
    const char *const kSuffixes[] = {"_mm", "_MM", ".so", "_i386.so", "_i486.so", "_i586.so", "_i686.so"};
#endif
    const fs::path given(word);
    const fs::path gameDir = sv.options.gameDirPath.empty() ? fs::current_path(ec) / sv.options.gameDirName
                                                            : fs::path(sv.options.gameDirPath);
    std::vector<fs::path> bases;
    if (given.is_absolute())
        bases.push_back(given);
    else
        bases = {gameDir / given, gameDir / "dlls" / given};
    auto found = [&](const fs::path &candidate) {
        if (!fs::is_regular_file(candidate, ec)) return false;
        *path = candidate.lexically_normal().string();
        return true;
    };
    for (const fs::path &base : bases) {
        if (!given.is_absolute() && found(base)) return true;
        const fs::path prefixed = base.parent_path() / ("mm_" + base.filename().string());
        for (const fs::path &name : {prefixed, base}) {
            if (name == prefixed && found(name)) return true;
            for (const char *suffix : kSuffixes)
                if (found(fs::path(name.string() + suffix))) return true;
        }
    }
    return false;
}

bool Host::ResolvePluginPath(const std::string &word, std::string *path) {
    return sandbox::ResolvePluginPath(TheServer(), word, path);
}

// The meta command: words[0] is "meta".
void Host::Meta(const std::vector<std::string> &w) {
    ServerState &sv = TheServer();
    const std::string sub = w.size() > 1 ? w[1] : "";
    auto each = [&](const char *usage, auto act) {
        if (w.size() < 3) {
            Say("%s\n", usage);
            return;
        }
        for (size_t i = 2; i < w.size(); ++i) act(w[i]);
    };
    if (sub == "list") {
        List();
    } else if (sub == "cmds") {
        ListCommands();
    } else if (sub == "cvars") {
        ListCvars();
    } else if (sub == "info") {
        each("usage: meta info <plugin> [<plugin> ...]", [](const std::string &word) {
            const PluginSlot *const p = Find(word);
            if (p != nullptr) Info(*p);
        });
    } else if (sub == "load") {
        if (w.size() < 3)
            Say("usage: meta load <name> [<description>]\n");
        else
            Load(sv, w);
    } else if (sub == "unload") {
        each("usage: meta unload <plugin> [<plugin> ...]", [&](const std::string &word) { Unload(sv, word); });
    } else if (sub == "pause" || sub == "unpause") {
        const bool pause = sub == "pause";
        each(pause ? "usage: meta pause <plugin> [<plugin> ...]" : "usage: meta unpause <plugin> [<plugin> ...]",
             [&](const std::string &word) { Pause(sv, word, pause); });
    } else if (sub == "version") {
        Say("Metamod host of the Quorbex sandbox\n");
        Say("  interface version: %s\n", sv.options.interfaceVersion.c_str());
        Say("  plugins attached at: %s\n", LoadTimeName(sv.options.loadTime));
    } else if (sub == "game") {
        Say("GameDLL info:\n");
        const char *const rows[] = {"name", "desc", "gamedir", "dll path", "dll file", "real dll"};
        const ginfo_t tags[] = {GINFO_NAME,         GINFO_DESC,         GINFO_GAMEDIR,
                                GINFO_DLL_FULLPATH, GINFO_DLL_FILENAME, GINFO_REALDLL_FULLPATH};
        for (size_t i = 0; i < 6; ++i) Say("%12s: %s\n", rows[i], GameInfo(tags[i]).c_str());
    } else {
        Usage();
    }
}

}  // namespace sandbox
