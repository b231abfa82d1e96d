#include "core/srt_cues.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bigsub {
namespace {

struct TimingCase {
    std::string line;
    bool ok;
    std::int64_t start, end;
};

TEST(ReadSrtTiming, ReadsTheTimingLineForms) {
    const std::vector<TimingCase> cases = {
        {"00:00:01,000 --> 00:00:04,500", true, 1000, 4500},
        {"00:00:01.000 --> 00:00:04.500", true, 1000, 4500},
        {"  01:02:03,004-->01:02:03,5  X1:10 X2:20", true, 3723004, 3723500},
        {"0:00:01,00 --> 100:00:00,000", true, 1000, 360000000},
        {"00:00:01 --> 00:00:02", true, 1000, 2000},
        {"00:00:01,000 -> 00:00:02,000", false, 0, 0},
        {"00:60:01,000 --> 00:00:02,000", false, 0, 0},
        {"00:00:01,000 --> 00:00:02,0000", false, 0, 0},
        {"00:00:01,000 --> ", false, 0, 0},
        {"1", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const TimingCase& c : cases) {
        std::int64_t start = -1, end = -1;
        EXPECT_EQ(read_srt_timing(c.line, start, end), c.ok) << c.line;
        if (c.ok) {
            EXPECT_EQ(start, c.start) << c.line;
            EXPECT_EQ(end, c.end) << c.line;
        }
    }
}

using Lines = std::vector<std::string_view>;

struct CueCase {
    const char* name;
    std::string text;
    std::vector<Lines> cues;  // the text lines of each cue
};

TEST(ReadSrtCues, ToleratesWhatRealFilesHold) {
    const std::vector<CueCase> cases = {
        {"plain, CR LF",
         "1\r\n00:00:01,000 --> 00:00:02,000\r\nHello\r\nWorld\r\n\r\n2\r\n"
         "00:00:03,000 --> 00:00:04,000\r\nBye\r\n",
         {{"Hello", "World"}, {"Bye"}}},
        {"LF and lone CR",
         "1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\r00:00:03,000 --> "
         "00:00:04,000\rB\r",
         {{"A"}, {"B"}}},
        {"no index, extra blank lines, blank-only separator",
         "\n\n00:00:01,000 --> 00:00:02,000\nA\n \t\n\n\n00:00:03,000 --> 00:00:04,000\nB",
         {{"A"}, {"B"}}},
        {"no blank line before the next cue's index",
         "1\n00:00:01,000 --> 00:00:02,000\nA\n2\n00:00:03,000 --> 00:00:04,000\nB\n",
         {{"A"}, {"B"}}},
        {"a number that is text stays text",
         "1\n00:00:01,000 --> 00:00:02,000\n42\nB\n",
         {{"42", "B"}}},
        {"timing line right after text",
         "00:00:01,000 --> 00:00:02,000\nA\n00:00:03,000 --> "
         "00:00:04,000\nB\n",
         {{"A"}, {"B"}}},
        {"empty cue",
         "1\n00:00:01,000 --> 00:00:02,000\n\n2\n00:00:03,000 --> 00:00:04,000\nB\n",
         {{}, {"B"}}},
        {"stray text before the first cue",
         "WEBVTT\nnote\n\n00:00:01,000 --> 00:00:02,000\nA\n",
         {{"A"}}},
        {"nothing", "", {}},
    };
    for (const CueCase& c : cases) {
        const std::vector<SrtCue> cues = read_srt_cues(c.text);
        ASSERT_EQ(cues.size(), c.cues.size()) << c.name;
        for (std::size_t i = 0; i < cues.size(); ++i) {
            EXPECT_EQ(cues[i].lines, c.cues[i]) << c.name << " cue " << i;
        }
    }
    const std::vector<SrtCue> timed = read_srt_cues(cases[0].text);
    EXPECT_EQ(timed[1].start_ms, 3000);
    EXPECT_EQ(timed[1].end_ms, 4000);
}

}  // namespace
}  // namespace bigsub
