// The sandbox's own strictness: it must catch what a real engine or host would not survive.
#include <gmock/gmock.h>

#include "support/fixture.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#include <sanitizer/asan_interface.h>
#endif
#endif

using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace qt {
namespace {

class MisbehavingPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        server = std::make_unique<sb::Server>();
        ASSERT_TRUE(server->LoadPlugin(QUORBEX_MISBEHAVING_PLUGIN_PATH));
        ASSERT_TRUE(server->LoadMap(FixturePath("maps/room.map")));
        server->Connect("Dev", "loopback");
        server->TakeFaults();
    }
    std::unique_ptr<sb::Server> server;
};

struct FaultCase {
    const char *command;
    const char *fault;
};
void PrintTo(const FaultCase &c, std::ostream *os) { *os << c.command; }

class SandboxFaultTest : public MisbehavingPluginTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(SandboxFaultTest, RecordsTheFault) {
    server->Exec(GetParam().command);
    std::vector<std::string> faults = server->TakeFaults();
    ASSERT_FALSE(faults.empty()) << GetParam().command << " was not caught";
    EXPECT_THAT(faults[0], HasSubstr(GetParam().fault));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SandboxFaultTest,
    ::testing::Values(FaultCase{"bad_nest", "New message started when msg 'SayText' has not been sent yet"},
                      FaultCase{"bad_oversize", "exceeds 192"},
                      FaultCase{"bad_nobody", "no connected client as target"},
                      FaultCase{"bad_precache", "Precache can only be done in spawn functions"}));

TEST_F(MisbehavingPluginTest, AHookThatLeavesTheResultUnsetIsAPluginFault) {
    server->RunFrames(2);  // the zombie thinks; the plugin's think hook leaves mres unset
    std::vector<std::string> faults = server->TakeFaults();
    ASSERT_FALSE(faults.empty());
    EXPECT_THAT(faults[0], HasSubstr("hook pfnThink left mres MRES_UNSET"));
}

TEST_F(MisbehavingPluginTest, AnOversizedMessageIsDroppedNotDelivered) {
    server->TakeChat();
    server->Exec("bad_oversize");
    server->TakeFaults();
    EXPECT_THAT(server->TakeChat(), IsEmpty());
}

class SandboxEngineTest : public SandboxTest {
protected:
    void SetUp() override { Start(); }
};

TEST_F(SandboxEngineTest, EntityLookupsBehaveAsAnEngines) {
    enginefuncs_t &e = sv().engineTable;
    EXPECT_EQ(e.pfnPEntityOfEntIndex(0), sv().Edict(0));
    EXPECT_EQ(e.pfnEntOffsetOfPEntity(sv().Edict(0)), 0);
    EXPECT_EQ(e.pfnEntOffsetOfPEntity(sv().Edict(3)), 3 * static_cast<int>(sizeof(edict_t)));
    EXPECT_EQ(e.pfnPEntityOfEntIndex(-1), nullptr);
    EXPECT_EQ(e.pfnPEntityOfEntIndex(sv().globals.maxEntities), nullptr);
    // Client slots are never free; an empty one has empty texts.
    edict_t *empty = e.pfnPEntityOfEntIndex(sv().globals.maxClients);
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(sv().String(empty->v.classname), "");
    // A free slot past the clients gives null.
    EXPECT_EQ(e.pfnPEntityOfEntIndex(sv().globals.maxEntities - 1), nullptr);
    // Unknown names and missing words read as empty.
    EXPECT_STREQ(e.pfnCVarGetString("no_such_variable"), "");
    EXPECT_EQ(e.pfnCVarGetFloat("no_such_variable"), 0.0f);
    EXPECT_STREQ(e.pfnCmd_Argv(5), "");
    EXPECT_STREQ(e.pfnInfoKeyValue(const_cast<char *>("\\name\\Bob"), const_cast<char *>("model")), "");
}

TEST_F(SandboxEngineTest, TheSphereWalkEndsWithTheWorldNotNull) {
    enginefuncs_t &e = sv().engineTable;
    Vector far(100000, 100000, 100000);
    EXPECT_EQ(e.pfnFindEntityInSphere(nullptr, far.Base(), 10.0f), sv().Edict(0));
}

TEST_F(SandboxEngineTest, ConsoleSplitsWordsAndCommandsAsAConsoleDoes) {
    EXPECT_THAT(sb::SplitWords("  listent  \"func door\"  x"), ::testing::ElementsAre("listent", "func door", "x"));
    EXPECT_THAT(sb::SplitCommands("a 1; b \"2;3\" // c"), ::testing::ElementsAre("a 1", " b \"2;3\" "));
    EXPECT_EQ(Run("no_such_command 1"), "Unknown command: no_such_command\n");
}

// As a real engine's: every change puts the text in a new buffer and frees the old one, so a
// pointer kept from before it is a use after free (reported under AddressSanitizer).
TEST_F(SandboxEngineTest, AConsoleVariablesTextIsANewBufferAtEveryChange) {
    enginefuncs_t &e = sv().engineTable;
    for (const char *name : {"logfile", "developer"}) {
        cvar_t *var = sv().FindCvar(name);
        ASSERT_NE(var, nullptr) << name;
        const char *before = var->string;
        e.pfnCVarSetString(name, before);  // the same text still moves
        EXPECT_NE(var->string, before) << name;
        const char *same = var->string;
        e.pfnCVarSetFloat(name, 2.0f);
        EXPECT_NE(var->string, same) << name;
        EXPECT_STREQ(e.pfnCVarGetString(name), "2") << name;
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
        EXPECT_TRUE(__asan_address_is_poisoned(same)) << name << ": the old text was not freed";
#endif
#endif
    }
}

TEST_F(SandboxEngineTest, UnloadingLeavesTheEnginesRecordsOfThePluginBehindAsFaults) {
    ASSERT_TRUE(sv().UnloadPlugin(PT_ANYTIME, PNL_COMMAND));
    // A real engine would read the unloaded library's variable record here.
    sv().engineTable.pfnCVarGetFloat("hook_dispatch");
    std::vector<std::string> faults = TakeFaults();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_THAT(faults[0], HasSubstr("hook_dispatch belonged to an unloaded plugin"));
}

}  // namespace
}  // namespace qt
