// The entity classes the sandbox's game knows, as a game DLL exports one function per class.
#pragma once

#include <string>
#include <vector>

namespace sandbox {

// The class names a map or a spawn may use, sorted.
const std::vector<std::string> &GameClassNames();
bool GameKnowsClass(const std::string &classname);

}  // namespace sandbox
