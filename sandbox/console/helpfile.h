// A plugin's help text: a plain file it may ship beside its library, named as the library with
// .help for its extension. One line for each command or variable: NAME, a tab, USAGE, a tab,
// HELP; blank lines and lines that begin with '#' are notes. The names the console lists are
// those the plugin registered through the host; the file gives their texts, and a plugin
// without one has its names alone.
#pragma once

#include <string>
#include <vector>

namespace sandbox::console {

struct HelpRow {
    std::string name;
    std::string usage;  // what the user types; a switch's holds "[0 or 1]"
    std::string help;
};

// The help file of the library at this path.
std::string HelpFileOf(const std::string &libraryPath);
// The rows of a help file, in its order; none when it cannot be read. A line short of its tabs
// gives what it has (a name alone, or a name and a usage).
std::vector<HelpRow> ReadHelpFile(const std::string &path);
// The row of this name, or null.
const HelpRow *FindHelpRow(const std::vector<HelpRow> &rows, const std::string &name);

}  // namespace sandbox::console
