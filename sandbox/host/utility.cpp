// The host's utility table: log lines, user message names, centred text, paths and game
// information, client variable queries, hook tables, and plugins loading and unloading plugins.
#include <strings.h>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <iterator>

#include "shared.h"
#include "traps.h"

namespace sandbox {

namespace {

int ClientIndexOf(ServerState &sv, const edict_t *player) {
    return player ? sv.engineTable.pfnIndexOfEdict(player) : 0;
}

// ---- The utility table ----

std::string FormatV(const char *fmt, va_list args) {
    char text[2048];
    std::vsnprintf(text, sizeof(text), fmt, args);
    return text;
}

const char *LogTagOf(plid_t plid) { return (plid && plid->logtag) ? plid->logtag : "unknown"; }

// The loaded plugin whose information record this is, or null.
PluginSlot *PluginOf(plid_t plid) {
    for (const auto &p : TheHost().plugins)
        if (plid != nullptr && p->info == plid) return p.get();
    return nullptr;
}

void CheckPlid(plid_t plid, const char *call) {
    if (PluginOf(plid) == nullptr) TheServer().Fault("%s given a PLID that is not a plugin's information record", call);
}

void LogConsole(plid_t plid, const char *fmt, ...) {
    CheckPlid(plid, "pfnLogConsole");
    va_list args;
    va_start(args, fmt);
    std::string text = FormatV(fmt, args);
    va_end(args);
    TheServer().Print(text + "\n");
}

void LogToHost(plid_t plid, const char *call, const char *kind, const char *fmt, va_list args) {
    CheckPlid(plid, call);
    std::string text = FormatV(fmt, args);
    TheServer().engineTable.pfnAlertMessage(at_logged, const_cast<char *>("[%s] %s%s\n"), LogTagOf(plid), kind, text.c_str());
}

void LogMessage(plid_t plid, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    LogToHost(plid, "pfnLogMessage", "", fmt, args);
    va_end(args);
}

void LogError(plid_t plid, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    LogToHost(plid, "pfnLogError", "ERROR: ", fmt, args);
    va_end(args);
}

void LogDeveloper(plid_t plid, const char *fmt, ...) {
    if (TheServer().engineTable.pfnCVarGetFloat("developer") <= 0.0f) return;
    va_list args;
    va_start(args, fmt);
    LogToHost(plid, "pfnLogDeveloper", "dev: ", fmt, args);
    va_end(args);
}

int GetUserMsgID(plid_t plid, const char *msgname, int *size) {
    CheckPlid(plid, "pfnGetUserMsgID");
    if (msgname == nullptr) {
        TheServer().Fault("pfnGetUserMsgID given a null name");
        return 0;
    }
    const int id = TheServer().UserMsgId(msgname);
    if (id != 0 && size) *size = TheServer().UserMessageOf(id)->size;
    return id;
}

// The engine's own messages as each host names them, each of size -1: Metamod-R all of 0..58,
// Metamod-P six.
const char *EngineMessageName(HostStyle style, int msgid) {
    static const char *const kMetamodR[] = {
        "svc_bad", "svc_nop", "svc_disconnect", "svc_event", "svc_version", "svc_setview", "svc_sound", "svc_time",
        "svc_print", "svc_stufftext", "svc_setangle", "svc_serverinfo", "svc_lightstyle", "svc_updateuserinfo",
        "svc_deltadescription", "svc_clientdata", "svc_stopsound", "svc_pings", "svc_particle", "svc_damage",
        "svc_spawnstatic", "svc_event_reliable", "svc_spawnbaseline", "svc_temp_entity", "svc_setpause",
        "svc_signonnum", "svc_centerprint", "svc_killedmonster", "svc_foundsecret", "svc_spawnstaticsound",
        "svc_intermission", "svc_finale", "svc_cdtrack", "svc_restore", "svc_cutscene", "svc_weaponanim",
        "svc_decalname", "svc_roomtype", "svc_addangle", "svc_newusermsg", "svc_packetentities",
        "svc_deltapacketentities", "svc_choke", "svc_resourcelist", "svc_newmovevars", "svc_resourcerequest",
        "svc_customization", "svc_crosshairangle", "svc_soundfade", "svc_filetxferfailed", "svc_hltv",
        "svc_director", "svc_voiceinit", "svc_voicedata", "svc_sendextrainfo", "svc_timescale",
        "svc_resourcelocation", "svc_sendcvarvalue", "svc_sendcvarvalue2"};
    static const struct {
        int id;
        const char *name;
    } kMetamodP[] = {{23, "tempentity?"}, {30, "intermission?"}, {32, "cdtrack?"},
                     {35, "weaponanim?"}, {37, "roomtype?"},     {51, "director?"}};
    if (style == HostStyle::MetamodR)
        return msgid >= 0 && msgid < static_cast<int>(std::size(kMetamodR)) ? kMetamodR[msgid] : nullptr;
    for (const auto &m : kMetamodP)
        if (m.id == msgid) return m.name;
    return nullptr;
}

const char *GetUserMsgName(plid_t plid, int msgid, int *size) {
    CheckPlid(plid, "pfnGetUserMsgName");
    ServerState &sv = TheServer();
    if (const char *name = EngineMessageName(sv.options.hostStyle, msgid)) {
        if (size) *size = -1;
        return name;
    }
    const UserMessage *message = sv.UserMessageOf(msgid);
    if (message == nullptr) return nullptr;
    if (size) *size = message->size;
    return message->name.c_str();
}

const char *GetPluginPath(plid_t plid) {
    CheckPlid(plid, "pfnGetPluginPath");
    const PluginSlot *p = PluginOf(plid);
    return p ? p->fullPath.c_str() : nullptr;
}

// The sandbox's game is built into it: its library is named as a game's in its dlls folder.
const char *GameInfoText(ServerState &sv, ginfo_t tag) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path dir = sv.options.gameDirPath.empty() ? fs::current_path(ec) / sv.options.gameDirName
                                                        : fs::path(sv.options.gameDirPath);
#if defined(_WIN32)
    const std::string dll = "sandbox.dll";
#elif defined(__x86_64__)
    const std::string dll = "sandbox_amd64.so";  // a 64-bit Linux game library's name
#else
    const std::string dll = "sandbox_i386.so";
#endif
    if (tag < GINFO_NAME || tag > GINFO_REALDLL_FULLPATH) return nullptr;
    std::string &text = TheHost().gameInfoText[tag];  // each answer stays as the host's own text
    switch (tag) {
    case GINFO_NAME: text = sv.options.gameDirName; break;
    case GINFO_DESC: text = sv.gameTable.pfnGetGameDescription ? sv.gameTable.pfnGetGameDescription() : ""; break;
    case GINFO_GAMEDIR: text = dir.string(); break;
    case GINFO_DLL_FULLPATH:
    case GINFO_REALDLL_FULLPATH: text = (dir / "dlls" / dll).string(); break;
    case GINFO_DLL_FILENAME: text = dll; break;
    }
    return text.c_str();
}

const char *GetGameInfo(plid_t plid, ginfo_t tag) {
    CheckPlid(plid, "pfnGetGameInfo");
    return GameInfoText(TheServer(), tag);
}

// A TE_TEXTMESSAGE to every connected client but the bots, through the engine itself.
void CenterSayText(plid_t plid, const char *call, const hudtextparms_t &p, const char *fmt, va_list args) {
    CheckPlid(plid, call);
    ServerState &sv = TheServer();
    if (fmt == nullptr) {
        sv.Fault("%s given a null format", call);
        return;
    }
    char text[512];
    std::vsnprintf(text, sizeof(text), fmt, args);
    const enginefuncs_sdk_t &e = sv.engineTable;
    auto fixed = [](float value, float scale) { return static_cast<int>(value * scale); };
    for (int i = 1; i <= sv.GlobalsRecord()->maxClients; ++i) {
        edict_t *client = e.pfnPEntityOfEntIndex(i);
        if (!sv.IsConnected(i) || (client->v.flags & FL_FAKECLIENT)) continue;
        e.pfnMessageBegin(MSG_ONE, SVC_TEMPENTITY, nullptr, client);
        e.pfnWriteByte(TE_TEXTMESSAGE);
        e.pfnWriteByte(p.channel & 0xFF);
        e.pfnWriteShort(fixed(p.x, 8192.0f));
        e.pfnWriteShort(fixed(p.y, 8192.0f));
        e.pfnWriteByte(p.effect);
        for (int c : {p.r1, p.g1, p.b1, p.a1, p.r2, p.g2, p.b2, p.a2}) e.pfnWriteByte(c);
        e.pfnWriteShort(fixed(p.fadeinTime, 256.0f));
        e.pfnWriteShort(fixed(p.fadeoutTime, 256.0f));
        e.pfnWriteShort(fixed(p.holdTime, 256.0f));
        if (p.effect == 2) e.pfnWriteShort(fixed(p.fxTime, 256.0f));
        e.pfnWriteString(text);
        e.pfnMessageEnd();
    }
}

// CenterSay's own parameters: centred, a quarter down, green text written out over 10 seconds.
constexpr hudtextparms_t kCenterSayParms = {-1.0f, 0.25f, 2, 0,     255,  0,     0,     255,
                                            255,   255,   0, 0.01f, 1.0f, 10.0f, 0.05f, 1};

void CenterSay(plid_t plid, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    CenterSayText(plid, "pfnCenterSay", kCenterSayParms, fmt, args);
    va_end(args);
}

void CenterSayParms(plid_t plid, hudtextparms_t tparms, const char *fmt, ...) {
    va_list args;
    va_start(args, fmt);
    CenterSayText(plid, "pfnCenterSayParms", tparms, fmt, args);
    va_end(args);
}

void CenterSayVarargs(plid_t plid, hudtextparms_t tparms, const char *fmt, va_list ap) {
    CenterSayText(plid, "pfnCenterSayVarargs", tparms, fmt, ap);
}

int MakeRequestID(plid_t plid) {
    CheckPlid(plid, "pfnMakeRequestID");
    return ++TheHost().lastRequestId;
}

// The variable the host is querying of the player, or null.
const char *IsQueryingClientCvar(plid_t plid, const edict_t *player) {
    CheckPlid(plid, "pfnIsQueryingClientCvar");
    ServerState &sv = TheServer();
    auto it = TheHost().cvarQueries.find(ClientIndexOf(sv, player));
    return it == TheHost().cvarQueries.end() ? nullptr : it->second.c_str();
}

// The host's own hooked tables: a call through them is a call as the game makes it of the
// engine, or the engine of the game, through every running plugin's hooks and the real function.
void GetHookTables(plid_t plid, enginefuncs_t **peng, DLL_FUNCTIONS **pdll, NEW_DLL_FUNCTIONS **pnewdll) {
    CheckPlid(plid, "pfnGetHookTables");
    ServerState &sv = TheServer();
    if (peng) *peng = &TheHost().routedEngineTable;
    if (pdll) *pdll = &sv.routedGameTable;
    if (pnewdll) *pnewdll = &sv.routedGameNewTable;
}

// ---- The utility table's loads and unloads, and the game's entity functions ----

// A load happens at once: attached now, at the next map change or refused, as "meta load" does. Gives 0, and the library's handle, when it loaded.
int LoadPluginForPlugin(plid_t plid, const char *cmdline, PLUG_LOADTIME now, void **handle) {
    CheckPlid(plid, "pfnLoadPlugin");
    ServerState &sv = TheServer();
    const std::vector<std::string> words = SplitWords(cmdline ? cmdline : "");
    if (words.empty()) return 1;
    const PluginSlot *const caller = TheHost().current;
    const std::string source = caller && caller->info && caller->info->name ? caller->info->name : "plugin";
    const PluginSlot *const plugin = LoadAndAttach(sv, words[0], source, "", now, true);
    if (plugin == nullptr) return 1;
    if (handle) *handle = plugin->handle;
    return 0;
}

// An unload is done at the start of the next frame, when no plugin's call is in progress: a
// plugin may ask for its own from inside its own call, and the host's list of plugins may not
// change under a call that walks it. Gives 0 when the unload was taken.
int QueueUnload(ServerState &sv, PluginSlot *p, PLUG_LOADTIME now, PL_UNLOAD_REASON reason) {
    if (p == nullptr || p->info == nullptr || !UnloadAllowed(sv, *p, now)) return 1;
    TheHost().pendingUnloads.push_back({p, now, reason});
    return 0;
}

// The plugin a command line names: its name or log tag (any case), its file as given, or the
// file's name.
PluginSlot *PluginNamed(const std::string &word) {
    namespace fs = std::filesystem;
    for (const auto &p : TheHost().plugins) {
        const plugin_info_t *info = p->info;
        if (info && ((info->name && strcasecmp(info->name, word.c_str()) == 0) ||
                     (info->logtag && strcasecmp(info->logtag, word.c_str()) == 0)))
            return p.get();
        if (p->sourcePath == word || fs::path(p->sourcePath).filename().string() == word) return p.get();
    }
    return nullptr;
}

int UnloadPluginForPlugin(plid_t plid, const char *cmdline, PLUG_LOADTIME now, PL_UNLOAD_REASON reason) {
    CheckPlid(plid, "pfnUnloadPlugin");
    ServerState &sv = TheServer();
    const std::vector<std::string> words = SplitWords(cmdline ? cmdline : "");
    return words.empty() ? 1 : QueueUnload(sv, PluginNamed(words[0]), now, reason);
}

int UnloadPluginByHandle(plid_t plid, void *handle, PLUG_LOADTIME now, PL_UNLOAD_REASON reason) {
    CheckPlid(plid, "pfnUnloadPluginByHandle");
    ServerState &sv = TheServer();
    for (const auto &p : TheHost().plugins)
        if (handle != nullptr && p->handle == handle) return QueueUnload(sv, p.get(), now, reason);
    return 1;
}

// A game DLL exports one function per entity class, which makes an entity one of that class;
// the host calls the game's by name. The sandbox's built-in game has one for each class it knows,
// with nothing to set up beyond what its spawn does: the answer is whether the game has it.
qboolean CallGameEntity(plid_t plid, const char *entStr, entvars_t *pev) {
    CheckPlid(plid, "pfnCallGameEntity");
    if (entStr == nullptr || pev == nullptr) {
        TheServer().Fault("pfnCallGameEntity given a null class name or entity");
        return 0;
    }
    return TheServer().gameExportsClass(entStr) ? 1 : 0;
}

}  // namespace

// ---- Client variable queries, as the host keeps them for IsQueryingClientCvar ----

void AnswerArrived(ServerState &sv, const edict_t *player) { TheHost().cvarQueries.erase(ClientIndexOf(sv, player)); }

void HostQueryClientCvarValue(const edict_t *player, const char *cvarName) {
    ServerState &sv = TheServer();
    if (player && cvarName) TheHost().cvarQueries[ClientIndexOf(sv, player)] = cvarName;
    sv.engineTable.pfnQueryClientCvarValue(player, cvarName);
}

void FillMetaUtilTable(mutil_funcs_sdk_t *table) {
    *table = mutil_funcs_sdk_t{};
    table->pfnLogConsole = LogConsole;
    table->pfnLogMessage = LogMessage;
    table->pfnLogError = LogError;
    table->pfnLogDeveloper = LogDeveloper;
    table->pfnGetUserMsgID = GetUserMsgID;
    table->pfnGetUserMsgName = GetUserMsgName;
    table->pfnCenterSay = CenterSay;
    table->pfnCenterSayParms = CenterSayParms;
    table->pfnCenterSayVarargs = CenterSayVarargs;
    table->pfnGetPluginPath = GetPluginPath;
    table->pfnGetGameInfo = GetGameInfo;
    table->pfnIsQueryingClientCvar = IsQueryingClientCvar;
    table->pfnMakeRequestID = MakeRequestID;
    table->pfnGetHookTables = GetHookTables;
    table->pfnCallGameEntity = CallGameEntity;
    table->pfnLoadPlugin = LoadPluginForPlugin;
    table->pfnUnloadPlugin = UnloadPluginForPlugin;
    table->pfnUnloadPluginByHandle = UnloadPluginByHandle;
    TrapUnservedSlots(table);
}

std::string Host::GameInfo(ginfo_t tag) {
    ServerState &sv = TheServer();
    const char *text = GameInfoText(sv, tag);
    return text ? text : "";
}

}  // namespace sandbox
