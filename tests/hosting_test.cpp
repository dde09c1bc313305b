// The sandbox as a host of any plugin: tables of a current SDK's sizes, with guard space after
// each, handed over and taken back.
#include <gmock/gmock.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#if !defined(_WIN32)
#include <unistd.h>
#endif

#include "../sandbox/host/slotnames.h"
#include "support/fixture.h"

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace tests {
namespace {

// Which of a table's first slots are set.
size_t SetSlots(const void *table, size_t slots) {
    size_t set = 0;
    for (size_t i = 0; i < slots; ++i) {
        void *p;
        std::memcpy(&p, static_cast<const char *>(table) + i * sizeof(void *), sizeof(p));
        if (p != nullptr) ++set;
    }
    return set;
}

class HostingTest : public ::testing::Test {
protected:
    void Load(const std::string &path) {
        server = std::make_unique<sandbox::Server>();
        ASSERT_TRUE(server->LoadPlugin(path)) << server->Records().TakeConsole();
        ASSERT_TRUE(server->LoadMap(FixturePath("maps/room.map")));
        server->Connect("Dev", "loopback");
        server->RunFrames(3);
    }
    std::string Run(const std::string &line) {
        server->Records().TakeConsole();
        server->Exec(line);
        return server->Records().TakeConsole();
    }
    std::unique_ptr<sandbox::Server> server;
};

// The guard space lies right after the table, where a longer declaration's slots would go.
TEST(GuardedTableTest, TheGuardSpaceFollowsTheTable) {
    sandbox::Guarded<enginefuncs_sdk_t> table;
    EXPECT_EQ(reinterpret_cast<const char *>(table.guard),
              reinterpret_cast<const char *>(&table.Table()) + 158 * sizeof(void *));
    EXPECT_TRUE(table.Intact());
    table.guard[sizeof(table.guard) - 1] = 0;
    EXPECT_FALSE(table.Intact());
    table.Reset();
    EXPECT_TRUE(table.Intact());
    EXPECT_EQ(SetSlots(&table.Table(), 158), 0u);
}

// A plugin of a current SDK fills all eight tables at their sizes (158, 50, 5, pre and post):
// every slot is taken back as a hook, the guard space after each is intact, and the server
// calls pre and post hooks without a fault.
TEST_F(HostingTest, APluginOfACurrentSdkFillsEverySlotOfEveryTable) {
    Load(QUORBEX_FULL_TABLES_PLUGIN_PATH);
    const sandbox::PluginSlot &p = server->Plugin();
    EXPECT_EQ(SetSlots(&p.engineHooks.Table(), ENGINE_FUNCS_SDK_SLOTS), 158u);
    EXPECT_EQ(SetSlots(&p.enginePostHooks.Table(), ENGINE_FUNCS_SDK_SLOTS), 158u);
    EXPECT_EQ(SetSlots(&p.dllHooks.Table(), DLL_FUNCTIONS_SLOTS), 50u);
    EXPECT_EQ(SetSlots(&p.dllPostHooks.Table(), DLL_FUNCTIONS_SLOTS), 50u);
    EXPECT_EQ(SetSlots(&p.newDllHooks.Table(), NEW_DLL_FUNCTIONS_SLOTS), 5u);
    EXPECT_EQ(SetSlots(&p.newDllPostHooks.Table(), NEW_DLL_FUNCTIONS_SLOTS), 5u);
    for (bool intact :
         {p.engineHooks.Intact(), p.enginePostHooks.Intact(), p.dllHooks.Intact(), p.dllPostHooks.Intact(),
          p.newDllHooks.Intact(), p.newDllPostHooks.Intact(), p.metaFunctions.Intact()})
        EXPECT_TRUE(intact);
    server->GameSay(1, "hello");
    server->RunFrames(2);
    const std::string shown = Run("full_calls");
    int pre = 0, post = 0;
    ASSERT_EQ(std::sscanf(shown.c_str(), "full_calls: pre %d post %d", &pre, &post), 2) << shown;
    EXPECT_GT(pre, 0);
    EXPECT_GT(post, 0);
    EXPECT_THAT(server->Records().TakeFaults(), IsEmpty());
}

// A plugin that writes past the engine hook table it is given is a fault that names the table
// and the query, once.
TEST_F(HostingTest, APluginThatWritesPastATableIsAFaultThatNamesIt) {
    Load(QUORBEX_OVERRUN_PLUGIN_PATH);
    const std::vector<std::string> faults = server->Records().TakeFaults();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_THAT(faults[0], HasSubstr("plugin FULL wrote past the end of the hook table (" +
                                     std::to_string(sizeof(enginefuncs_sdk_t)) + " bytes) in GetEngineFunctions"));
    EXPECT_TRUE(server->Plugin().engineHooks.Intact());  // restored, so reported once
}

}  // namespace
}  // namespace tests

namespace tests {
namespace {

// A call of a slot the sandbox does not serve reaches a trap: a record of its own that names
// the slot (not a fault), and the server goes on.
TEST_F(HostingTest, AnUnservedSlotIsRecordedByNameAndTheServerGoesOn) {
    Load(QUORBEX_FULL_TABLES_PLUGIN_PATH);
    EXPECT_THAT(Run("full_unserved"), HasSubstr("full_unserved: still running"));
    EXPECT_THAT(server->Records().TakeUnsupported(),
                ::testing::ElementsAre("[UNSUPPORTED] pfnGetPlayerStats", "[UNSUPPORTED] pfnModelFrames"));
    EXPECT_THAT(server->Records().TakeFaults(), IsEmpty());
}

// The slots plugins commonly call answer as a real engine and host do; a client's answer to a
// variable query comes at the next frame, a bot's at once.
TEST_F(HostingTest, TheCommonlyCalledSlotsAreServed) {
    Load(QUORBEX_FULL_TABLES_PLUGIN_PATH);
    server->Records().TakeMessages();
    const std::string shown = Run("full_served");
    const std::string path = std::filesystem::absolute(QUORBEX_FULL_TABLES_PLUGIN_PATH).lexically_normal().string();
    EXPECT_THAT(shown, HasSubstr("path " + path + "\n"));
    // The game library is named for the sandbox's own architecture, as a real game's is.
#if defined(_WIN32)
    const std::string dll = "sandbox.dll";
#elif defined(__x86_64__)
    const std::string dll = "sandbox_amd64.so";
#else
    const std::string dll = "sandbox_i386.so";
#endif
    EXPECT_THAT(shown, HasSubstr("game valve, Quorbex Sandbox Game, " + dll + "\n"));
    EXPECT_THAT(shown, HasSubstr("request ids 1 2\n"));
    EXPECT_THAT(shown, HasSubstr("checkparm 0 no next\n"));
    EXPECT_THAT(shown, HasSubstr("bot 2 Robo flags 1 userid 2 auth STEAM_ID_LAN model robo\n"));
    EXPECT_THAT(shown, HasSubstr("full answer: client 2 request 8 rate = Bad Player\n"));
    EXPECT_THAT(shown, HasSubstr("querying cl_updaterate\n"));
    EXPECT_THAT(shown, HasSubstr("hook tables the host's\n"));
    EXPECT_THAT(shown, HasSubstr("message 23 tempentity? size -1\n"));
    EXPECT_THAT(shown, HasSubstr("yaw 45 angles 0 45 0 up 90 0 0\n"));
    int centred = 0, printed = 0;
    for (const sandbox::Message &m : server->Records().TakeMessages()) {
        if (m.type == SVC_TEMPENTITY && m.fields[0].i == TE_TEXTMESSAGE && m.fields.back().s == "centre 5")
            centred += m.target == 1 ? 1 : 100;  // to the player, never to the bot
        if (m.type == SVC_PRINT || m.type == SVC_CENTERPRINT)
            printed += m.type == SVC_PRINT && m.target == 1 && m.fields[0].s == "to your console\n" ? 1 : 100;
    }
    EXPECT_EQ(centred, 1);
    EXPECT_EQ(printed, 1);
    server->Records().TakeConsole();
    server->RunFrames(1);
    EXPECT_THAT(server->Records().TakeConsole(), HasSubstr("full answer: client 1 = 20\n"));
    EXPECT_THAT(server->Records().TakeUnsupported(), IsEmpty());
    EXPECT_THAT(server->Records().TakeFaults(), IsEmpty());
}

// A plugin loads another and unloads it by its handle, and asks to unload itself: the load is
// at once, the unloads at the start of the next frame, when no call is in progress; a plugin
// that is not there is refused. The game has an entity function for each class it knows.
TEST_F(HostingTest, APluginLoadsAndUnloadsPluginsThroughTheHost) {
    Load(QUORBEX_FULL_TABLES_PLUGIN_PATH);
    const std::string shown = Run(std::string("full_plugins ") + QUORBEX_CHAIN_A_PATH);
    EXPECT_THAT(shown, HasSubstr("load 0 handle set\nunload by handle 0\nunload unknown 1\nunload myself 0\n"
                                 "entity functions 1 0\n"));
    ASSERT_EQ(server->Plugins().size(), 2u);
    EXPECT_TRUE(server->Plugins()[1]->attached);
    server->RunFrames(1);
    EXPECT_TRUE(server->Plugins().empty());
    EXPECT_THAT(server->Records().TakeUnsupported(), IsEmpty());
    EXPECT_THAT(server->Records().TakeFaults(), IsEmpty());
}

}  // namespace
}  // namespace tests

namespace tests {
namespace {

// Two plugins and the host's chain of hooks, GetGameDescription as the engine asks the game.
class ChainTest : public HostingTest {
protected:
    void LoadBoth(sandbox::HostStyle style = sandbox::HostStyle::MetamodP) {
        sandbox::Options options;
        options.hostStyle = style;
        server.reset();  // one server at a time
        server = std::make_unique<sandbox::Server>(options);
        ASSERT_TRUE(server->LoadPlugin(QUORBEX_CHAIN_A_PATH));
        ASSERT_TRUE(server->LoadPlugin(QUORBEX_CHAIN_B_PATH));
        ASSERT_TRUE(server->LoadMap(FixturePath("maps/room.map")));
        server->Connect("Dev", "loopback");
        server->Records().TakeConsole();
    }
    std::string Describe() {
        server->Records().TakeConsole();
        const char *text = server->EngineToGame().pfnGetGameDescription();
        shown = server->Records().TakeConsole();
        return text ? text : "(null)";
    }
    std::string shown;
};

// The first supersedes: the second sees status and override_ret, the game is not asked, the
// caller gets the override, and the post hooks see the override as the original value. Under
// Metamod-P a post hook's override_ret is null but once status is MRES_OVERRIDE; Metamod-R
// always gives it.
TEST_F(ChainTest, TheSecondPluginSeesTheFirstsSupersede) {
    for (const auto style : {sandbox::HostStyle::MetamodP, sandbox::HostStyle::MetamodR}) {
        const bool r = style == sandbox::HostStyle::MetamodR;
        LoadBoth(style);
        server->Exec("chain_a supersede");
        EXPECT_EQ(Describe(), "A superseded");
        EXPECT_EQ(shown, std::string("A pre: status 0 prev 0 orig (null) override (null)\n"
                                     "B pre: status 4 prev 4 orig (null) override A superseded\n"
                                     "A post: status 4 prev 0 orig A superseded override ") +
                             (r ? "A superseded" : "(null)") +
                             "\n"
                             "B post: status 4 prev 1 orig A superseded override " +
                             (r ? "A superseded" : "(null)") + "\n")
            << r;
        EXPECT_THAT(server->Records().TakeFaults(), IsEmpty());
    }
}

// A pre hook's MRES_OVERRIDE: Metamod-P raises status but throws the value away, so the caller
// gets the empty value, and the sandbox says so once; Metamod-R keeps it, and shows it to the
// hooks after it.
TEST_F(ChainTest, APreHooksOverrideIsKeptAsEachHostKeepsIt) {
    LoadBoth(sandbox::HostStyle::MetamodP);
    server->Exec("chain_a preoverride");
    EXPECT_EQ(Describe(), "(null)");
    EXPECT_THAT(shown, HasSubstr("B pre: status 3 prev 3 orig (null) override (null)\n"));
    EXPECT_THAT(shown, HasSubstr("A post: status 3 prev 0 orig Quorbex Sandbox Game override (null)\n"));
    EXPECT_THAT(shown, HasSubstr("[sandbox] plugin CHAINA: pre hook pfnGetGameDescription set MRES_OVERRIDE; "
                                 "Metamod-P throws its value away"));
    EXPECT_EQ(Describe(), "(null)");
    EXPECT_THAT(shown, Not(HasSubstr("[sandbox]")));  // said once
    LoadBoth(sandbox::HostStyle::MetamodR);
    server->Exec("chain_a preoverride");
    EXPECT_EQ(Describe(), "A pre override");
    EXPECT_THAT(shown, HasSubstr("B pre: status 3 prev 3 orig (null) override A pre override\n"));
    EXPECT_THAT(shown, Not(HasSubstr("[sandbox]")));
    EXPECT_THAT(server->Records().TakeFaults(), IsEmpty());
}

// A hook that sets nothing is a fault under either host; Metamod-R counts it as MRES_IGNORED,
// Metamod-P as MRES_UNSET.
TEST_F(ChainTest, AHookThatSetsNothingIsAFaultCountedAsEachHostCountsIt) {
    for (const auto style : {sandbox::HostStyle::MetamodP, sandbox::HostStyle::MetamodR}) {
        const bool r = style == sandbox::HostStyle::MetamodR;
        LoadBoth(style);
        server->Exec("chain_a unset");
        Describe();
        EXPECT_THAT(shown, HasSubstr(r ? "B pre: status 1 prev 1 " : "B pre: status 0 prev 0 ")) << r;
        EXPECT_THAT(server->Records().TakeFaults(),
                    ::testing::ElementsAre("plugin CHAINA: hook pfnGetGameDescription left mres MRES_UNSET"))
            << r;
    }
}

// A call through the tables GetHookTables gives is the engine's call of the game: every
// plugin's pre hooks, the game, every post hook.
TEST_F(ChainTest, ACallThroughTheHookTablesRunsEveryPluginsHooksAndTheGame) {
    LoadBoth();
    EXPECT_EQ(Run("chain_b tables"),
              "A pre: status 0 prev 0 orig (null) override (null)\n"
              "B pre: status 1 prev 1 orig (null) override (null)\n"
              "A post: status 1 prev 0 orig Quorbex Sandbox Game override (null)\n"
              "B post: status 1 prev 1 orig Quorbex Sandbox Game override (null)\n"
              "B through the tables: Quorbex Sandbox Game\n");
    EXPECT_THAT(server->Records().TakeFaults(), IsEmpty());
}

// Meta_Init comes first, before GiveFnptrsToDll.
TEST_F(ChainTest, MetaInitIsCalledBeforeGiveFnptrsToDll) {
    LoadBoth();
    EXPECT_EQ(Run("chain_a init"), "A init: before GiveFnptrsToDll\n");
}

// Unloaded and loaded again, a plugin takes back its slot: its number, its place in the list and
// in the hook order. Another file takes a number no plugin has or keeps (one that was queried
// and refused keeps its number too).
TEST_F(ChainTest, APluginLoadedAgainTakesBackItsSlotAndItsPlaceInTheHookOrder) {
    LoadBoth();
    ASSERT_TRUE(server->UnloadPluginByCommand(0));
    ASSERT_TRUE(server->LoadPluginWhileRunning(QUORBEX_CHAIN_STARTUP_PATH) == false);  // refused: startup only
    ASSERT_TRUE(server->LoadPluginWhileRunning(QUORBEX_CHAIN_A_PATH));
    ASSERT_EQ(server->Plugins().size(), 2u);
    EXPECT_EQ(server->Plugins()[0]->number, 1);
    EXPECT_EQ(server->Plugins()[0]->info->name, std::string("ChainA"));
    Describe();
    EXPECT_EQ(shown.find("A pre:"), 0u) << shown;
    // Another file: past 1 and 2, and past 3, which the refused one keeps for its file.
    ASSERT_TRUE(server->LoadPluginWhileRunning(PluginPath()));  // waits for the map
    EXPECT_EQ(server->Plugins()[2]->number, 4);
}

// A file is loaded once: again, or through a link to it, it is refused as already loaded.
TEST_F(ChainTest, TheSameFileLoadedTwiceIsRefused) {
    LoadBoth();
    server->Records().TakeConsole();
    EXPECT_FALSE(server->LoadPluginWhileRunning(QUORBEX_CHAIN_A_PATH));
    EXPECT_THAT(server->Records().TakeConsole(), HasSubstr("already loaded (plugin 1, 'ChainA')\n"));
#if !defined(_WIN32)
    const std::filesystem::path link = std::filesystem::temp_directory_path() /
                                       ("quorbex-link-" + std::to_string(getpid()) + ".so");
    std::filesystem::remove(link);
    std::filesystem::create_symlink(std::filesystem::absolute(QUORBEX_CHAIN_B_PATH), link);
    EXPECT_FALSE(server->LoadPluginWhileRunning(link.string()));
    EXPECT_THAT(server->Records().TakeConsole(), HasSubstr("already loaded (plugin 2, 'ChainB')\n"));
    std::filesystem::remove(link);
#endif
    EXPECT_EQ(server->Plugins().size(), 2u);
}

#if defined(_WIN32)
const char kPlatform[] = "win32";
#else
const char kPlatform[] = "linux";
#endif

// A library's path as a plugins.ini line or meta load names it on a server: in full, without the
// suffix, which the host adds.
std::string WithoutSuffix(const std::string &library) {
    return std::filesystem::absolute(library).replace_extension().string();
}

// Startup loads are the host's log lines: the plugins.ini it reads, then each plugin's attach,
// described by its line (else by its name), another platform's line passed over; a plugin
// loaded after them (--plugin's) likewise.
TEST_F(ChainTest, StartupLoadsAreTheHostsLogLines) {
    const std::string ini = TempDir() + "/plugins.ini";
    std::ofstream(ini) << "; first the one, then the other\n"
                       << kPlatform << " " << WithoutSuffix(QUORBEX_CHAIN_A_PATH) << "  The first one \n"
                       << (kPlatform[0] == 'l' ? "win32" : "linux") << " " << WithoutSuffix(QUORBEX_CHAIN_B_PATH)
                       << "\n";
    server = std::make_unique<sandbox::Server>();
    ASSERT_TRUE(server->LoadPluginsIni(ini)) << server->Records().TakeConsole();
    ASSERT_TRUE(server->LoadPlugin(QUORBEX_CHAIN_B_PATH));
    EXPECT_THAT(server->Records().TakeHostLog(),
                ::testing::ElementsAre("[META] ini: Begin reading plugins list: " + ini,
                                       "[META] dll: Loaded plugin 'The first one': ChainA v1 2026/12/25, tests",
                                       "[META] dll: Loaded plugin 'ChainB': ChainB v1 2026/12/25, tests"));
    server->Records().TakeConsole();
    server->Meta({"meta", "list"});
    EXPECT_THAT(server->Records().TakeConsole(), HasSubstr("\n [ 1] The first one    RUN   -    chain_a"));
    // Loads into the running server: the same line, once the plugin attaches.
    ASSERT_TRUE(server->UnloadPluginByCommand(0));
    server->Records().TakeHostLog();
    ASSERT_TRUE(server->LoadPluginWhileRunning(QUORBEX_CHAIN_A_PATH));
    EXPECT_THAT(server->Records().TakeHostLog(),
                ::testing::ElementsAre("[META] dll: Loaded plugin 'ChainA': ChainA v1 2026/12/25, tests"));
    EXPECT_THAT(server->Records().TakeFaults(), IsEmpty());
}

// A file that is no library, named by a plugins.ini line or meta load, stays in the list as
// "badf": listed and counted as not running, shown by meta info, passed over by the hooks; the
// same file loaded once it is a library takes its slot; meta unload takes it off the list.
TEST_F(ChainTest, AFileThatIsNoLibraryStaysInTheListAsBadf) {
    namespace fs = std::filesystem;
    const std::string dir = TempDir(), suffix = QUORBEX_LIBRARY_SUFFIX;
    // As the host names a file it found: the path made normal (on Windows, with its backslashes).
    const std::string iniFile = fs::path(dir + "/bad_ini_mm" + suffix).lexically_normal().string();
    const std::string cmdFile = fs::path(dir + "/bad_cmd_mm" + suffix).lexically_normal().string();
    for (const std::string &file : {iniFile, cmdFile}) std::ofstream(file, std::ios::binary) << "just text\n";
    std::ofstream(dir + "/plugins.ini") << kPlatform << " " << dir << "/bad_ini_mm Broken one\n";
    server = std::make_unique<sandbox::Server>();
    ASSERT_TRUE(server->LoadPlugin(QUORBEX_CHAIN_A_PATH));
    EXPECT_FALSE(server->LoadPluginsIni(dir + "/plugins.ini"));
    EXPECT_EQ(server->Records().TakeConsole(),
              "[META] error: Failed to dlopen " + iniFile + ": it is not a shared library\n");
    ASSERT_TRUE(server->LoadMap(FixturePath("maps/room.map")));
    server->Records().TakeConsole();
    server->Meta({"meta", "load", dir + "/bad_cmd_mm"});
    EXPECT_EQ(server->Records().TakeConsole(), "[META] error: Failed to dlopen " + cmdFile +
                                                   ": it is not a shared library\nCouldn't load plugin '" + dir +
                                                   "/bad_cmd_mm'; see log\n");
    // A file's name in its column of 16 (the suffix differs by platform), a description in 15.
    auto pad = [](const std::string &text, size_t width) { return text + std::string(width - text.size(), ' '); };
    auto file = [&](const std::string &name) { return pad(name + suffix, 16); };
    server->Meta({"meta", "list"});
    EXPECT_EQ(server->Records().TakeConsole(),
              "Currently loaded plugins:\n"
              "      description      stat pend  file              vers      src   load  unlod\n"
              " [ 1] ChainA           RUN   -    " + file("chain_a") + "  v1        ini   ANY   Pause\n"
              " [ 2] Broken one       badf  -    " + file("bad_ini_mm") + "  v         ini   -     -\n"
              " [ 3] " + pad("bad_cmd_mm" + suffix, 15) + "  badf  -    " + file("bad_cmd_mm") +
                  "  v         cmd   -     -\n"
              "3 plugins, 1 running\n");
    server->Meta({"meta", "info", "broken"});
    EXPECT_EQ(server->Records().TakeConsole(),
              "         name: \n         desc: Broken one\n       status: bad file\n       action: none\n"
              "     filename: " + iniFile + "\n         file: bad_ini_mm" + suffix + "\n     pathname: " + iniFile +
              "\n        index: 2\n       source: ini file\n     loadable: \n   unloadable: \n      version: \n"
              "         date: \n       author: \n          url: \n       logtag: \n       ifvers: \n"
              "  last loaded: \nNo DLLAPI functions.\nNo DLLAPI-Post functions.\nNo NEWAPI functions.\n"
              "No NEWAPI-Post functions.\nNo Engine functions.\nNo Engine-Post functions.\n"
              "No registered commands.\nNo registered cvars.\nNo child plugins.\n");
    EXPECT_EQ(Describe(), "Quorbex Sandbox Game");  // the hooks are ChainA's alone
    EXPECT_EQ(shown.find("A pre:"), 0u) << shown;
    server->Meta({"meta", "pause", "2"});
    EXPECT_EQ(server->Records().TakeConsole(), "Plugin 'Broken one' is not running\n");
    // The file replaced by a library: loaded again, it takes its slot, and the hooks' order.
    fs::copy_file(QUORBEX_CHAIN_B_PATH, cmdFile, fs::copy_options::overwrite_existing);
    server->Meta({"meta", "load", dir + "/bad_cmd_mm"});
    EXPECT_THAT(server->Records().TakeConsole(), HasSubstr("Loaded plugin 'ChainB' successfully\n"));
    ASSERT_EQ(server->Plugins().size(), 2u);
    EXPECT_EQ(server->Plugins()[1]->number, 3);
    server->Meta({"meta", "unload", "broken"});
    EXPECT_EQ(server->Records().TakeConsole(), "Unloaded plugin 'Broken one'\n");
    server->Meta({"meta", "list"});
    const std::string list = server->Records().TakeConsole();
    EXPECT_THAT(list, HasSubstr(" [ 3] ChainB           RUN   -    " + file("bad_cmd_mm") + "  v1        cmd"));
    EXPECT_THAT(list, Not(HasSubstr("badf")));
    EXPECT_THAT(list, HasSubstr("\n2 plugins, 2 running\n"));
    EXPECT_THAT(server->Records().TakeFaults(), IsEmpty());
}

// Loaded into a running server: a plugin loadable at startup only is refused at once and never
// attached; one whose unloadable time has passed is not unloaded (no Meta_Detach), with the
// host's lines; a Meta_Query that refuses is one line, not a fault.
TEST_F(ChainTest, LoadAndUnloadTimesAndARefusedQueryAreTheHostsLines) {
    server = std::make_unique<sandbox::Server>();
    ASSERT_TRUE(server->LoadPlugin(QUORBEX_CHAIN_STARTUP_PATH));
    ASSERT_TRUE(server->LoadMap(FixturePath("maps/room.map")));
    server->Records().TakeConsole();
    server->Records().TakeHostLog();
    EXPECT_FALSE(server->UnloadPluginByCommand(0));
    EXPECT_EQ(server->Records().TakeConsole(), "");  // no detach
    EXPECT_THAT(server->Records().TakeHostLog(),
                ::testing::ElementsAre("[META] WARNING: dll: Not unloading plugin 'ChainSTARTUP'; not allowed to "
                                       "unload now (allowed=startup; now=anytime)"));
    server->Meta({"meta", "unload", "chainstartup"});
    EXPECT_EQ(server->Records().TakeConsole(), "Unload failed for plugin 'ChainSTARTUP'\n");
    ASSERT_TRUE(server->UnloadPlugin(PT_ANYTIME, PNL_CMD_FORCED));  // forced, as at shutdown
    EXPECT_EQ(server->Records().TakeConsole(), "STARTUP detach\n");
    EXPECT_FALSE(server->LoadPluginWhileRunning(QUORBEX_CHAIN_STARTUP_PATH));
    EXPECT_EQ(server->Records().TakeConsole(),
              "[META] Plugin 'ChainSTARTUP' can't attach now (allowed=startup; now=anytime); not loaded\n");
    EXPECT_TRUE(server->Commands().empty() || server->Records().TakeConsole().empty());
    EXPECT_FALSE(server->LoadPluginWhileRunning(QUORBEX_CHAIN_REFUSE_PATH));
    EXPECT_EQ(server->Records().TakeConsole(), std::string("[META] Failed to query plugin '") +
                                                   QUORBEX_CHAIN_REFUSE_PATH + "': Meta_Query returned error\n");
    EXPECT_TRUE(server->Plugins().empty());
    EXPECT_THAT(server->Records().TakeFaults(), IsEmpty());
}

// A loader that opens a variant of itself from its own folder runs: the host opens it where it
// lies, so the variant beside it is found, and the variant's hooks and command are the plugin's.
TEST_F(ChainTest, APluginThatLoadsAVariantFromItsOwnFolderRuns) {
    Load(QUORBEX_LOADER_PATH);
    EXPECT_EQ(server->Plugins()[0]->info->name, std::string("ChainVARIANT"));
    EXPECT_EQ(Run("chain_variant init"), "VARIANT init: before GiveFnptrsToDll\n");
    Describe();
    EXPECT_THAT(shown, HasSubstr("VARIANT pre: "));
    EXPECT_THAT(server->Records().TakeFaults(), IsEmpty());
}

// An override in a post hook is what the caller gets; the hooks before it saw the game's value.
TEST_F(ChainTest, AnOverrideInAPostHookIsWhatTheCallerGets) {
    LoadBoth();
    server->Exec("chain_b override");
    EXPECT_EQ(Describe(), "B post override");
    EXPECT_THAT(shown, HasSubstr("A post: status 1 prev 0 orig Quorbex Sandbox Game override (null)\n"));
    EXPECT_THAT(shown, HasSubstr("B post: status 1 prev 1 orig Quorbex Sandbox Game override (null)\n"));
    EXPECT_THAT(server->Records().TakeFaults(), IsEmpty());
}

// A hooked call made from inside a hook runs with globals of its own, and the outer call's are
// restored after it.
TEST_F(ChainTest, ANestedHookedCallKeepsTheOuterCallsGlobals) {
    LoadBoth();
    server->Exec("chain_a nested");
    server->Exec("chain_b watch");
    Describe();
    // The nested call's globals are its own: A's AllocString hook came first in it.
    EXPECT_THAT(shown,
                HasSubstr("A pre: status 0 prev 0 orig (null) override (null)\nB AllocString: status 1 prev 1\n"));
    EXPECT_THAT(shown, HasSubstr("A nested: globals kept\n"));
    EXPECT_THAT(server->Records().TakeFaults(), IsEmpty());
}

// A paused plugin's hooks are skipped until it is unpaused.
TEST_F(ChainTest, APausedPluginsHooksAreSkipped) {
    LoadBoth();
    server->SetPaused(0, true);
    Describe();
    EXPECT_EQ(shown,
              "B pre: status 0 prev 0 orig (null) override (null)\n"
              "B post: status 1 prev 0 orig Quorbex Sandbox Game override (null)\n");
    server->SetPaused(0, false);
    Describe();
    EXPECT_THAT(shown, HasSubstr("A pre: "));
}

// A plugin of a newer interface, or an older major one, is rejected with the host's line.
TEST_F(ChainTest, APluginOfAnotherInterfaceIsRejected) {
    server = std::make_unique<sandbox::Server>();
    EXPECT_FALSE(server->LoadPlugin(QUORBEX_CHAIN_NEW_PATH));
    EXPECT_FALSE(server->LoadPlugin(QUORBEX_CHAIN_OLD_PATH));
    EXPECT_FALSE(server->PluginLoaded());
    const std::string console = server->Records().TakeConsole();
    EXPECT_THAT(console, HasSubstr("[META] Rejected plugin 'ChainNEW' due to interface version incompatibility "
                                   "(mm=5:13, pl=5:14)\n"));
    EXPECT_THAT(console, HasSubstr("[META] Rejected plugin 'ChainOLD' due to interface version incompatibility "
                                   "(mm=5:13, pl=4:13)\n"));
    // A table query that gives back another version rejects the plugin after its attach.
    EXPECT_FALSE(server->LoadPlugin(QUORBEX_CHAIN_TABLE_PATH));
    EXPECT_FALSE(server->PluginLoaded());
    EXPECT_THAT(server->Records().TakeConsole(),
                HasSubstr("[META] Rejected plugin 'ChainTABLE': GetEngineFunctions interface version mismatch "
                          "(mm=138, pl=139)\n"));
}

// Quorbex beside another plugin: its commands and hooks do as they do alone.
TEST_F(ChainTest, QuorbexBesideAnotherPluginIsUnchanged) {
    auto run = [this](bool beside) {
        server.reset();
        server = std::make_unique<sandbox::Server>();
        EXPECT_TRUE(server->LoadPlugin(PluginPath()));
        if (beside) {
            EXPECT_TRUE(server->LoadPlugin(QUORBEX_CHAIN_A_PATH));
        }
        EXPECT_TRUE(server->LoadMap(FixturePath("maps/room.map")));
        server->Connect("Dev", "loopback");
        server->RunFrames(2);
        server->Records().TakeConsole();
        server->Exec("hook_alert 1");
        server->GameAlert(at_warning, "careful");
        server->Exec("countents");
        server->RunFrames(3);
        std::string chat;
        for (const sandbox::ChatLine &line : server->Records().TakeChat()) chat += line.text;
        return server->Records().TakeConsole() + chat;
    };
    const std::string alone = run(false);
    EXPECT_THAT(alone, HasSubstr("careful"));
    EXPECT_EQ(run(true), alone);
    EXPECT_THAT(server->Records().TakeFaults(), IsEmpty());
}

}  // namespace
}  // namespace tests
