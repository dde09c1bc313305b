// Console lines for each of the plugin's commands: arbitrary words (any bytes, any length, up to
// eight of them), with or without a local client, a second client, a log file and a log path
// that cannot be opened or written (a FIFO without a reader among them), and any game directory
// the engine may report. The game directory holds a FIFO and links out of it as targets. What a
// command changes (setent's fields and texts, useent's door, watchent's watch) is undone after
// each input, so that every input meets the same server.
#include <fuzzer/FuzzedDataProvider.h>

#include <cctype>

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzedDataProvider in(data, size);
    sandbox::Server &sv = fuzz::Sv();
    fuzz::LimitPrints(true);
    fuzz::BeginInput();
    const fuzz::PoolMark mark = fuzz::MarkPool();
    static std::vector<entvars_t> savedVars;
    savedVars.resize(static_cast<size_t>(sv.Globals().maxEntities));
    for (int i = 0; i < sv.Globals().maxEntities; ++i) savedVars[static_cast<size_t>(i)] = sv.Edict(i)->v;

    const uint8_t flags = in.ConsumeIntegral<uint8_t>();
    std::string command = fuzz::kCommands[in.ConsumeIntegralInRange<int>(0, fuzz::kCommandCount - 1)];
    // The console finds commands whatever their case; word 0 stays as typed.
    if (flags & 0x10)
        for (char &c : command) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    edict_t *pLocal = (flags & 0x01) ? sv.Connect("Dev", "loopback") : nullptr;
    edict_t *pRemote = (flags & 0x02) ? sv.Connect("Remote", "10.0.0.7:27005") : nullptr;
    if (flags & 0x04) sv.SetCvar(kLogFile.szName, "fuzz.log");
    if (flags & 0x08) sv.SetCvar(kHookNetwork.szName, "1");  // the plugin's own messages must not be traced
    // A log path inside a folder that does not exist: it never opens, whatever follows. With the
    // plain log's flag too, one of the paths that take no line, chosen by the text's length.
    if (flags & 0x40) {
        const std::string tail = in.ConsumeRandomLengthString(2000);
        if (flags & 0x04)
            sv.SetCvar(kLogFile.szName, fuzz::kOddLogPaths[tail.size() % std::size(fuzz::kOddLogPaths)]);
        else
            sv.SetCvar(kLogFile.szName, "nofolder/" + tail);
    }

    // The game directory as any engine may report it: a bare name or a path, up to 127 characters.
    if (flags & 0x80) {
        std::string dir = in.ConsumeRandomLengthString(127);
        sv.ReportGameDir(dir.c_str());
    }

    std::vector<std::string> words{command};
    while (words.size() < 9 && in.remaining_bytes() > 0) words.push_back(in.ConsumeRandomLengthString(2048));
    sv.ExecWords(words);
    if (flags & 0x20) sv.ExecWords(words);  // twice: extract's second run meets its own copy

    sv.ReportGameDir("valve");
    sv.ExecWords({"watchent", "off"});
    if (pRemote) sv.Disconnect(pRemote);
    if (pLocal) sv.Disconnect(pLocal);
    for (int i = 0; i < sv.Globals().maxEntities; ++i) sv.Edict(i)->v = savedVars[static_cast<size_t>(i)];
    fuzz::RestorePool(mark);
    fuzz::EndInput();
    return 0;
}
