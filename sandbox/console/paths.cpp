// Where the sandbox's commands find the files a user names: as the user means them, from the
// folder the sandbox was started in, while the server itself runs in a folder of its own.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "../game/classes.h"
#include "console.h"
#include "helpfile.h"

namespace sandbox::console {

namespace fs = std::filesystem;

namespace {

bool IsFile(const fs::path &path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

bool HasFolder(const std::string &name) { return name.find_first_of("/\\") != std::string::npos; }

}  // namespace

bool IsSvgName(const std::string &name) {
    if (name.size() <= 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char &ch : tail) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return tail == ".svg";
}

std::string FromStart(const Paths &paths, const std::string &name) {
    if (name.empty()) return name;
    fs::path p(name);
    if (!p.is_absolute()) p = fs::path(paths.start) / p;
    return p.lexically_normal().string();
}

std::string FindConfig(const Paths &paths, const std::string &name) {
    if (name.empty()) return name;
    fs::path inGame = fs::path(name).is_absolute() ? fs::path(name) : fs::path(paths.gameDir) / name;
    if (IsFile(inGame)) return inGame.lexically_normal().string();
    std::string fromStart = FromStart(paths, name);
    return IsFile(fromStart) ? fromStart : std::string();
}

std::string FindMap(const Paths &paths, const std::string &name) {
    if (name.empty()) return name;
    const bool hasSuffix = fs::path(name).extension() == ".map";
    for (const std::string &candidate : {name, hasSuffix ? std::string() : name + ".map"}) {
        if (!candidate.empty() && IsFile(FromStart(paths, candidate))) return FromStart(paths, candidate);
    }
    if (HasFolder(name)) return std::string();
    fs::path sample = fs::path(paths.maps) / (hasSuffix ? name : name + ".map");
    return IsFile(sample) ? sample.lexically_normal().string() : std::string();
}

namespace {

// The words a command takes after its name, where they are a fixed set: wordIndex 0 for any
// word after the name, else only that one (1 is the first after the name).
struct WordSet {
    const char *command;
    size_t wordIndex;
    std::vector<std::string> words;
};

const std::vector<WordSet> &OwnWords() {
    static const std::vector<WordSet> sets = {
        {"traceline", 0, {"ignore_glass", "ignore_monsters"}},
        {"tracehull", 0, {"head_hull", "human_hull", "ignore_glass", "ignore_monsters", "large_hull", "point_hull"}},
        {"meta", 1, {"cmds", "cvars", "game", "info", "list", "load", "pause", "unload", "unpause", "version"}},
        {"beams", 1, {"full", "off", "summary"}},
        {"spawn", 1, sandbox::GameClassNames()},
    };
    return sets;
}

// The sandbox's own word sets, then the plugins' switches: the commands and variables each
// registered whose usage in its help file holds "[0 or 1]".
std::vector<WordSet> CommandWords(sandbox::Server &sv) {
    std::vector<WordSet> all = OwnWords();
    for (const auto &plugin : sv.Plugins()) {
        const std::vector<HelpRow> rows = ReadHelpFile(HelpFileOf(plugin->fullPath));
        auto addSwitch = [&](const char *name) {
            const HelpRow *row = FindHelpRow(rows, name);
            if (row && row->usage.find("[0 or 1]") != std::string::npos) all.push_back({name, 1, {"0", "1"}});
        };
        for (const char *name : plugin->commands) addSwitch(name);
        for (const cvar_t *var : plugin->cvars) addSwitch(var->name);
    }
    return all;
}

bool HasSuffix(const std::string &name, const char *suffix) {
    const size_t n = std::strlen(suffix);
    return name.size() >= n && name.compare(name.size() - n, n, suffix) == 0;
}

}  // namespace

// The command's own words where it has a fixed set; else the entries of the folder named by
// the word's part up to its last '/' whose names begin with the rest, from the start folder:
// for exec the game directory's first (folders and .cfg files only), for map folders and .map
// files, the sample maps by name first.
std::vector<std::string> Completions(Console &console, const std::string &line, size_t start, const std::string &word) {
    // The command the word belongs to: the first word after the last ';' before it.
    const size_t begin = line.find_last_of(';', start == 0 ? 0 : start - 1);
    const size_t from = begin == std::string::npos || start == 0 ? 0 : begin + 1;
    const size_t first = line.find_first_not_of(" \t", from);
    std::vector<std::string> out;
    auto offer = [&](const std::string &candidate) {
        if (candidate.compare(0, word.size(), word) == 0 && std::find(out.begin(), out.end(), candidate) == out.end())
            out.push_back(candidate);
    };
    if (first == std::string::npos || first >= start) {
        for (const std::string &name : CommandNames(console.sv)) offer(name);
        return out;
    }
    const std::string command = line.substr(first, line.find_first_of(" \t", first) - first);
    // The words before this one, the command's name first: this is word number before.size().
    std::vector<std::string> before;
    for (size_t at = first; at != std::string::npos && at < start;) {
        const size_t end = std::min(line.find_first_of(" \t", at), start);
        before.push_back(line.substr(at, end - at));
        at = line.find_first_not_of(" \t", end);
    }
    const size_t index = before.size();
    // A command with words of its own takes no file (but meta load's library).
    bool ownWords = false;
    for (const WordSet &set : CommandWords(console.sv)) {
        if (command != set.command) continue;
        ownWords = true;
        if (set.wordIndex == 0 || set.wordIndex == index)
            for (const std::string &candidate : set.words) offer(candidate);
    }
    if (ownWords && !(command == "meta" && index == 2 && before[1] == "load")) return out;
    const size_t slash = word.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : word.substr(0, slash + 1);
    const std::string prefix = word.substr(folder.size());
    std::vector<std::string> roots;
    if (command == "exec" && !fs::path(folder).is_absolute())
        roots.push_back((fs::path(console.paths.gameDir) / folder).string());
    roots.push_back(FromStart(console.paths, folder.empty() ? "." : folder));
    if (command == "map" && folder.empty()) {
        std::vector<std::string> names;
        std::error_code ec;
        for (fs::directory_iterator it(console.paths.maps, ec), end; !ec && it != end; it.increment(ec))
            if (HasSuffix(it->path().filename().string(), ".map")) names.push_back(it->path().stem().string());
        std::sort(names.begin(), names.end());
        for (const std::string &name : names) offer(name);
    }
    for (const std::string &root : roots) {
        std::vector<std::string> entries;
        std::error_code ec;
        for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.compare(0, prefix.size(), prefix) != 0 || (name[0] == '.' && prefix.empty())) continue;
            const bool isFolder = it->is_directory(ec);
            if (command == "exec" && !isFolder && !HasSuffix(name, ".cfg")) continue;
            if (command == "map" && !isFolder && !HasSuffix(name, ".map")) continue;
            entries.push_back(folder + name + (isFolder ? "/" : ""));
        }
        std::sort(entries.begin(), entries.end());
        for (const std::string &entry : entries) offer(entry);
    }
    return out;
}

}  // namespace sandbox::console
