// What each client is shown of a message, as a line (or several) of its own in the transcript:
// "[console to 1] text" and "[centre to 1] text" for the engine's prints, the game's TextMsg by
// its destination with its arguments put in, HudText, a whole menu (ShowMenu, gathered over the
// parts that say more comes) with its keys, and every other user message by its name with its
// fields as written. Chat lines and beams keep records of their own; a bot is shown nothing.
#include <cstdio>
#include <initializer_list>

#include "shared.h"
#include "state.h"

namespace sandbox {

namespace {

constexpr size_t kMaxMenu = 1024;  // a menu's text gathered from its parts, at most

// Engine messages a plugin or the engine sends a client, by the names of their types.
const char *EngineMessageName(int type) {
    switch (type) {
    case 5: return "setview";
    case 9: return "stufftext";
    case 47: return "crosshair angle";
    case 48: return "sound fade";
    default: return nullptr;
    }
}

// One transcript line for each line of the text (its last line end dropped).
void ShowLines(int client, const std::string &what, const std::string &text) {
    const std::string prefix = "[" + what + " to " + std::to_string(client) + "] ";
    size_t at = 0;
    do {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        TheServer().recorder.Shown(prefix + text.substr(at, end - at));
        at = end + 1;
    } while (at < text.size());
}

std::string FieldText(const MessageField &f) {
    char text[64];
    switch (f.kind) {
    case MessageField::Byte: std::snprintf(text, sizeof(text), "byte %d", f.i); break;
    case MessageField::Char: std::snprintf(text, sizeof(text), "char %d", f.i); break;
    case MessageField::Short: std::snprintf(text, sizeof(text), "short %d", f.i); break;
    case MessageField::Long: std::snprintf(text, sizeof(text), "long %d", f.i); break;
    case MessageField::Angle: std::snprintf(text, sizeof(text), "angle %g", f.f); break;
    case MessageField::Coord: std::snprintf(text, sizeof(text), "coord %g", f.f); break;
    case MessageField::Entity: std::snprintf(text, sizeof(text), "entity %d", f.i); break;
    case MessageField::String: return "string \"" + f.s + "\"";
    }
    return text;
}

std::string FieldsText(const Message &m) {
    std::string text;
    for (const MessageField &f : m.fields) text += (text.empty() ? "" : ", ") + FieldText(f);
    return text;
}

bool Fields(const Message &m, std::initializer_list<MessageField::Kind> kinds, size_t extraStrings = 0) {
    if (m.fields.size() < kinds.size() || m.fields.size() > kinds.size() + extraStrings) return false;
    size_t i = 0;
    for (MessageField::Kind kind : kinds)
        if (m.fields[i++].kind != kind) return false;
    for (; i < m.fields.size(); ++i)
        if (m.fields[i].kind != MessageField::String) return false;
    return true;
}

// TextMsg: a destination byte, the text, up to four arguments, which the client puts in for
// %s1 to %s4; an argument the text has no place for is shown after it.
void ShowTextMsg(const Message &m, int client) {
    static const char *const kDestinations[] = {"", "notify", "console", "chat", "centre"};
    if (!Fields(m, {MessageField::Byte, MessageField::String}, 4)) {
        ShowLines(client, "TextMsg", FieldsText(m));
        return;
    }
    const int dest = m.fields[0].i;
    std::string text = m.fields[1].s, unused;
    for (size_t i = 2; i < m.fields.size(); ++i) {
        const std::string mark = "%s" + std::to_string(i - 1);
        const size_t at = text.find(mark);
        if (at != std::string::npos)
            text.replace(at, mark.size(), m.fields[i].s);
        else
            unused += (unused.empty() ? "" : ", ") + m.fields[i].s;
    }
    if (!unused.empty()) {
        const bool lineEnd = !text.empty() && text.back() == '\n';
        if (lineEnd) text.pop_back();
        text += " (" + unused + ")" + (lineEnd ? "\n" : "");
    }
    const std::string where = dest >= 1 && dest <= 4 ? kDestinations[dest] : "destination " + std::to_string(dest);
    ShowLines(client, "TextMsg " + where, text);
}

// ShowMenu: the keys it takes (a bit each, key 1 first, key 0 last), its time, whether more
// comes, and its text; shown whole when its last part has come.
void ShowMenu(const Message &m, int client) {
    if (!Fields(m, {MessageField::Short, MessageField::Char, MessageField::Byte, MessageField::String})) {
        ShowLines(client, "ShowMenu", FieldsText(m));
        return;
    }
    std::string &menu = TheEngine().clients[client].menu;
    if (menu.size() < kMaxMenu) menu += m.fields[3].s.substr(0, kMaxMenu - menu.size());
    if (m.fields[2].i != 0) return;
    std::string keys;
    for (int bit = 0; bit < 10; ++bit)
        if (m.fields[0].i & (1 << bit)) keys += " " + std::to_string((bit + 1) % 10);
    ShowLines(client, "menu",
              "keys" + (keys.empty() ? std::string(" none") : keys) + ", time " + std::to_string(m.fields[1].i));
    if (!menu.empty()) ShowLines(client, "menu", menu);
    menu.clear();
}

void ShowOne(const Message &m, int client, const std::string &name) {
    if (name == "TextMsg") {
        ShowTextMsg(m, client);
    } else if (name == "ShowMenu") {
        ShowMenu(m, client);
    } else if (name == "HudText" && Fields(m, {MessageField::String})) {
        ShowLines(client, "HudText", m.fields[0].s);
    } else if ((m.type == SVC_PRINT || m.type == SVC_CENTERPRINT) && Fields(m, {MessageField::String})) {
        ShowLines(client, m.type == SVC_PRINT ? "console" : "centre", m.fields[0].s);
    } else if (m.type == 9 && Fields(m, {MessageField::String})) {
        ShowLines(client, "stufftext", m.fields[0].s);
    } else {
        TheServer().recorder.Shown("[" + name + " to " + std::to_string(client) + "]" + (m.fields.empty() ? "" : " ") +
                                   FieldsText(m));
    }
}

}  // namespace

void ShowReceived(const Message &m) {
    ServerState &sv = TheServer();
    if (m.type == SVC_TEMPENTITY || m.dest == MSG_INIT) return;  // beams have a record of their own
    std::string name;
    if (const UserMessage *message = sv.UserMessageOf(m.type)) {
        name = message->name;
        if (name == "SayText") return;  // chat lines have a record of their own
    } else if (const char *own = EngineMessageName(m.type)) {
        name = own;
    } else {
        name = "svc " + std::to_string(m.type);
    }
    for (int client : MessageReceivers(m)) ShowOne(m, client, name);
}

}  // namespace sandbox
