// quorbex-sandbox: a listen server in a terminal. It loads the plugin, a map and a local
// player, then runs console lines from the terminal, a script or standard input, printing the
// server console, the local player's chat lines and the beams it is sent.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "sandbox/sandbox.h"

namespace {

struct Settings {
    sb::Options options;
    std::string plugin = QUORBEX_DEFAULT_PLUGIN;
    std::string map = std::string(QUORBEX_SAMPLE_DIR) + "/sample.map";
    std::string script;
    bool dedicated = false;
};

void Usage() {
    std::printf(
        "usage: quorbex-sandbox [options]\n"
        "  --plugin FILE      the plugin library (default: the built one)\n"
        "  --map FILE         a .map source file to load (default: the sample level)\n"
        "  --dedicated        no local player\n"
        "  --interface VER    the host's interface version (default 5:13)\n"
        "  --loadtime N       the host's load time, 1 to 4 (default 1)\n"
        "  --maxentities N    the engine's number of entity slots (default 512)\n"
        "  --gamedir PATH     the game directory on disk\n"
        "  --script FILE      run FILE's lines instead of reading the terminal\n");
}

bool ParseArgs(int argc, char **argv, Settings *s) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](const char *name) -> const char * {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "quorbex-sandbox: %s needs a value\n", name);
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--plugin") s->plugin = value("--plugin");
        else if (a == "--map") s->map = value("--map");
        else if (a == "--dedicated") s->dedicated = true;
        else if (a == "--interface") s->options.interfaceVersion = value("--interface");
        else if (a == "--loadtime") s->options.loadTime = static_cast<PLUG_LOADTIME>(std::atoi(value("--loadtime")));
        else if (a == "--maxentities") s->options.maxEntities = std::atoi(value("--maxentities"));
        else if (a == "--gamedir") s->options.gameDirPath = value("--gamedir");
        else if (a == "--script") s->script = value("--script");
        else if (a == "--help" || a == "-h") {
            Usage();
            std::exit(0);
        } else {
            std::fprintf(stderr, "quorbex-sandbox: unknown option %s\n", a.c_str());
            Usage();
            return false;
        }
    }
    return true;
}

void PrintBeam(const sb::Beam &b) {
    std::printf("[beam to %d] (%.1f %.1f %.1f) -> (%.1f %.1f %.1f) colour %d %d %d life %d\n", b.client, b.start.x,
                b.start.y, b.start.z, b.end.x, b.end.y, b.end.z, b.red, b.green, b.blue, b.life);
}

// Commands of the sandbox itself: what a game or a player would do.
bool SandboxCommand(sb::Server &sv, const std::vector<std::string> &w, bool *quit) {
    const std::string &c = w[0];
    auto arg = [&](size_t i) { return i < w.size() ? w[i] : std::string(); };
    edict_t *local = sv.LocalPlayer();
    if (c == "quit" || c == "exit") {
        *quit = true;
    } else if (c == "help") {
        std::printf(
            "Quorbex commands: listent printent search asearch traceline tracehull tracetexture\n"
            "  pointcontents locate teleport dumpglobals extract\n"
            "Quorbex variables: hook_dispatch hook_network hook_alert hook_messages logfile\n"
            "  iaintnocheater iaintnobirdie (type a name to see it, a name and a value to set it)\n"
            "Sandbox commands: map FILE, connect NAME [ADDRESS], disconnect N, status, frame [N],\n"
            "  say TEXT, alert TYPE TEXT, setpos X Y Z, setang P Y R, help, quit\n");
    } else if (c == "map") {
        sv.LoadMap(arg(1));
    } else if (c == "connect") {
        if (arg(1).empty()) std::printf("usage: connect NAME [ADDRESS]\n");
        else sv.Connect(arg(1), w.size() > 2 ? arg(2) : "192.168.0.2:27005");
    } else if (c == "disconnect") {
        int n = std::atoi(arg(1).c_str());
        if (!sv.IsConnected(n)) std::printf("no client in slot %d\n", n);
        else sv.Disconnect(sv.Edict(n));
    } else if (c == "status") {
        std::printf("map: %s\n", sv.mapName.c_str());
        for (int i = 1; i <= sv.globals.maxClients; ++i)
            if (sv.IsConnected(i))
                std::printf("#%d \"%s\" %s\n", i, sv.String(sv.Edict(i)->v.netname), sv.clients[i].address.c_str());
    } else if (c == "frame") {
        sv.RunFrames(w.size() > 1 ? std::atoi(arg(1).c_str()) : 1);
    } else if (c == "say") {
        std::string text;
        for (size_t i = 1; i < w.size(); ++i) text += (i > 1 ? " " : "") + w[i];
        sv.GameSay(0, text + "\n");
    } else if (c == "alert") {
        std::string text;
        for (size_t i = 2; i < w.size(); ++i) text += (i > 2 ? " " : "") + w[i];
        sv.GameAlert(static_cast<ALERT_TYPE>(std::atoi(arg(1).c_str())), text + "\n");
    } else if (c == "setpos" || c == "setang") {
        if (!local) {
            std::printf("%s: no local player\n", c.c_str());
        } else {
            Vector v(std::strtof(arg(1).c_str(), nullptr), std::strtof(arg(2).c_str(), nullptr),
                     std::strtof(arg(3).c_str(), nullptr));
            if (c == "setpos") sv.engineTable.pfnSetOrigin(local, v.Base());
            else local->v.v_angle = local->v.angles = v;
        }
    } else {
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char **argv) {
    Settings s;
    if (!ParseArgs(argc, argv, &s)) return 2;
    sb::Server sv(s.options);
    sv.onConsole = [](const std::string &text) { std::fputs(text.c_str(), stdout); };
    sv.onChat = [](const sb::ChatLine &line) { std::printf("[chat to %d] %s", line.client, line.text.c_str()); };
    sv.onBeam = PrintBeam;
    sv.onFault = [](const std::string &text) { std::fprintf(stderr, "[FAULT] %s\n", text.c_str()); };
    sv.onHostLog = [](const std::string &text) { std::printf("[log] %s\n", text.c_str()); };

    if (!sv.LoadPlugin(s.plugin)) {
        std::fprintf(stderr, "quorbex-sandbox: the plugin %s did not load\n", s.plugin.c_str());
        return 1;
    }
    if (!sv.LoadMap(s.map)) return 1;
    if (!s.dedicated) sv.Connect("Player", "loopback");

    std::ifstream scriptFile;
    std::istream *in = &std::cin;
    if (!s.script.empty()) {
        scriptFile.open(s.script);
        if (!scriptFile) {
            std::fprintf(stderr, "quorbex-sandbox: cannot read %s\n", s.script.c_str());
            return 2;
        }
        in = &scriptFile;
    }
    const bool interactive = s.script.empty() && isatty(0);
    if (interactive) std::printf("Quorbex sandbox on %s. Type help for commands, quit to leave.\n", sv.mapName.c_str());

    bool quit = false;
    std::string line;
    while (!quit) {
        if (interactive) {
            std::printf("] ");
            std::fflush(stdout);
        }
        if (!std::getline(*in, line)) break;
        for (const std::string &command : sb::SplitCommands(line)) {
            std::vector<std::string> words = sb::SplitWords(command);
            if (words.empty()) continue;
            if (sv.ExecWords(words)) continue;
            if (!SandboxCommand(sv, words, &quit)) std::printf("Unknown command: %s\n", words[0].c_str());
            if (quit) break;
        }
        std::fflush(stdout);
    }
    if (interactive) std::printf("\n");
    return sv.faults.empty() ? 0 : 3;
}
