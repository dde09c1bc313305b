// What the server and its users read of the engine.
#include "shared.h"
#include "state.h"

namespace sandbox {

const char *ServerState::String(string_t offset) const { return TheEngine().stringPool.get() + offset; }
globalvars_t *ServerState::GlobalsRecord() { return &TheEngine().globals; }

void Server::QueueCommand(const std::string &line) { TheEngine().commandBuffer.push_back(line); }
globalvars_t &Server::Globals() { return TheEngine().globals; }
const std::string &Server::MapName() const { return TheEngine().mapName; }
const ClientSlot &Server::Client(int index) const { return TheEngine().clients[index]; }
void Server::SetClientInfo(int index, const std::string &info) { TheEngine().clients[index].info = info; }
void Server::SetEntityBytes(int index, int bytes) { TheEngine().clients[index].entityBytes = bytes; }
const std::vector<UserMessage> &Server::UserMessages() const { return TheEngine().userMessages; }
const std::vector<std::string> &Server::Precached() const { return TheEngine().precached; }
const std::vector<CommandEntry> &Server::Commands() const { return TheEngine().commands; }
const cvar_t *Server::CvarList() const { return TheEngine().cvarList; }
const std::vector<std::string> &Server::CvarRegistrations() const { return TheEngine().cvarRegistrations; }
const std::string &Server::RegistrationOrder() const { return TheEngine().registrationOrder; }
int Server::FrameNumber() const { return TheEngine().frameNumber; }
double Server::NetworkTime() const { return TheEngine().realtime; }
const std::map<const void *, size_t> &Server::LentBuffers() const { return TheEngine().lentBuffers; }
size_t Server::StringPoolUsed() const { return TheEngine().stringPoolUsed; }

}  // namespace sandbox
