// Reading a file whole, and replacing a file whole without ever leaving it
// emptied, truncated or half-written.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/byte_text.h"

namespace bigsub {

struct ReadResult {
    bool ok = false;
    ByteBuffer bytes;   // the whole file when ok
    std::string error;  // why not, in a few words, when not ok
};

struct WriteResult {
    bool ok = false;
    std::string error;
};

// Reads an existing regular file whole. A file that cannot be opened or read
// fails; an empty file is ok and empty. Larger than a byte buffer's 32-bit
// length fails too.
ReadResult read_whole_file(std::string_view path);

// Replaces the file at `path` (or, through a symbolic link, the file it
// points to) with `bytes`: written to a temporary file beside it, flushed to
// disk, then renamed over it in one step, keeping its permissions. A target
// that is read-only (no write permission bit, whoever we are), that we may
// not write, or that is not a regular file fails. On failure the original is
// as it was and no temporary file is left behind.
WriteResult write_whole_file(std::string_view path, std::string_view bytes);

// The same, for content that is handed over piece by piece: `content` calls
// the sink it is given with each piece in order, and gives false when it
// could not produce all of it; the write then fails like any other.
using PieceSink = std::function<void(std::string_view)>;
using ContentSource = std::function<bool(const PieceSink&)>;
WriteResult write_whole_file(std::string_view path, const ContentSource& content);

}  // namespace bigsub
