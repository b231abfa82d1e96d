#include "core/srt/srt_cues.h"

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

// Strict lines beside the lenient forms players accept, and lines that are
// not timing lines at all (they stay caption text).
TEST(ReadSrtTiming, ReadsWhatPlayersRead) {
    const std::vector<TimingCase> cases = {
        // strict
        {"00:00:01,000 --> 00:00:04,500", true, 1000, 4500},
        {"01:02:03,004 --> 10:00:00,000", true, 3723004, 36000000},
        // lenient
        {"00:00:01.000 --> 00:00:04,500", true, 1000, 4500},
        {"  01:02:03,004-->01:02:03,5  X1:10 X2:20", true, 3723004, 3723500},
        {"00:00:5,000 --> 00:00:8,000", true, 5000, 8000},
        {"0:0:5,0 --> 0:0:9,75", true, 5000, 9750},
        {"000:001:005,000 --> 0:1:6,000", true, 65000, 66000},
        {"00:75:01,000 --> 00:00:90,000", true, 4501000, 90000},
        {"123456789:00:00,000 --> 0:00:00,000", true, 123456789LL * 3600000, 0},
        {"00:00:01 --> 00:00:02", true, 1000, 2000},
        {"00:00:01,000 --> 00:00:02,00009", true, 1000, 2000},
        {"00:00:01,000 --> 00:00:02,000abc", true, 1000, 2000},
        {"-00:00:06,843 --> -00:00:02,850", true, 0, 0},
        {"-00:00:01,471 --> 00:00:00,946", true, 0, 946},
        {"00:-01:30,000 --> 00:00:05,000", true, 0, 5000},
        // not timing lines
        {"00:00:01,000 -> 00:00:02,000", false, 0, 0},
        {"00:00:01:000 --> 00:00:02:000", false, 0, 0},
        {"00:00:01,000 --> 00:00:02abc", false, 0, 0},
        {"00:00:01, --> 00:00:02,000", false, 0, 0},
        {"00:0001:01,000 --> 00:00:02,000", false, 0, 0},
        {"00:00:01,000 --> ", false, 0, 0},
        {"00:00,000 --> 00:01,000", false, 0, 0},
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
        // what players keep that a strict reading would lose
        {"a blank line inside a cue, then more of its text",
         "1\n00:00:01,000 --> 00:00:02,000\nA\n\nB\n\n2\n00:00:03,000 --> 00:00:04,000\nC\n",
         {{"A", "B"}, {"C"}}},
        {"a cue with no timing line runs into the one before",
         "1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\nB\n\n3\n00:00:03,000 --> "
         "00:00:04,000\nC",
         {{"A", "2", "B"}, {"C"}}},
        {"an index with blank lines before its timing line",
         "1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n\n\n00:00:03,000 --> 00:00:04,000\nB\n",
         {{"A"}, {"B"}}},
        {"numbers not before a timing line are text",
         "1\n00:00:01,000 --> 00:00:02,000\nA\n\n7\n\n-2\n8\n00:00:03,000 --> "
         "00:00:04,000\n9",
         {{"A", "7", "-2"}, {"9"}}},
        {"a broken timing line is text",
         "1\n00:00:01,000 --> 00:00:02,000\nA\n\n2\n00:00:03,000 -> 00:00:04,000\nB\n",
         {{"A", "2", "00:00:03,000 -> 00:00:04,000", "B"}}},
        {"lenient timing lines and no indexes",
         "\xEF\xBB\xBF"
         "0:0:5,0 --> 0:0:6,0\nA\n\n-00:00:01.5 --> 00:00:02\nB\n",
         {{"A"}, {"B"}}},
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
