// How the sandbox's parts are wired: every slot of the engine and of the game goes through the
// host, so the plugin's hooks see every call the game and the engine make.
#include <gmock/gmock.h>

#include <cstring>

#include "../sandbox/host/slotnames.h"
#include "support/fixture.h"

namespace tests {
namespace {

using Slot = void (*)();

template <typename Table>
Slot SlotAt(const Table &table, int number) {
    Slot slot;
    std::memcpy(&slot, reinterpret_cast<const char *>(&table) + number * sizeof(void *), sizeof(slot));
    return slot;
}

class PartsTest : public SandboxTest {};

// A slot the engine serves reaches the game through the host's route, never straight: else the
// plugin's hook for it would never run. A slot it does not serve is routed too, so that the
// game's call is a fault the sandbox names, not a jump to null.
TEST_F(PartsTest, EverySlotOfTheEngineAndTheGameGoesThroughTheHost) {
    Start();
    for (int number = 0; number < ENGINE_FUNCS_SDK_SLOTS; ++number) {
        const Slot routed = SlotAt(sv().GameEngineTable(), number);
        EXPECT_NE(routed, nullptr) << sandbox::kEngineSlotNames[number];
        EXPECT_NE(routed, SlotAt(sv().Engine(), number)) << sandbox::kEngineSlotNames[number];
    }
    for (int number = 0; number < DLL_FUNCTIONS_SLOTS; ++number) {
        const Slot routed = SlotAt(sv().EngineToGame(), number);
        EXPECT_NE(routed, nullptr) << sandbox::kDllSlotNames[number];
        EXPECT_NE(routed, SlotAt(sv().GameDll(), number)) << sandbox::kDllSlotNames[number];
    }
}

// The names come from the same list as the layout: each is its member's own.
TEST(SlotNamesTest, NameTheMembersAtTheirSlots) {
    EXPECT_STREQ(sandbox::kEngineSlotNames[ENGINE_SLOT(pfnTraceLine)], "pfnTraceLine");
    EXPECT_STREQ(sandbox::kEngineSlotNames[ENGINE_SLOT(pfnServerExecute)], "pfnServerExecute");
    EXPECT_STREQ(sandbox::kEngineSlotNames[ENGINE_FUNCS_SLOTS - 1], "pfnResetTutorMessageDecayData");
    EXPECT_STREQ(sandbox::kDllSlotNames[DLL_SLOT(pfnPM_FindTextureType)], "pfnPM_FindTextureType");
    EXPECT_STREQ(sandbox::kDllSlotNames[DLL_FUNCTIONS_SLOTS - 1], "pfnAllowLagCompensation");
    EXPECT_STREQ(sandbox::kEngineSlotNames[ENGINE_FUNCS_SLOTS], "pfnQueryClientCvarValue");
    EXPECT_STREQ(sandbox::kEngineSlotNames[ENGINE_FUNCS_SDK_SLOTS - 1], "pfnEngCheckParm");
    EXPECT_STREQ(sandbox::kNewDllSlotNames[NEW_DLL_FUNCTIONS_SLOTS - 1], "pfnCvarValue2");
    EXPECT_STREQ(sandbox::kMutilSlotNames[MUTIL_FUNCS_SDK_SLOTS - 1], "pfnGetHookTables");
}

// A game call of a slot the engine does not serve is a fault that names the slot.
TEST_F(PartsTest, AGameCallOfASlotTheEngineDoesNotServeIsAFault) {
    Start();
    sv().GameEngineTable().pfnGetSpawnParms();
    const std::vector<std::string> faults = TakeFaults();
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0], "the game called pfnGetSpawnParms, which the sandbox's engine does not serve");
}

}  // namespace
}  // namespace tests
