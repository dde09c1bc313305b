// What the server and its users read of the engine: its records, strings and clients.
#include <cstring>

#include "shared.h"
#include "state.h"

namespace sandbox {

// A string_t is a distance in bytes from the start of the pool, as AllocString hands out.
const char *ServerState::String(string_t offset) const { return TheEngine().stringPool.get() + offset; }
globalvars_t *ServerState::GlobalsRecord() { return &TheEngine().globals; }

void Engine::QueueCommand(const std::string &line) { TheEngine().commandBuffer.push_back(line); }
globalvars_t &Engine::Globals() { return TheEngine().globals; }
const std::string &Engine::MapName() const { return TheEngine().mapName; }
const ClientSlot &Engine::Client(int index) const { return TheEngine().clients[index]; }
void Engine::SetClientInfo(int index, const std::string &info) { InfoAssign(TheEngine().clients[index].info, kInfoSize, info); }
void Engine::SetEntityBytes(int index, int bytes) { TheEngine().clients[index].entityBytes = bytes; }
const std::vector<UserMessage> &Engine::UserMessages() const { return TheEngine().userMessages; }
const std::vector<std::string> &Engine::Precached() const { return TheEngine().precached; }
const std::vector<CommandEntry> &Engine::Commands() const { return TheEngine().commands; }
const cvar_t *Engine::CvarList() const { return TheEngine().cvarList; }
const std::vector<std::string> &Engine::CvarRegistrations() const { return TheEngine().cvarRegistrations; }
const std::string &Engine::RegistrationOrder() const { return TheEngine().registrationOrder; }
int Engine::FrameNumber() const { return TheEngine().frameNumber; }
double Engine::NetworkTime() const { return TheEngine().realtime; }
const std::map<const void *, size_t> &Engine::LentBuffers() const { return TheEngine().lentBuffers; }
size_t Engine::StringPoolUsed() const { return TheEngine().stringPoolUsed; }

edict_t *ServerState::Edict(int index) {
    // An index outside the entity array gives null, so callers with an unchecked number must test
    // the result.
    if (index < 0 || index >= TheEngine().globals.maxEntities) return nullptr;
    return &TheEngine().edicts[index];
}

bool ServerState::OwnsEdict(const edict_t *pEdict) const {
    const char *base = reinterpret_cast<const char *>(TheEngine().edicts.get());
    const char *p = reinterpret_cast<const char *>(pEdict);
    // The pointer must lie within the array and also at the start of an edict: one to a field
    // inside an edict passes this range test but leaves a remainder below and is refused.
    if (p < base || p >= base + sizeof(edict_t) * options.maxEntities) return false;
    return (p - base) % sizeof(edict_t) == 0;
}

// The inverse of Edict. The subtraction only has a meaning for a pointer into the array, so test a
// doubtful one with OwnsEdict first.
int ServerState::IndexOf(const edict_t *pEdict) const { return static_cast<int>(pEdict - TheEngine().edicts.get()); }

string_t ServerState::AllocString(const std::string &text) {
    if (text.empty()) return 0;
    auto it = TheEngine().stringIndex.find(text);
    // Equal texts share one offset, so asking again for a known string takes no more of the pool.
    if (it != TheEngine().stringIndex.end()) return it->second;
    // The 1 is for the terminator: a text of 4 characters takes 5 bytes.
    if (TheEngine().stringPoolUsed + text.size() + 1 > kStringPoolSize) {
        Fault("the string pool is full");
        return 0;
    }
    string_t offset = static_cast<string_t>(TheEngine().stringPoolUsed);
    std::memcpy(TheEngine().stringPool.get() + TheEngine().stringPoolUsed, text.c_str(), text.size() + 1);
    TheEngine().stringPoolUsed += text.size() + 1;
    TheEngine().stringIndex.emplace(text, offset);
    return offset;
}

void Engine::TrimStringPool(size_t used) {
    if (TheEngine().stringPoolUsed <= used) return;
    // Cuts the pool back to an earlier fill level; offsets from that level on are no longer valid.
    std::memset(TheEngine().stringPool.get() + used, 0, TheEngine().stringPoolUsed - used);
    TheEngine().stringPoolUsed = used;
    // The index must lose the same strings, or AllocString would hand out offsets of wiped text.
    // With used at 100, a string at 100 goes and one at 90 stays.
    for (auto it = TheEngine().stringIndex.begin(); it != TheEngine().stringIndex.end();)
        it = (static_cast<size_t>(it->second) >= used) ? TheEngine().stringIndex.erase(it) : std::next(it);
}

bool ServerState::IsConnected(int index) const {
    // The range is tested first, so any number may be passed without reading outside the client
    // array.
    return index >= 1 && index <= options.maxClients && TheEngine().clients[index].connected;
}

edict_t *ServerState::LocalPlayer() {
    // The first connected client whose address is "loopback", by slot order; null when there is
    // none.
    for (int i = 1; i <= options.maxClients; ++i)
        if (TheEngine().clients[i].connected && TheEngine().clients[i].address == "loopback") return &TheEngine().edicts[i];
    return nullptr;
}

}  // namespace sandbox
