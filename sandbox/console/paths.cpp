// Where the sandbox's commands find the files a user names: as the user means them, from the
// folder the sandbox was started in, while the server itself runs in a folder of its own.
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

}  // namespace sbc
