/*
 * Keeps each event in its own capped store, then passes it to that store's listener if one is set,
 * so a listener finds the entry already recorded. The console is one string trimmed by bytes,
 * while the other stores drop their oldest entry by count. Taking or clearing empties the stores
 * but leaves their totals, on which the first-fault rule relies.
 */
#include "recorder.h"

namespace sandbox {

namespace {

// The length of the whole UTF-8 character at text[at] (2 to 4 bytes), or 0 when none starts there.
size_t Utf8Length(const std::string &text, size_t at) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    const size_t n = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    // The bounds test comes before the loop reads ahead: E2 82 at the end of the text gives n = 3,
    // which doesn't fit, so the answer is 0.
    if (n == 0 || at + n > text.size()) return 0;
    for (size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 0;
    return n;
}

}  // namespace

std::string Printable(const std::string &text) {
    std::string out;
    for (size_t at = 0; at < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c >= 0x20 && c < 0x7f) {
            out += text[at++];
            continue;
        }
        // A byte that starts no whole character is escaped alone and the scan resumes at the next
        // byte, so a good character after a broken one survives.
        if (const size_t n = c >= 0x80 ? Utf8Length(text, at) : 0) {
            out.append(text, at, n);
            at += n;
            continue;
        }
        static const char kDigits[] = "0123456789abcdef";
        out += "\\x";
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
        ++at;
    }
    return out;
}

void Recorder::Print(const std::string &text) {
    console_ += text;
    if (console_.size() > kConsoleBytes) {
        // The oldest text goes, up to the start of a line, so the newest half of the cap stays.
        size_t cut = console_.size() - kConsoleBytes / 2;
        // Without a line break after the cut, the text is cut mid-line. At 8 MiB + 1 bytes the cut
        // is at 4 MiB + 1, so at most 4 MiB stay and the costly erase runs rarely.
        const size_t lineStart = console_.find('\n', cut);
        if (lineStart != std::string::npos) cut = lineStart + 1;
        console_.erase(0, cut);
    }
    if (onConsole) onConsole(text);
}

void Recorder::Chat(const ChatLine &line) {
    chat_.Add(line);
    if (onChat) onChat(line);
}

void Recorder::SentBeam(const Beam &beam) {
    beams_.Add(beam);
    if (onBeam) onBeam(beam);
}

void Recorder::ThrewAway(const ThrownAway &entry) {
    thrownAway_.Add(entry);
    if (onThrownAway) onThrownAway(entry);
}

void Recorder::Fault(const std::string &text) {
    // Must run before Add raises the total. Clearing never resets that total, so a later fault
    // can't replace the first.
    if (faults_.Total() == 0) firstFault_ = text;
    faults_.Add(text);
    if (onFault) onFault(text);
}

void Recorder::HostLog(const std::string &line) {
    hostLog_.Add(line);
    if (onHostLog) onHostLog(line);
}

void Recorder::Unsupported(const std::string &text) {
    unsupported_.Add(text);
    if (onUnsupported) onUnsupported(text);
}

void Recorder::Shown(const std::string &line) {
    shown_.Add(line);
    if (onShown) onShown(line);
}

std::string Recorder::TakeConsole() {
    std::string out;
    out.swap(console_);
    return out;
}

void Recorder::ClearAll() {
    console_.clear();
    // clear() alone may keep the string's capacity, which can be megabytes.
    console_.shrink_to_fit();
    chat_.Clear();
    beams_.Clear();
    messages_.Clear();
    thrownAway_.Clear();
    packets_.Clear();
    faults_.Clear();
    hostLog_.Clear();
    unsupported_.Clear();
    shown_.Clear();
}

// Counts text lengths, not capacities, and leaves out the kept first fault.
size_t Recorder::HeldBytes() const {
    size_t bytes = console_.size();
    for (const ChatLine &line : chat_.Entries()) bytes += sizeof(line) + line.text.size();
    bytes += beams_.Entries().size() * sizeof(Beam) + packets_.Entries().size() * sizeof(Packet);
    auto messageBytes = [](const Message &m) {
        size_t n = sizeof(m) + m.fields.size() * sizeof(MessageField);
        for (const MessageField &f : m.fields) n += f.s.size();
        return n;
    };
    for (const Message &m : messages_.Entries()) bytes += messageBytes(m);
    // The entry's size already includes its embedded message, which messageBytes counts again,
    // hence the subtraction.
    for (const ThrownAway &t : thrownAway_.Entries())
        bytes += sizeof(t) - sizeof(t.message) + messageBytes(t.message) + t.what.size();
    for (const auto *record : {&faults_, &hostLog_, &unsupported_, &shown_})
        for (const std::string &line : record->Entries()) bytes += sizeof(line) + line.size();
    return bytes;
}

}  // namespace sandbox
