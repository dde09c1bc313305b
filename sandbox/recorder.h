// The recorder: every record of what happened in the server (console text, chat lines, beams,
// messages, messages thrown away, packets, faults, the host's log, calls of unserved slots), each kept to a stated cap,
// so that a server that runs for any time with nobody taking them keeps its memory flat. The oldest entries go first;
// each record counts every entry since the start, and how many it dropped. Listeners let the
// console program see each entry as it is recorded.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../sdk/types.h"

namespace sandbox {

// A text from outside (a typed word, a file's name) made fit for one of the sandbox's own lines,
// as the plugin makes its own: each control character (below 0x20, and 0x7f) as an escape such
// as \x1b; and, since a terminal shows them as garbage, each byte that is not part of a whole
// UTF-8 character too. Whole UTF-8 characters stand as themselves.
std::string Printable(const std::string &text);

// One field of a network message, as the sender passed it (not cut to the field's width).
struct MessageField {
    enum Kind { Byte, Char, Short, Long, Angle, Coord, String, Entity } kind;
    int i = 0;
    float f = 0.0f;
    std::string s;
};

struct Message {
    int dest = 0;
    int type = 0;
    bool hasOrigin = false;
    Vector origin;
    int target = -1;  // entity index of the target, -1 for none
    std::vector<MessageField> fields;
    int size = 0;         // bytes of data on the wire
    bool byGame = false;  // sent through the game's engine table (the host's routing), not the plugin's
};

struct ChatLine {
    int client;  // entity index of the receiving client
    int sender;  // the entity byte of the message
    std::string text;
};

// A message the engine threw away because its client signs on and hears nothing until it is put
// in the server; what it was, as the transcript shows it: "chat: TEXT", "beam (X Y Z) -> (X Y Z)",
// "print: TEXT", or the message's name and wire bytes.
struct ThrownAway {
    int client;
    Message message;
    std::string what;
};

// A TE_BEAMPOINTS beam as it reached one client; every parameter as the sender passed it.
struct Beam {
    int client;
    Vector start, end;
    int sprite, startFrame, frameRate, life, width, noise, red, green, blue, brightness, speed;
    float time = 0.0f;  // the server time it was sent at
};

// One packet as it left for one client at the end of a frame.
struct Packet {
    int frame;
    int client;
    int datagramBytes;  // the unreliable messages it carried (0 when the datagram was dropped)
    int reliableBytes;  // the reliable payload it carried
    bool datagramDropped;
    bool datagramLeftOut = false;  // the datagram did not fit after the entity updates: left out whole
    int pluginBytes = 0;           // of datagramBytes, those not sent through the game's table
    int bytes = 0;                 // the whole packet: time, client data and entity updates, datagram, reliable
    double time = 0.0;             // the network clock when it left
};

// A record of at most Cap() entries, the newest kept.
template <typename T>
class Record {
public:
    explicit Record(size_t cap) : cap_(cap) {}
    void Add(T entry) {
        if (entries_.size() == cap_) {
            entries_.pop_front();
            ++dropped_;
        }
        entries_.push_back(std::move(entry));
        ++total_;
    }
    // The entries so far, oldest first, and the record empty.
    std::vector<T> Take() {
        std::vector<T> out(std::make_move_iterator(entries_.begin()), std::make_move_iterator(entries_.end()));
        entries_.clear();
        return out;
    }
    void Clear() { entries_.clear(); }
    const std::deque<T> &Entries() const { return entries_; }
    size_t Cap() const { return cap_; }
    size_t Total() const { return total_; }      // every entry since the start
    size_t Dropped() const { return dropped_; }  // the oldest, dropped at the cap

private:
    size_t cap_;
    std::deque<T> entries_;
    size_t total_ = 0, dropped_ = 0;
};

class Recorder {
public:
    // The caps: far above what a test takes at once, small enough to hold for the server's life.
    static constexpr size_t kConsoleBytes = 8u << 20;  // the newest text, cut at a line's start
    static constexpr size_t kChatLines = 16384;
    static constexpr size_t kBeams = 65536;
    static constexpr size_t kMessages = 65536;
    static constexpr size_t kPackets = 65536;
    static constexpr size_t kFaults = 4096;
    static constexpr size_t kHostLogLines = 16384;
    static constexpr size_t kUnsupportedCalls = 4096;
    static constexpr size_t kShownLines = 65536;

    // What the parts record.
    void Print(const std::string &text);
    void Chat(const ChatLine &line);
    void SentBeam(const Beam &beam);
    void SentMessage(const Message &message) { messages_.Add(message); }
    void ThrewAway(const ThrownAway &entry);
    void SentPacket(const Packet &packet) { packets_.Add(packet); }
    void Fault(const std::string &text);
    void HostLog(const std::string &line);
    // A plugin's call of a slot the sandbox does not serve: "[UNSUPPORTED] pfnNAME".
    void Unsupported(const std::string &text);
    // A line of what a client was shown ("[centre to 1] Hello") or of what the server played
    // ("[sound] ..."): prints, text messages, menus, user messages, sounds, decals and events.
    void Shown(const std::string &line);

    // What the server showed and recorded since the last take.
    std::string TakeConsole();
    std::vector<ChatLine> TakeChat() { return chat_.Take(); }
    std::vector<Beam> TakeBeams() { return beams_.Take(); }
    std::vector<Message> TakeMessages() { return messages_.Take(); }
    std::vector<ThrownAway> TakeThrownAway() { return thrownAway_.Take(); }
    std::vector<Packet> TakePackets() { return packets_.Take(); }
    std::vector<std::string> TakeFaults() { return faults_.Take(); }
    std::vector<std::string> TakeHostLog() { return hostLog_.Take(); }
    std::vector<std::string> TakeUnsupported() { return unsupported_.Take(); }
    std::vector<std::string> TakeShown() { return shown_.Take(); }
    // Every record emptied at once (the counts since the start stay).
    void ClearAll();
    // The beams alone: a map change drops the old level's beams from the pictures.
    void ClearBeams() { beams_.Clear(); }

    // The records so far, without taking them.
    const std::string &ConsoleText() const { return console_; }
    const Record<ChatLine> &Chat() const { return chat_; }
    const Record<Beam> &Beams() const { return beams_; }
    const Record<Message> &Messages() const { return messages_; }
    const Record<ThrownAway> &ThrownAwayMessages() const { return thrownAway_; }
    const Record<Packet> &Packets() const { return packets_; }
    const Record<std::string> &Faults() const { return faults_; }
    const Record<std::string> &HostLog() const { return hostLog_; }
    const Record<std::string> &UnsupportedCalls() const { return unsupported_; }
    const Record<std::string> &ShownLines() const { return shown_; }
    const std::string &FirstFault() const { return firstFault_; }  // the first since the start, kept
    // The bytes the records hold (their entries' own sizes and texts), for memory checks.
    size_t HeldBytes() const;

    // Listeners for the console program: each entry as it is recorded.
    std::function<void(const std::string &)> onConsole;
    std::function<void(const ChatLine &)> onChat;
    std::function<void(const Beam &)> onBeam;
    std::function<void(const ThrownAway &)> onThrownAway;
    std::function<void(const std::string &)> onFault;
    std::function<void(const std::string &)> onHostLog;
    std::function<void(const std::string &)> onUnsupported;
    std::function<void(const std::string &)> onShown;

private:
    std::string console_;
    Record<ChatLine> chat_{kChatLines};
    Record<Beam> beams_{kBeams};
    Record<Message> messages_{kMessages};
    Record<ThrownAway> thrownAway_{kMessages};
    Record<Packet> packets_{kPackets};
    Record<std::string> faults_{kFaults};
    Record<std::string> hostLog_{kHostLogLines};
    Record<std::string> unsupported_{kUnsupportedCalls};
    Record<std::string> shown_{kShownLines};
    std::string firstFault_;
};

}  // namespace sandbox
