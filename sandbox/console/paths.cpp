// Where the sandbox's commands find the files a user names: as the user means them, from the
// folder the sandbox was started in, while the server itself runs in a folder of its own.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <system_error>

#include "console.h"

namespace sbc {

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

// The entries of the folder named by the word's part up to its last '/' whose names begin
// with the rest: from the start folder, and for exec also from the game directory.
std::vector<std::string> Completions(Console &console, const std::string &line, size_t start, const std::string &word) {
    // The command the word belongs to: the first word after the last ';' before it.
    const size_t begin = line.find_last_of(';', start == 0 ? 0 : start - 1);
    const size_t from = begin == std::string::npos || start == 0 ? 0 : begin + 1;
    const size_t first = line.find_first_not_of(" \t", from);
    std::vector<std::string> out;
    if (first == std::string::npos || first >= start) {
        for (const std::string &name : CommandNames(console.sv))
            if (name.compare(0, word.size(), word) == 0) out.push_back(name);
        return out;
    }
    const std::string command = line.substr(first, line.find_first_of(" \t", first) - first);
    const size_t slash = word.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : word.substr(0, slash + 1);
    const std::string prefix = word.substr(folder.size());
    std::vector<std::string> roots = {FromStart(console.paths, folder.empty() ? "." : folder)};
    if (command == "exec" && !fs::path(folder).is_absolute())
        roots.push_back((fs::path(console.paths.gameDir) / folder).string());
    for (const std::string &root : roots) {
        std::error_code ec;
        for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
            const std::string name = it->path().filename().string();
            if (name.compare(0, prefix.size(), prefix) != 0 || (name[0] == '.' && prefix.empty())) continue;
            out.push_back(folder + name + (it->is_directory(ec) ? "/" : ""));
        }
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

}  // namespace sbc
