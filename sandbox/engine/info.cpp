// Info buffers as the engine keeps them: one fixed buffer for each client slot (256 bytes of
// "\key\value" pairs), the server's info for entity 0 and the engine's local info for a null
// entity, each edited in place so that a pointer handed out stays good; a client's physics
// info beside it. A key is set as the engine sets it: its old pair removed, the new one added
// at the end, refused with the engine's line when it cannot be written.
#include <cstring>

#include "shared.h"
#include "state.h"

namespace sandbox {

namespace {

constexpr size_t kMaxKeyValue = 127;  // a key or a value holds fewer characters

// The pair of the key in the buffer: where its backslash starts and where the pair ends.
bool FindPair(const char *s, const char *key, size_t *start, size_t *end) {
    const size_t keyLength = std::strlen(key);
    size_t at = 0;
    while (s[at] == '\\') {
        const char *k = s + at + 1;
        const char *keyEnd = std::strchr(k, '\\');
        if (keyEnd == nullptr) return false;
        const char *valueEnd = std::strchr(keyEnd + 1, '\\');
        const size_t next = valueEnd ? static_cast<size_t>(valueEnd - s) : std::strlen(s);
        if (static_cast<size_t>(keyEnd - k) == keyLength && std::strncmp(k, key, keyLength) == 0) {
            *start = at;
            *end = next;
            return true;
        }
        at = next;
    }
    return false;
}

// The size of a buffer of the engine's; any other (a plugin's own) is taken as a client's.
size_t SizeOf(const char *buffer) {
    EngineState &engine = TheEngine();
    if (buffer == engine.serverInfo) return sizeof(engine.serverInfo);
    if (buffer == engine.localInfo) return sizeof(engine.localInfo);
    return kInfoSize;
}

// A non-client's info: the empty text, one byte, that no edit may write into.
char gNoInfo[1] = "";

int ClientIndexOf(const edict_t *e, const char *slot) {
    ServerState &sv = TheServer();
    if (e == nullptr || !sv.OwnsEdict(e)) {
        sv.Fault("%s: NUM_FOR_EDICT: bad pointer", slot);
        return -1;
    }
    return sv.IndexOf(e);
}

char *GetInfoKeyBuffer(edict_t *e) {
    EngineState &engine = TheEngine();
    if (e == nullptr) return engine.localInfo;
    const int index = ClientIndexOf(e, "pfnGetInfoKeyBuffer");
    if (index == 0) return engine.serverInfo;
    if (index < 1 || index > engine.globals.maxClients) return gNoInfo;
    return engine.clients[index].info;
}

// Edits the buffer it is given: the server's or local info, or a client's.
void SetKeyValue(char *infobuffer, char *key, char *value) {
    ServerState &sv = TheServer();
    if (infobuffer == nullptr || key == nullptr || value == nullptr) {
        sv.Fault("pfnSetKeyValue given a null buffer, key or value");
        return;
    }
    if (infobuffer == gNoInfo) {
        sv.Fault("pfnSetKeyValue given a non-client's info, which has no room: the engine writes past it");
        return;
    }
    InfoSet(infobuffer, SizeOf(infobuffer), key, value, false);
}

// Edits client N's own buffer (the one it is given is that one in the usual code); nothing for
// the server's or local info or an index outside the client slots.
void SetClientKeyValue(int clientIndex, char *infobuffer, char *key, char *value) {
    ServerState &sv = TheServer();
    if (key == nullptr || value == nullptr) {
        sv.Fault("pfnSetClientKeyValue given a null key or value");
        return;
    }
    if (infobuffer == TheEngine().serverInfo || infobuffer == TheEngine().localInfo) return;
    if (clientIndex < 1 || clientIndex > TheEngine().globals.maxClients) return;
    char *own = TheEngine().clients[clientIndex].info;
    if (InfoValue(own, key) != value) InfoSet(own, kInfoSize, key, value, true);
}

void Info_RemoveKey(char *s, const char *key) {
    if (s == nullptr || key == nullptr) {
        TheServer().Fault("pfnInfo_RemoveKey given a null buffer or key");
        return;
    }
    if (std::strchr(key, '\\') != nullptr) {
        TheServer().Print("Can't use a key with a \\\n");
        return;
    }
    InfoRemove(s, key);
}

// A client's physics info: what the game's movement code reads of each player.
char *PhysicsInfoOf(const edict_t *pClient, const char *slot) {
    const int index = ClientIndexOf(pClient, slot);
    if (index < 0) return nullptr;
    if (index < 1 || index > TheEngine().globals.maxClients) {
        TheServer().Print(std::string("tried to ") + slot + " a non-client\n");
        return nullptr;
    }
    return TheEngine().clients[index].physinfo;
}

const char *GetPhysicsKeyValue(const edict_t *pClient, const char *key) {
    static char value[kInfoSize];
    const char *info = PhysicsInfoOf(pClient, "pfnGetPhysicsKeyValue");
    if (info == nullptr || key == nullptr) return "";
    std::snprintf(value, sizeof(value), "%s", InfoValue(info, key).c_str());
    return value;
}

void SetPhysicsKeyValue(const edict_t *pClient, const char *key, const char *value) {
    char *info = PhysicsInfoOf(pClient, "pfnSetPhysicsKeyValue");
    if (info == nullptr) return;
    if (key == nullptr || value == nullptr) {
        TheServer().Fault("pfnSetPhysicsKeyValue given a null key or value");
        return;
    }
    InfoSet(info, kInfoSize, key, value, false);
}

const char *GetPhysicsInfoString(const edict_t *pClient) {
    const char *info = PhysicsInfoOf(pClient, "pfnGetPhysicsInfoString");
    return info ? info : "";
}

}  // namespace

std::string InfoValue(const char *buffer, const char *key) {
    size_t start = 0, end = 0;
    if (!FindPair(buffer, key, &start, &end)) return std::string();
    const size_t value = start + 1 + std::strlen(key) + 1;
    return value < end ? std::string(buffer + value, end - value) : std::string();
}

void InfoRemove(char *buffer, const char *key) {
    size_t start = 0, end = 0;
    if (!FindPair(buffer, key, &start, &end)) return;
    std::memmove(buffer + start, buffer + end, std::strlen(buffer + end) + 1);
}

bool InfoSet(char *buffer, size_t size, const char *key, const char *value, bool starKeys) {
    ServerState &sv = TheServer();
    if (!starKeys && key[0] == '*') {
        sv.Print("Can't set * keys\n");
        return false;
    }
    if (std::strchr(key, '\\') || std::strchr(value, '\\')) {
        sv.Print("Can't use keys or values with a \\\n");
        return false;
    }
    if (std::strstr(key, "..") || std::strstr(value, "..")) return false;  // refused without a word
    if (std::strchr(key, '"') || std::strchr(value, '"')) {
        sv.Print("Can't use keys or values with a \"\n");
        return false;
    }
    if (std::strlen(key) >= kMaxKeyValue || std::strlen(value) >= kMaxKeyValue) {
        sv.Print("Keys and values must be < 127 characters\n");
        return false;
    }
    // As the engine does: the old pair goes first, so a pair that does not fit loses the key.
    InfoRemove(buffer, key);
    if (value[0] == '\0') return true;
    const std::string pair = std::string("\\") + key + "\\" + value;
    const size_t used = std::strlen(buffer);
    if (used + pair.size() >= size) {
        sv.Print("Info string length exceeded\n");
        return false;
    }
    std::memcpy(buffer + used, pair.c_str(), pair.size() + 1);
    return true;
}

void InfoAssign(char *buffer, size_t size, const std::string &text) { std::snprintf(buffer, size, "%s", text.c_str()); }

void FillInfoSlots(enginefuncs_sdk_t *t) {
    t->pfnGetInfoKeyBuffer = GetInfoKeyBuffer;
    t->pfnSetKeyValue = SetKeyValue;
    t->pfnSetClientKeyValue = SetClientKeyValue;
    t->pfnInfo_RemoveKey = Info_RemoveKey;
    t->pfnGetPhysicsKeyValue = GetPhysicsKeyValue;
    t->pfnSetPhysicsKeyValue = SetPhysicsKeyValue;
    t->pfnGetPhysicsInfoString = GetPhysicsInfoString;
}

}  // namespace sandbox
