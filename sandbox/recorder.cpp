#include "recorder.h"

namespace sandbox {

void Recorder::Print(const std::string &text) {
    console_ += text;
    if (console_.size() > kConsoleBytes) {
        // The oldest text goes, up to the start of a line, so the newest half of the cap stays.
        size_t cut = console_.size() - kConsoleBytes / 2;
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
    for (const ThrownAway &t : thrownAway_.Entries())
        bytes += sizeof(t) - sizeof(t.message) + messageBytes(t.message) + t.what.size();
    for (const auto *record : {&faults_, &hostLog_, &unsupported_, &shown_})
        for (const std::string &line : record->Entries()) bytes += sizeof(line) + line.size();
    return bytes;
}

}  // namespace sandbox
