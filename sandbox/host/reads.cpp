// What the server and its users read of the host.
#include "shared.h"

namespace sandbox {

bool Server::PluginLoaded() const { return !TheHost().plugins.empty(); }
const std::vector<std::unique_ptr<PluginSlot>> &Server::Plugins() const { return TheHost().plugins; }
void Server::SetPaused(size_t position, bool paused) { TheHost().plugins.at(position)->paused = paused; }
const enginefuncs_t &Server::GameEngineTable() const { return TheHost().routedEngineTable; }
const std::string &Server::LastPluginPath() const { return TheHost().lastPluginPath; }
meta_globals_t &Server::MetaGlobals() { return TheHost().metaGlobals; }
mutil_funcs_t *Server::MetaUtil() { return reinterpret_cast<mutil_funcs_t *>(&TheHost().metaUtil.Table()); }
mutil_funcs_sdk_t &Server::MetaUtilTable() { return TheHost().metaUtil; }

const PluginSlot &Server::Plugin() const {
    static const PluginSlot none;
    return TheHost().plugins.empty() ? none : *TheHost().plugins.front();
}

}  // namespace sandbox
