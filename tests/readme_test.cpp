// The reference's tables of console commands and console variables (docs/commands.md), checked
// against the plugin's registry: one row for each command and each variable, in registration
// order, with its usage line (or name and default) and its help. And the layout tables of
// docs/development.md against the folders of src/ and sandbox/.
#include <gmock/gmock.h>

#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "../src/entry/commands.h"
#include "../src/state/variables.h"
#include "support/fixture.h"

namespace tests {
namespace {

constexpr char kCommandsDoc[] = QUORBEX_SOURCE_DIR "/docs/commands.md";
constexpr char kDevelopmentDoc[] = QUORBEX_SOURCE_DIR "/docs/development.md";

// The rows of the document's table that follows the heading, each as its cells without the
// backquotes around code.
std::vector<std::vector<std::string>> TableAfter(const char *document, const std::string &heading) {
    const std::string text = ReadTextFile(document);
    std::vector<std::vector<std::string>> rows;
    const size_t start = text.find("\n" + heading + "\n");
    if (start == std::string::npos) return rows;
    bool inTable = false;
    for (const std::string &line : Lines(text.substr(start + heading.size() + 2))) {
        if (line.rfind("|", 0) != 0) {
            if (inTable) break;
            continue;
        }
        inTable = true;
        std::vector<std::string> cells;
        size_t from = 1;
        for (size_t bar = line.find('|', from); bar != std::string::npos; bar = line.find('|', from)) {
            // The cell without its padding and its backquotes.
            std::string cell;
            for (char c : line.substr(from, bar - from))
                if (c != '`') cell += c;
            cell.erase(0, cell.find_first_not_of(' '));
            cell.erase(cell.find_last_not_of(' ') + 1);
            cells.push_back(cell);
            from = bar + 1;
        }
        rows.push_back(cells);
    }
    if (rows.size() >= 2) rows.erase(rows.begin(), rows.begin() + 2);  // the head and its rule
    return rows;
}

TEST(ReadmeTest, TheCommandTableIsTheRegistry) {
    std::vector<std::vector<std::string>> expected;
#define QT_COMMAND_ROW(name, usage, help, handler) expected.push_back({usage, help});
    QUORBEX_COMMANDS(QT_COMMAND_ROW)
#undef QT_COMMAND_ROW
    EXPECT_EQ(TableAfter(kCommandsDoc, "## Console commands"), expected);
}

TEST(ReadmeTest, TheVariableTableIsTheRegistry) {
    std::vector<std::vector<std::string>> expected;
    for (const ConsoleVariable *variable : kConsoleVariables)
        expected.push_back(
            {variable->szName, variable->szDefault[0] != '\0' ? variable->szDefault : "(empty)", variable->szHelp});
    EXPECT_EQ(TableAfter(kCommandsDoc, "## Console variables"), expected);
}

// The Layout table names every folder of src/, each once.
TEST(ReadmeTest, ReadmeLayoutNamesEveryFolderOfThePlugin) {
    std::multiset<std::string> listed;
    for (const std::vector<std::string> &row : TableAfter(kDevelopmentDoc, "## Layout"))
        if (row.size() >= 2) listed.insert(row[1]);
    std::multiset<std::string> folders;
    for (const auto &entry : std::filesystem::directory_iterator(QUORBEX_SOURCE_DIR "/src"))
        if (entry.is_directory()) folders.insert("src/" + entry.path().filename().string() + "/");
    EXPECT_EQ(listed, folders);
}

// The sandbox's parts table names every folder of sandbox/ that holds sources, each once.
TEST(ReadmeTest, ReadmeSandboxPartsNameEveryFolderOfTheSandbox) {
    std::multiset<std::string> listed;
    for (const std::vector<std::string> &row : TableAfter(kDevelopmentDoc, "### The sandbox's parts"))
        if (row.size() >= 2) {
            std::istringstream cell(row[1]);  // a cell may name several, split at commas
            for (std::string folder; std::getline(cell >> std::ws, folder, ',');) listed.insert(folder);
        }
    std::multiset<std::string> folders;
    for (const auto &entry : std::filesystem::directory_iterator(QUORBEX_SOURCE_DIR "/sandbox")) {
        if (!entry.is_directory()) continue;
        bool sources = false;
        for (const auto &file : std::filesystem::directory_iterator(entry.path()))
            sources = sources || file.path().extension() == ".cpp";
        if (sources) folders.insert("sandbox/" + entry.path().filename().string() + "/");
    }
    folders.insert("sandbox/recorder.h");
    EXPECT_EQ(listed, folders);
}

// Every link of the front page and the documents to a file of the repository names one that is
// there (the reference moved out of the README; a link left behind would lead nowhere).
TEST(ReadmeTest, EveryLinkToAFileOfTheRepositoryLeadsToOne) {
    namespace fs = std::filesystem;
    const fs::path root = QUORBEX_SOURCE_DIR;
    std::vector<fs::path> pages = {root / "README.md"};
    for (const auto &entry : fs::directory_iterator(root / "docs"))
        if (entry.path().extension() == ".md") pages.push_back(entry.path());
    ASSERT_GE(pages.size(), 5u);
    const std::regex link("\\]\\(([^)#:]+)(#[^)]*)?\\)");
    int links = 0;
    for (const fs::path &page : pages) {
        const std::string text = ReadTextFile(page.string());
        for (std::sregex_iterator it(text.begin(), text.end(), link), end; it != end; ++it, ++links)
            EXPECT_TRUE(fs::exists(page.parent_path() / (*it)[1].str()))
                << page.filename().string() << " links to " << (*it)[1].str() << ", which is not there";
    }
    EXPECT_GT(links, 0);
}

}  // namespace
}  // namespace tests
