// Writes a large, realistic subtitle file: GBK text, CR LF line ends,
// numbered cues with timing lines, one or two caption lines of mixed Chinese
// and ASCII. Deterministic, so every run measures the same bytes.
//
//   make_srt OUTPUT [CUES]    (default 600000 cues, about 48 MB)

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <string>

namespace {

void append_time(std::string& out, std::int64_t ms) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d:%02d:%02d,%03d",
                  static_cast<int>(ms / 3600000 % 100), static_cast<int>(ms / 60000 % 60),
                  static_cast<int>(ms / 1000 % 60), static_cast<int>(ms % 1000));
    out += buffer;
}

// A caption line: GB2312 characters (lead 0xB0-0xD7, trail 0xA1-0xFE), with
// now and then an ASCII word, a full-width comma or a tag.
void append_caption(std::string& out, std::mt19937& random) {
    const int characters = 6 + static_cast<int>(random() % 14);
    for (int i = 0; i < characters; ++i) {
        const unsigned roll = random() % 20;
        if (roll == 0) {
            out += " OK ";
        } else if (roll == 1) {
            out += "\xA3\xAC";  // ，
        } else {
            out.push_back(static_cast<char>(0xB0 + random() % 0x28));
            out.push_back(static_cast<char>(0xA1 + random() % 0x5E));
        }
    }
    if (random() % 50 == 0) out = "<i>" + out + "</i>";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::cerr << "usage: make_srt OUTPUT [CUES]\n";
        return 2;
    }
    const long cues = argc == 3 ? std::strtol(argv[2], nullptr, 10) : 600000;
    std::ofstream file(argv[1], std::ios::binary);
    std::mt19937 random(20261211);
    std::string cue;
    std::int64_t clock = 1000;
    for (long n = 1; n <= cues; ++n) {
        cue.clear();
        cue += std::to_string(n) + "\r\n";
        // A new film every 1500 cues or so, as in a batch of episodes: the
        // clock starts again and stays within a few hours.
        if (n % 1500 == 1) clock = 1000;
        const std::int64_t start = clock + random() % 900;
        const std::int64_t end = start + 800 + random() % 4000;
        clock = end;
        append_time(cue, start);
        cue += " --> ";
        append_time(cue, end);
        cue += "\r\n";
        std::string line;
        append_caption(line, random);
        cue += line + "\r\n";
        if (random() % 3 == 0) {
            line.clear();
            append_caption(line, random);
            cue += line + "\r\n";
        }
        cue += "\r\n";
        file.write(cue.data(), static_cast<std::streamsize>(cue.size()));
    }
    return file ? 0 : 1;
}
