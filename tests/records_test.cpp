// The recorder: every record capped, so that a server that runs for any time with nobody taking
// its records keeps its memory flat; one way to take or clear them all; the listeners.
#include <gmock/gmock.h>

#include "support/fixture.h"

using ::testing::IsEmpty;

namespace tests {
namespace {

class RecordsTest : public SandboxTest {};

// A long session as the console program runs one: beams and traces every frame, and nobody
// takes a record. Each record stays within its cap, and the bytes they hold stop growing once
// the caps are reached.
TEST_F(RecordsTest, ALongSessionWithBeamsAndTracesKeepsItsRecordsFlat) {
    Start();
    edict_t *local = ConnectLocal();
    ASSERT_NE(local, nullptr);
    sv().Exec("hook_network 1");  // a console line for every network message
    sandbox::Recorder &records = sv().Records();
    size_t heldMidway = 0;
    constexpr int kFrames = 100000;
    for (int frame = 1; frame <= kFrames; ++frame) {
        sv().QueueCommand("traceline");  // a beam and its lines, every frame
        sv().RunFrames(1);
        if (frame == kFrames * 3 / 4) heldMidway = records.HeldBytes();
    }
    EXPECT_GE(records.Beams().Total(), static_cast<size_t>(kFrames));
    EXPECT_GT(records.Beams().Dropped(), 0u);
    EXPECT_GT(records.Messages().Dropped(), 0u);
    EXPECT_GT(records.Packets().Dropped(), 0u);
    EXPECT_EQ(records.Beams().Entries().size(), sandbox::Recorder::kBeams);
    EXPECT_EQ(records.Messages().Entries().size(), sandbox::Recorder::kMessages);
    EXPECT_EQ(records.Packets().Entries().size(), sandbox::Recorder::kPackets);
    EXPECT_LE(records.ConsoleText().size(), sandbox::Recorder::kConsoleBytes);
    // The last quarter added as much as it dropped: within a few per cent of the same bytes.
    const size_t held = records.HeldBytes();
    EXPECT_LT(held, heldMidway + heldMidway / 20) << "midway " << heldMidway << ", at the end " << held;
    EXPECT_GT(held + held / 20, heldMidway) << "midway " << heldMidway << ", at the end " << held;
    EXPECT_THAT(records.Faults().Entries(), IsEmpty());
}

// One call empties every record; the counts since the start stay, and so do the listeners.
TEST_F(RecordsTest, ClearAllEmptiesEveryRecordAndKeepsTheCounts) {
    Start();
    ConnectLocal();
    sandbox::Recorder &records = sv().Records();
    std::vector<std::string> heard;
    records.onBeam = [&](const sandbox::Beam &) { heard.push_back("beam"); };
    sv().Exec("traceline");
    Deliver();
    sv().GameAlert(at_logged, "a log line\n");
    ASSERT_FALSE(records.Beams().Entries().empty());
    ASSERT_FALSE(records.ConsoleText().empty());
    const size_t beams = records.Beams().Total();
    records.ClearAll();
    EXPECT_THAT(records.Beams().Entries(), IsEmpty());
    EXPECT_THAT(records.Messages().Entries(), IsEmpty());
    EXPECT_THAT(records.Packets().Entries(), IsEmpty());
    EXPECT_THAT(records.Chat().Entries(), IsEmpty());
    EXPECT_THAT(records.HostLog().Entries(), IsEmpty());
    EXPECT_EQ(records.ConsoleText(), "");
    EXPECT_EQ(records.Beams().Total(), beams);
    EXPECT_EQ(heard.size(), beams);
    sv().Exec("traceline");
    Deliver();
    EXPECT_GT(heard.size(), beams);
    records.onBeam = nullptr;
}

// A record past its cap drops its oldest entries first, and counts them.
TEST(RecordTest, KeepsTheNewestEntriesWithinItsCap) {
    sandbox::Record<int> record(3);
    for (int i = 1; i <= 5; ++i) record.Add(i);
    EXPECT_THAT(record.Entries(), ::testing::ElementsAre(3, 4, 5));
    EXPECT_EQ(record.Total(), 5u);
    EXPECT_EQ(record.Dropped(), 2u);
    EXPECT_THAT(record.Take(), ::testing::ElementsAre(3, 4, 5));
    EXPECT_THAT(record.Entries(), IsEmpty());
}

// The console text past its cap keeps its newest whole lines.
TEST(RecordTest, TheConsoleTextPastItsCapKeepsItsNewestWholeLines) {
    sandbox::Recorder records;
    std::string heard;
    records.onConsole = [&](const std::string &text) { heard = text; };
    const std::string line(99, 'x');
    size_t printed = 0;
    for (int i = 0; printed <= sandbox::Recorder::kConsoleBytes; ++i) {
        const std::string text = std::to_string(i) + line + "\n";
        records.Print(text);
        printed += text.size();
    }
    const std::string &kept = records.ConsoleText();
    EXPECT_LE(kept.size(), sandbox::Recorder::kConsoleBytes);
    EXPECT_GE(kept.size(), sandbox::Recorder::kConsoleBytes / 2 - 200);
    ASSERT_FALSE(kept.empty());
    EXPECT_NE(kept[0], 'x');  // a line's number: its start
    EXPECT_EQ(kept.substr(kept.size() - heard.size()), heard);
}

}  // namespace
}  // namespace tests
