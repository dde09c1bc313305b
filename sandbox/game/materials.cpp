// The game's material table, in the classic materials list form: one texture per line, a type
// letter and the texture's name; "//" starts a comment. As the game keeps them, names are
// cut to 12 characters and compared ignoring case.
#include "materials.h"

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

namespace sandbox {

namespace {

// C concrete, M metal, D dirt, V vent, G grate, T tile, S slosh (liquid), W wood,
// P computer, Y glass, F flesh.
constexpr char kMaterials[] = R"(// Materials of the sandbox's textures.
C CONCRETE_FLOOR
C FLOOR
C CEILING
C WALL
C PILLAR
C BASIN
M METAL1
M METALPLATE_LONG
M DOOR
M BUTTON
M LADDER
D DIRT1
V VENT1
G GRATE1
T TILE1
S WATERBLUE
S SLIME
W CRATE1
P COMPUTER1
Y GLASS1
F FLESH1
)";

constexpr size_t kNameLength = 12;
constexpr char kDefaultType = 'C';

struct Material {
    char type;
    std::string name;  // upper case, at most kNameLength characters
};

std::string Key(const char *name) {
    std::string key;
    for (size_t i = 0; name[i] != '\0' && i < kNameLength; ++i)
        key += static_cast<char>(std::toupper(static_cast<unsigned char>(name[i])));
    return key;
}

const std::vector<Material> &Materials() {
    static const std::vector<Material> table = [] {
        std::vector<Material> out;
        const char *p = kMaterials;
        while (*p != '\0') {
            const char *end = std::strchr(p, '\n');
            std::string line(p, end ? static_cast<size_t>(end - p) : std::strlen(p));
            p = end ? end + 1 : p + line.size();
            size_t at = line.find_first_not_of(" \t");
            if (at == std::string::npos || line.compare(at, 2, "//") == 0) continue;
            char type = static_cast<char>(std::toupper(static_cast<unsigned char>(line[at])));
            size_t name = line.find_first_not_of(" \t", at + 1);
            if (name == std::string::npos) continue;
            size_t nameEnd = line.find_first_of(" \t", name);
            out.push_back({type, Key(line.substr(name, nameEnd - name).c_str())});
        }
        return out;
    }();
    return table;
}

}  // namespace

char MaterialType(const char *name) {
    std::string key = Key(name);
    for (const Material &m : Materials())
        if (m.name == key) return m.type;
    return kDefaultType;
}

}  // namespace sandbox
