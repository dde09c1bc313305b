// Reading a plugin's help file (helpfile.h).
#include "helpfile.h"

#include <filesystem>
#include <fstream>

namespace sandbox::console {

// Only the last extension is swapped: "dir/a.so" gives "dir/a.help".
std::string HelpFileOf(const std::string &libraryPath) {
    return std::filesystem::path(libraryPath).replace_extension(".help").string();
}

std::vector<HelpRow> ReadHelpFile(const std::string &path) {
    std::vector<HelpRow> rows;
    // A failed open ends the loop at once, so the result is empty.
    std::ifstream in(path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        // Stripped before the blank test, or a line of "\r" alone would become a row.
        if (!line.empty() && line.back() == '\r') line.pop_back();  // a file written on Windows
        if (line.empty() || line[0] == '#') continue;
        HelpRow row;
        const size_t first = line.find('\t');
        row.name = line.substr(0, first);
        if (first != std::string::npos) {
            const size_t second = line.find('\t', first + 1);
            // For "god\t[0 or 1]\tText" the tabs are at 3 and 12, so usage takes 12 - 3 - 1 = 8
            // characters; later tabs stay in help.
            row.usage = line.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
            if (second != std::string::npos) row.help = line.substr(second + 1);
        }
        rows.push_back(row);
    }
    return rows;
}

// The match is exact in case and the first duplicate wins. The pointer is into rows, so it lasts
// only while that vector lives unchanged.
const HelpRow *FindHelpRow(const std::vector<HelpRow> &rows, const std::string &name) {
    for (const HelpRow &row : rows)
        if (row.name == name) return &row;
    return nullptr;
}

}  // namespace sandbox::console
