// The host's plugins.ini, read at startup: each line for this platform found as "meta load"
// finds its file, and loaded and attached in the file's order.
#include <fstream>
#include <sstream>

#include "shared.h"

namespace sandbox {

namespace {

#if defined(_WIN32)
constexpr char kPlatform[] = "win32";
#else
constexpr char kPlatform[] = "linux";
#endif

// What follows a line's path: its description, the blanks at both ends cut.
std::string Description(std::istringstream &words) {
    std::string rest;
    std::getline(words, rest);
    const size_t first = rest.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return rest.substr(first, rest.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

// Lines "linux PATH [description]" or "win32 PATH [description]"; blank lines and those that
// start with ; or // are comments. A line that fails (no path, no such file, a plugin that did
// not load) is said and passed over, as the host goes on with the next; the answer is then false.
bool Host::LoadPluginsIni(const std::string &file) {
    ServerState &sv = TheServer();
    sv.recorder.HostLog("[META] ini: Begin reading plugins list: " + file);
    std::ifstream in(file);
    if (!in) {
        sv.Print("[META] error: cannot read the plugins list " + file + "\n");
        return false;
    }
    bool all = true;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string platform, word, path;
        if (!(words >> platform) || platform[0] == ';' || platform.compare(0, 2, "//") == 0) continue;
        if (!(words >> word)) {
            sv.Print("[META] error: " + file + ": a line without a path: " + line + "\n");
            all = false;
        } else if (platform != kPlatform) {
            continue;
        } else if (!sandbox::ResolvePluginPath(sv, word, &path)) {
            sv.Print("[META] error: " + file + ": couldn't resolve given path into a file: " + word + "\n");
            all = false;
        } else if (LoadAndAttach(sv, path, "ini", Description(words), sv.options.loadTime, false) == nullptr) {
            all = false;
        }
    }
    return all;
}

}  // namespace sandbox
