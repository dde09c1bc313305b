// Observer of the engine's alert messages: repeats each alert with its type's name while
// hook_alert is above 0.
#include <cstdarg>
#include <cstdio>

#include "../output/hud.h"
#include "../state/variables.h"
#include "events.h"

namespace {

char szAlertBuffer[kOutputBufferSize];  // a longer alert text is cut at 1023 characters

const char *AlertTypeName(ALERT_TYPE atype) {
    static constexpr const char *kNames[] = {"at_notice",  "at_console", "at_aiconsole",
                                             "at_warning", "at_error",   "at_logged"};
    const int i = static_cast<int>(atype);
    return (i >= 0 && i < static_cast<int>(sizeof(kNames) / sizeof(kNames[0]))) ? kNames[i] : "unknown alert";
}

}  // namespace

QUORBEX_COLD void ObserveAlertMessage(ALERT_TYPE atype, const char *szFmt, va_list args) {
    if (!VariableAbove(kHookAlert, 0.0f)) return;
    std::vsnprintf(szAlertBuffer, sizeof(szAlertBuffer), szFmt, args);
    HudPrintf("ALERT MESSAGE (%s): %s\n", AlertTypeName(atype), szAlertBuffer);
}
