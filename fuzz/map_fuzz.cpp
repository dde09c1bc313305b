// The sandbox's map parser with arbitrary map source text; a text it accepts is loaded into
// the server, its entities spawning through the plugin's hooks with every dispatch trace on.
#include <string>

#include "harness.h"
#include "sandbox/world/map.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    sb::MapData parsed;
    std::string error;
    const bool bParsed = sb::ParseMap(text, &parsed, &error);
    if (!bParsed && error.empty()) qf::Finding("a map was refused without a reason");
    if (!bParsed || parsed.entities.size() > 64) return 0;

    sb::Server &sv = qf::Sv();
    qf::LimitPrints(false);  // the sandbox's own refusal lines quote the map text
    qf::BeginInput();
    const qf::PoolMark mark = qf::MarkPool();
    sv.SetCvar("hook_dispatch", "4");
    sv.LoadMapText(text, "fuzz");
    qf::RestorePool(mark);
    qf::EndInput();
    return 0;
}
