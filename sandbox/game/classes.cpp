// The game's classes: the families its spawn sets up (monsters, items, weapons, ammunition,
// brush entities) and the point entities a map names.
#include "classes.h"

#include <algorithm>

namespace sandbox {

// The list is built and sorted once, by the first call, and every caller then shares the same
// vector, which lives until the program ends.
const std::vector<std::string> &GameClassNames() {
    static const std::vector<std::string> kNames = [] {
        std::vector<std::string> names = {
            "ammo_9mmclip",
            "ammo_buckshot",
            "func_breakable",
            "func_button",
            "func_door",
            "func_door_rotating",
            "func_illusionary",
            "func_ladder",
            "func_wall",
            "func_water",
            "info_landmark",
            "info_null",
            "info_player_deathmatch",
            "info_player_start",
            "info_target",
            "item_battery",
            "item_healthkit",
            "item_longjump",
            "item_suit",
            "monster_barney",
            "monster_headcrab",
            "monster_scientist",
            "monster_zombie",
            "weapon_9mmhandgun",
            "weapon_crowbar",
            "weapon_shotgun",
        };
        // GameKnowsClass searches by halves and needs this order; with the sort in place, a new
        // name may be added anywhere above.
        std::sort(names.begin(), names.end());
        return names;
    }();
    return kNames;
}

// Matches the whole name, case included. "worldspawn" and "player", which the game sets up itself,
// are not in the list and give false.
bool GameKnowsClass(const std::string &classname) {
    const std::vector<std::string> &names = GameClassNames();
    return std::binary_search(names.begin(), names.end(), classname);
}

}  // namespace sandbox
