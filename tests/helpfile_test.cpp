// The help text a plugin ships beside its library (sandbox/console/helpfile.h): Quorbex's
// committed file holds exactly its registry's rows and is copied beside the built library, and
// the console's help lists every plugin by what it registered, a plugin without a file by its
// names alone.
#include <gmock/gmock.h>

#include <fstream>

#include "../sandbox/console/console.h"
#include "../sandbox/console/helpfile.h"
#include "../src/entry/commands.h"
#include "../src/state/variables.h"
#include "support/fixture.h"

using ::testing::HasSubstr;

namespace tests {
namespace {

using Row = std::vector<std::string>;

std::vector<Row> Rows(const std::vector<sandbox::console::HelpRow> &rows) {
    std::vector<Row> out;
    for (const auto &row : rows) out.push_back({row.name, row.usage, row.help});
    return out;
}

// The registry's rows as the file holds them: the commands, then the variables, whose usage is
// the name (and the words it takes for the two switches).
std::vector<Row> RegistryRows() {
    std::vector<Row> rows;
#define QT_ROW(name, usage, help, handler) rows.push_back({name, usage, help});
    QUORBEX_COMMANDS(QT_ROW)
#undef QT_ROW
    for (const ConsoleVariable *variable : kConsoleVariables) {
        const bool toggle = variable == &kGodMode || variable == &kNoClip;
        rows.push_back({variable->szName, std::string(variable->szName) + (toggle ? " [0 or 1]" : ""),
                        variable->szHelp});
    }
    return rows;
}

TEST(HelpFile, QuorbexsHoldsItsRegistryRowsAndLiesBesideTheBuiltLibrary) {
    const std::vector<Row> expected = RegistryRows();
    EXPECT_EQ(Rows(sandbox::console::ReadHelpFile(QUORBEX_SOURCE_DIR "/src/quorbex.help")), expected);
    const std::string besideLibrary = sandbox::console::HelpFileOf(QUORBEX_PLUGIN_PATH);
    EXPECT_EQ(Rows(sandbox::console::ReadHelpFile(besideLibrary)), expected) << besideLibrary;
}

TEST(HelpFile, ALineShortOfItsTabsGivesWhatItHasAndNotesAreSkipped) {
    const std::string path = TempDir() + "/plugin.help";
    std::ofstream(path, std::ios::binary) << "# a note\n\nalone\nnamed\tnamed N\r\nfull\tfull X\tdoes it\n";
    EXPECT_EQ(Rows(sandbox::console::ReadHelpFile(path)),
              (std::vector<Row>{{"alone", "", ""}, {"named", "named N", ""}, {"full", "full X", "does it"}}));
    EXPECT_TRUE(sandbox::console::ReadHelpFile(path + ".missing").empty());
}

class HelpCommand : public SandboxTest {};

TEST_F(HelpCommand, ListsEveryPluginAPluginWithoutAFileByItsNames) {
    Start();
    ASSERT_TRUE(sv().LoadPlugin(QUORBEX_CHAIN_A_PATH));
    sandbox::console::Console console{sv(), sandbox::console::Paths{}};
    sv().Records().TakeConsole();
    sandbox::console::RunLine(console, "help");
    const std::string shown = sv().Records().TakeConsole();
    EXPECT_THAT(shown, HasSubstr("\n  listent [filter]" + std::string(15, ' ') + "lists the entities"));
    EXPECT_THAT(shown, HasSubstr("\n  iaintnobirdie \"0\"" + std::string(14, ' ') + "above 0 the local player flies"));
    // The chain plugin ships no help file: its command by its name alone, after Quorbex's list.
    const size_t chain = shown.find("\n  chain_a\n");
    EXPECT_NE(chain, std::string::npos) << shown;
    EXPECT_GT(chain, shown.find("Quorbex variables"));
    EXPECT_LT(chain, shown.find("Sandbox commands"));
}

}  // namespace
}  // namespace tests
