// The sandbox's map parser with arbitrary map source text; a text it accepts is loaded into
// the server, its entities spawning through the plugin's hooks with every dispatch trace on.
#include <string>

#include "../sandbox/world/map.h"
#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    sandbox::MapData parsed;
    std::string error;
    const bool bParsed = sandbox::ParseMap(text, &parsed, &error);
    if (!bParsed && error.empty()) fuzz::Finding("a map was refused without a reason");
    if (!bParsed || parsed.entities.size() > 64) return 0;

    sandbox::Server &sv = fuzz::Sv();
    fuzz::LimitPrints(false);  // the sandbox's own refusal lines quote the map text
    fuzz::BeginInput();
    const fuzz::PoolMark mark = fuzz::MarkPool();
    sv.SetCvar(kHookDispatch.szName, "4");
    sv.LoadMapText(text, "fuzz");
    fuzz::RestorePool(mark);
    fuzz::EndInput();
    return 0;
}
