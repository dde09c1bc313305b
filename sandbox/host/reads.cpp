// What the server and its users read of the host.
#include "shared.h"

namespace sandbox {

bool Host::PluginLoaded() const { return !TheHost().plugins.empty(); }
const std::vector<std::unique_ptr<PluginSlot>> &Host::Plugins() const { return TheHost().plugins; }
// HookedCall skips a paused plugin in both its pre and post pass, though it stays attached; a
// position past the list's end throws std::out_of_range.
void Host::SetPaused(size_t position, bool paused) { TheHost().plugins.at(position)->paused = paused; }
const enginefuncs_t &Host::GameEngineTable() const { return TheHost().routedEngineTable; }
const std::string &Host::LastPluginPath() const { return TheHost().lastPluginPath; }
meta_globals_t &Host::MetaGlobals() { return TheHost().metaGlobals; }
mutil_funcs_t *Host::MetaUtil() { return reinterpret_cast<mutil_funcs_t *>(&TheHost().metaUtil.Table()); }
mutil_funcs_sdk_t &Host::MetaUtilTable() { return TheHost().metaUtil; }

const PluginSlot &Host::Plugin() const {
    // With no plugin in the list the caller gets this one blank slot, static so that the returned
    // reference stays valid.
    static const PluginSlot none;
    return TheHost().plugins.empty() ? none : *TheHost().plugins.front();
}

}  // namespace sandbox
