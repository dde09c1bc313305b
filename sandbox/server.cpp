// The server: composes the engine, the host, the game, the world and the recorder, wires their
// tables together, and lets the game act through the host as a game DLL does.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/shared.h"
#include "engine/state.h"
#include "game/classes.h"
#include "game/game.h"

namespace sandbox {

Server *g_server = nullptr;

ServerState &TheServer() { return *g_server; }


void FillEngineTable(enginefuncs_sdk_t *table) {
    *table = enginefuncs_sdk_t{};
    FillEntitySlots(table);
    FillConsoleSlots(table);
    FillMessageSlots(table);
    FillWorldSlots(table);
    FillFileSlots(table);
    FillClientSlots(table);
    FillMoveSlots(table);
}

void FillEngineTableForGame(const enginefuncs_sdk_t &engine, enginefuncs_sdk_t *table) {
    *table = engine;
    FillGameCallSlots(table);
}

Server::Server(const Options &opts) {
    options = opts;
    if (g_server != nullptr) {
        std::fprintf(stderr, "sandbox: only one server may exist at a time\n");
        std::abort();
    }
    g_server = this;
    if (options.maxClients < 1) options.maxClients = 1;
    if (options.maxEntities < options.maxClients + 2) options.maxEntities = options.maxClients + 2;

    TheEngine().edicts.reset(new edict_t[options.maxEntities]);
    std::memset(static_cast<void *>(TheEngine().edicts.get()), 0, sizeof(edict_t) * options.maxEntities);
    for (int i = 0; i < options.maxEntities; ++i) {
        TheEngine().edicts[i].free = (i > options.maxClients) ? 1 : 0;  // the world and the client slots never are
        TheEngine().edicts[i].v.pContainingEntity = &TheEngine().edicts[i];
    }
    TheEngine().clients.resize(options.maxClients + 1);

    TheEngine().stringPool.reset(new char[kStringPoolSize]);
    std::memset(TheEngine().stringPool.get(), 0, kStringPoolSize);
    TheEngine().stringPoolUsed = 1;  // offset 0 is the empty text

    TheEngine().globals = globalvars_t{};
    TheEngine().globals.time = 1.0f;
    TheEngine().globals.frametime = static_cast<float>(1.0 / kDefaultTicrate);
    TheEngine().globals.maxClients = options.maxClients;
    TheEngine().globals.maxEntities = options.maxEntities;
    TheEngine().globals.pStringBase = TheEngine().stringPool.get();
    world.See(TheEngine().edicts.get(), options.maxEntities, TheEngine().stringPool.get());

    FillEngineTable(&engineTable);
    FillEngineTableForGame(engineTable, &gameCallEngineTable);
    gameExportsClass = GameKnowsClass;
    FillGameTable(&gameTable);
    FillNewGameTable(&gameNewTable);
    FillMetaUtilTable(&MetaUtilTable());
    RouteGameToEngine(*this);
    // The game is handed the engine's table as the host routes it, and the globals.
    GiveFnptrsToGame({&GameEngineTable(), &TheEngine().globals, options.gameHasSayText,
                      [this](const std::string &text) { Fault("%s", text.c_str()); }});
    RegisterEngineCvars(*this);
}

Server::~Server() {
    while (PluginLoaded())
        if (!UnloadPluginAt(0, PT_ANYTIME, PNL_CMD_FORCED)) {
            Fault("plugin refused a forced unload at shutdown");
            break;
        }
    for (int i = 0; i < options.maxEntities; ++i) std::free(TheEngine().edicts[i].pvPrivateData);
    CheckLentBuffers();
    for (auto &lent : TheEngine().lentBuffers) std::free(const_cast<void *>(lent.first));
    g_server = nullptr;
}

void ServerState::Fault(const char *fmt, ...) {
    char text[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(text, sizeof(text), fmt, args);
    va_end(args);
    recorder.Fault(text);
}

void ServerState::Print(const std::string &text) { recorder.Print(text); }

void ServerState::Unsupported(const char *slotName) { recorder.Unsupported(std::string("[UNSUPPORTED] ") + slotName); }

void Server::GameSay(int senderIndex, const std::string &text) {
    enginefuncs_t &e = GameEngine();
    int type = UserMsgId("SayText");
    if (type == 0) {
        Fault("the game has no SayText message");
        return;
    }
    // As Half-Life's game does, the line is cut to fit its 128-byte buffer: 126 bytes of text and
    // the line end (here never inside a UTF-8 character), well within a message's 192.
    constexpr size_t kMaxText = 126;
    const bool bLineEnd = !text.empty() && text.back() == '\n';
    std::string line = bLineEnd ? text.substr(0, text.size() - 1) : text;
    if (line.size() > kMaxText) {
        size_t cut = kMaxText;
        while (cut > 0 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
        line.resize(cut);
    }
    if (bLineEnd) line += '\n';
    e.pfnMessageBegin(MSG_ALL, type, nullptr, nullptr);
    e.pfnWriteByte(senderIndex);
    e.pfnWriteString(line.c_str());
    e.pfnMessageEnd();
}

void Server::GameSend(const Message &m) {
    enginefuncs_t &e = GameEngine();
    e.pfnMessageBegin(m.dest, m.type, m.hasOrigin ? m.origin.Base() : nullptr,
                      m.target >= 0 ? Edict(m.target) : nullptr);
    for (const MessageField &f : m.fields) {
        switch (f.kind) {
        case MessageField::Byte: e.pfnWriteByte(f.i); break;
        case MessageField::Char: e.pfnWriteChar(f.i); break;
        case MessageField::Short: e.pfnWriteShort(f.i); break;
        case MessageField::Long: e.pfnWriteLong(f.i); break;
        case MessageField::Angle: e.pfnWriteAngle(f.f); break;
        case MessageField::Coord: e.pfnWriteCoord(f.f); break;
        case MessageField::String: e.pfnWriteString(f.s.c_str()); break;
        case MessageField::Entity: e.pfnWriteEntity(f.i); break;
        }
    }
    e.pfnMessageEnd();
}

void Server::GameAlert(ALERT_TYPE type, const std::string &text) {
    GameEngine().pfnAlertMessage(type, const_cast<char *>("%s"), text.c_str());
}

}  // namespace sandbox
