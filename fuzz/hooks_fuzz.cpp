// The tracing hooks with arbitrary streams: message begins, writes and ends in any order and
// with any values, alerts with arbitrary texts under formats a game may use, key values with
// arbitrary keys, the other game-DLL calls on the entities in play, frames, client connections
// and the tracing variables changed at any point; the version handshake with any host text.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>

#include "../sandbox/host/loader.h"
#include "harness.h"

namespace {

sandbox::Server &Sv() { return fuzz::Sv(); }

// Any slot, free or not: the target of a message is the game's to choose.
edict_t *AnySlot(FuzzedDataProvider &in) {
    const int i = in.ConsumeIntegralInRange<int>(-1, Sv().Globals().maxEntities - 1);
    return i < 0 ? nullptr : Sv().Edict(i);
}

// An entity in use (the engine calls the game only for those); the world included.
edict_t *InUse(FuzzedDataProvider &in) {
    const int start = in.ConsumeIntegralInRange<int>(0, Sv().Globals().maxEntities - 1);
    for (int n = 0; n < Sv().Globals().maxEntities; ++n) {
        edict_t *e = Sv().Edict((start + n) % Sv().Globals().maxEntities);
        if (!e->free) return e;
    }
    return Sv().Edict(0);
}

// A message type: one the game registered, or any number.
int MessageType(FuzzedDataProvider &in) {
    if (in.ConsumeBool()) return in.ConsumeIntegral<int>();
    return FIRST_USER_MSG + in.ConsumeIntegralInRange<int>(0, static_cast<int>(Sv().UserMessages().size()));
}

std::string LevelText(FuzzedDataProvider &in) {
    static const char *const kLevels[] = {"0", "0.5", "1", "1.5", "2", "3", "3.5", "4", "-1", "nan", "inf"};
    if (in.ConsumeBool()) return kLevels[in.ConsumeIntegralInRange<size_t>(0, std::size(kLevels) - 1)];
    return in.ConsumeRandomLengthString(64);
}

std::string MessagesText(FuzzedDataProvider &in) {
    static const char *const kNames[] = {"SayText", "TextMsg", "Health", "SayText TextMsg HudText ResetHUD InitHUD",
                                         "",        "(null)",  "Say"};
    if (in.ConsumeBool()) return kNames[in.ConsumeIntegralInRange<size_t>(0, std::size(kNames) - 1)];
    return in.ConsumeRandomLengthString(256);
}

// A literal text as a format: every '%' doubled.
std::string Literal(const std::string &text) {
    std::string out;
    for (char c : text) {
        out += c;
        if (c == '%') out += '%';
    }
    return out;
}

void Alert(FuzzedDataProvider &in) {
    auto hook = Sv().Plugin().engineHooks.pfnAlertMessage;
    const ALERT_TYPE type =
        static_cast<ALERT_TYPE>(in.ConsumeIntegral<int>());  // any int: the enumeration is int-sized
    const std::string text = in.ConsumeRandomLengthString(3000);
    const char *s = text.c_str();
    switch (in.ConsumeIntegralInRange<int>(0, 8)) {
    case 0: fuzz::CallHook("pfnAlertMessage", hook, type, const_cast<char *>("%s"), s); break;
    case 1: {
        std::string fmt = Literal(text);
        fuzz::CallHook("pfnAlertMessage", hook, type, &fmt[0]);
        break;
    }
    case 2: fuzz::CallHook("pfnAlertMessage", hook, type, const_cast<char *>("%s%s\n"), s, s); break;
    case 3:
        fuzz::CallHook("pfnAlertMessage", hook, type, const_cast<char *>("%d: %s\n"), in.ConsumeIntegral<int>(), s);
        break;
    case 4:
        fuzz::CallHook("pfnAlertMessage", hook, type, const_cast<char *>("%.*s"),
                       in.ConsumeIntegralInRange<int>(0, static_cast<int>(text.size())), s);
        break;
    case 5:
        fuzz::CallHook("pfnAlertMessage", hook, type, const_cast<char *>("%f %g %e"), in.ConsumeFloatingPoint<double>(),
                       in.ConsumeFloatingPoint<double>(), in.ConsumeFloatingPoint<double>());
        break;
    case 6:
        fuzz::CallHook("pfnAlertMessage", hook, type, const_cast<char *>("%c%c%c"), in.ConsumeIntegral<int>(),
                       in.ConsumeIntegral<int>(), in.ConsumeIntegral<int>());
        break;
    case 7: fuzz::CallHook("pfnAlertMessage", hook, type, const_cast<char *>("%1100s|"), s); break;
    default: fuzz::CallHook("pfnAlertMessage", hook, type, const_cast<char *>("%-2000d|"), in.ConsumeIntegral<int>());
    }
}

void KeyValue(FuzzedDataProvider &in) {
    std::string key = in.ConsumeRandomLengthString(1500);
    std::string value = in.ConsumeRandomLengthString(1500);
    std::string classname = in.ConsumeRandomLengthString(300);
    KeyValueData kvd{&classname[0], &key[0], &value[0], 0};
    fuzz::CallHook("pfnKeyValue", Sv().Plugin().dllHooks.pfnKeyValue, InUse(in), &kvd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    sandbox::Server &sv = Sv();
    fuzz::LimitPrints(true);
    fuzz::BeginInput();
    const fuzz::PoolMark mark = fuzz::MarkPool();
    const enginefuncs_t &e = sv.Plugin().engineHooks;
    const DLL_FUNCTIONS &g = sv.Plugin().dllHooks;
    // A message left open by the last input is ended, as the engine would.
    fuzz::CallHook("pfnMessageEnd", e.pfnMessageEnd);
    std::vector<edict_t *> connected;

    // Two promises checked as the stream goes: with every tracing variable at its default no
    // hook prints anything, and after a message's end no write is listed until the next begin.
    static const bool bTrace = std::getenv("QUORBEX_FUZZ_TRACE") != nullptr;  // each step on stderr
    bool bQuiet = true;
    bool bIdle = true;
    for (int step = 0; step < 64 && in.remaining_bytes() > 0; ++step) {
        const int op = in.ConsumeIntegralInRange<int>(0, 28);
        if (bTrace) std::fprintf(stderr, "step %d: operation %d\n", step, op);
        const size_t iConsole = sv.Records().ConsoleText().size();
        const size_t iChat = sv.Records().Chat().Total();
        bool bWholeMessages = op == 28;  // the game's chat line
        if ((op >= 12 && op <= 15) || op == 26) bQuiet = false;
        switch (op) {
        case 0: {
            float origin[3] = {in.ConsumeFloatingPoint<float>(), in.ConsumeFloatingPoint<float>(),
                               in.ConsumeFloatingPoint<float>()};
            const int dest = in.ConsumeBool() ? in.ConsumeIntegralInRange<int>(0, 10) : in.ConsumeIntegral<int>();
            const int type = MessageType(in);
            const float *pOrigin = in.ConsumeBool() ? origin : nullptr;
            fuzz::CallHook("pfnMessageBegin", e.pfnMessageBegin, dest, type, pOrigin, AnySlot(in));
            break;
        }
        case 1: fuzz::CallHook("pfnMessageEnd", e.pfnMessageEnd); break;
        case 2: fuzz::CallHook("pfnWriteByte", e.pfnWriteByte, in.ConsumeIntegral<int>()); break;
        case 3: fuzz::CallHook("pfnWriteChar", e.pfnWriteChar, in.ConsumeIntegral<int>()); break;
        case 4: fuzz::CallHook("pfnWriteShort", e.pfnWriteShort, in.ConsumeIntegral<int>()); break;
        case 5: fuzz::CallHook("pfnWriteLong", e.pfnWriteLong, in.ConsumeIntegral<int>()); break;
        case 6: fuzz::CallHook("pfnWriteAngle", e.pfnWriteAngle, in.ConsumeFloatingPoint<float>()); break;
        case 7: fuzz::CallHook("pfnWriteCoord", e.pfnWriteCoord, in.ConsumeFloatingPoint<float>()); break;
        case 8: {
            std::string text = in.ConsumeRandomLengthString(2000);
            fuzz::CallHook("pfnWriteString", e.pfnWriteString, text.c_str());
            break;
        }
        case 9: fuzz::CallHook("pfnWriteEntity", e.pfnWriteEntity, in.ConsumeIntegral<int>()); break;
        case 10: Alert(in); break;
        case 11: KeyValue(in); break;
        case 12: sv.SetCvar(kHookNetwork.szName, LevelText(in)); break;
        case 13: sv.SetCvar(kHookMessages.szName, MessagesText(in)); break;
        case 14: sv.SetCvar(kHookAlert.szName, LevelText(in)); break;
        case 15: sv.SetCvar(kHookDispatch.szName, LevelText(in)); break;
        case 16: {
            // A client connects through the engine, from the local address or another.
            static const char *const kAddresses[] = {"loopback", "127.0.0.1", "10.0.0.7:27005", "LOOPBACK"};
            std::string name = in.ConsumeRandomLengthString(200);
            const char *address = kAddresses[in.ConsumeIntegralInRange<int>(0, 3)];
            if (edict_t *c = sv.Connect(name, address)) {
                connected.push_back(c);
                bWholeMessages = true;  // the game's join messages, each begun and ended
            }
            break;
        }
        case 17:
            if (!connected.empty()) {
                const size_t i = in.ConsumeIntegralInRange<size_t>(0, connected.size() - 1);
                sv.Disconnect(connected[i]);
                connected.erase(connected.begin() + static_cast<long>(i));
            }
            break;
        case 18: {
            edict_t *p = InUse(in);
            // The world spawns only while a map loads; any other entity may spawn at any time.
            if (p != sv.Edict(0)) fuzz::CallHook("pfnSpawn", g.pfnSpawn, p);
            break;
        }
        case 19: fuzz::CallHook("pfnThink", g.pfnThink, InUse(in)); break;
        case 20: fuzz::CallHook("pfnUse", g.pfnUse, InUse(in), InUse(in)); break;
        case 21: fuzz::CallHook("pfnTouch", g.pfnTouch, InUse(in), InUse(in)); break;
        case 22: fuzz::CallHook("pfnBlocked", g.pfnBlocked, InUse(in), InUse(in)); break;
        case 23: fuzz::CallHook("pfnSave", g.pfnSave, InUse(in), static_cast<SAVERESTOREDATA *>(nullptr)); break;
        case 24:
            fuzz::CallHook("pfnRestore", g.pfnRestore, InUse(in), static_cast<SAVERESTOREDATA *>(nullptr),
                           in.ConsumeIntegral<int>());
            break;
        case 25: fuzz::CallHook("pfnSetAbsBox", g.pfnSetAbsBox, InUse(in)); break;
        case 26: {
            static const char *const kSwitches[] = {kGodMode.szName, kNoClip.szName};
            sv.SetCvar(kSwitches[in.ConsumeIntegralInRange<int>(0, 1)], LevelText(in));
            // A whole frame, as the engine runs one: the plugin's StartFrame sends what waits
            // for the local player, and the packet at the frame's end empties the datagram.
            sv.RunFrames(1);
            break;
        }
        case 27: {
            // The version handshake again, with any text as the host's version.
            auto query = reinterpret_cast<META_QUERY_FN>(sandbox::LibrarySymbol(sv.Plugin().handle, "Meta_Query"));
            std::string version = in.ConsumeRandomLengthString(300);
            plugin_info_t *info = nullptr;
            query(&version[0], &info, sv.MetaUtil());
            if (info != sv.Plugin().info) fuzz::Finding("Meta_Query handed over another information record");
            break;
        }
        default: {
            // The game's own chat line, through the host and the engine.
            std::string text = in.ConsumeRandomLengthString(150);
            fuzz::CallHook("pfnMessageEnd", e.pfnMessageEnd);
            sv.GameSay(in.ConsumeIntegralInRange<int>(0, 8), text);
            break;
        }
        }
        std::string printed = sv.Records().ConsoleText().substr(iConsole);
        if (op == 16 && printed == "Server is full.\n") printed.clear();  // the engine's, not the plugin's
        const bool bPrinted = !printed.empty();
        if (bQuiet && op != 27 && (bPrinted || (op != 28 && sv.Records().Chat().Total() != iChat)))
            fuzz::Finding("step %d (operation %d) printed with every tracing variable at its default: %.300s", step, op,
                          printed.c_str());
        if (bIdle && op >= 2 && op <= 9 && bPrinted)
            fuzz::Finding("a write after the message's end was listed: %.300s", printed.c_str());
        if (op == 0) bIdle = false;
        if (op == 1 || bWholeMessages) bIdle = true;
    }
    for (edict_t *c : connected) sv.Disconnect(c);
    fuzz::RestorePool(mark);
    fuzz::EndInput();
    return 0;
}
