// Reading a file whole, and replacing it whole with new content: never
// emptied, truncated or half-written, never written when it is no longer the
// file that was read, and keeping everything about it.
#pragma once

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/text/byte_text.h"

namespace bigsub {

// The largest file taken: a byte buffer's length is a 32-bit signed number.
inline constexpr std::size_t kLargestFile = 0x7FFFFFFF;

// What a file was when it was read. Two files are the same file, unchanged,
// when all five agree. The change time is the one that counts: a program can
// put the size and the modification time back after an edit, but nobody can
// set the change time.
struct FileIdentity {
    std::uint64_t device = 0;  // device, or volume serial number
    std::uint64_t index = 0;   // inode, or file index
    std::int64_t size = 0;
    std::int64_t modified = 0;  // last write, in the system's finest unit
    std::int64_t changed = 0;   // last change of content or attributes, likewise
    std::uint32_t mode = 0;     // permission bits, or file attributes
    bool same_file_unchanged(const FileIdentity& other) const noexcept {
        return device == other.device && index == other.index && size == other.size &&
               modified == other.modified && changed == other.changed;
    }
};

// Where a file that was read stands: the folder that was opened to read it
// (held open, so that the replace goes there however the path is changed
// meanwhile), the name inside it, and the identity. Empty when nothing was
// read from a file.
class FileOrigin {
public:
    FileOrigin() = default;
    FileOrigin(int folder, std::string name, const FileIdentity& identity,
               int named_in = -1) noexcept
        : folder_(folder), named_in_(named_in), name_(std::move(name)), identity_(identity) {}
    FileOrigin(FileOrigin&& other) noexcept;
    FileOrigin& operator=(FileOrigin&& other) noexcept;
    FileOrigin(const FileOrigin&) = delete;
    FileOrigin& operator=(const FileOrigin&) = delete;
    ~FileOrigin();

    bool empty() const noexcept { return name_.empty(); }
    // The opened folder (POSIX); -1 on Windows, where `name` is the full path.
    int folder() const noexcept { return folder_; }
    // The folder that the last name of the path that was read stands in,
    // opened then: the file's own folder unless that name was a symbolic
    // link (POSIX); -1 on Windows.
    int named_in() const noexcept { return named_in_ >= 0 ? named_in_ : folder_; }
    // The full path the file was read by, before a link on it was followed
    // (Windows, where `name` is where the link leads); empty elsewhere.
    const std::string& named_path() const noexcept { return named_path_; }
    void set_named_path(std::string path) { named_path_ = std::move(path); }
    const std::string& name() const noexcept { return name_; }
    const FileIdentity& identity() const noexcept { return identity_; }

private:
    int folder_ = -1;
    int named_in_ = -1;  // only when it is not folder_
    std::string name_;
    std::string named_path_;
    FileIdentity identity_;
};

struct ReadResult {
    bool ok = false;
    ByteBuffer bytes;   // the whole file when ok
    std::string error;  // why not, in a few words, when not ok
    FileOrigin origin;  // what the replace needs; empty for a stream
};

struct WriteResult {
    enum class Failure {
        left_unchanged,      // nothing was written
        exists,              // a file of that name is there already: nothing was written
        changed_since_read,  // another program changed the file: nothing was written
        not_synced,          // the file was replaced, but that may not last a crash
    };
    bool ok = false;
    Failure failure = Failure::left_unchanged;  // when not ok
    std::string error;
};

// Reads an existing regular file whole. The path is resolved once, link by
// link; anything but a regular file (a folder, a pipe, a device) is refused
// without waiting on it. An empty file is ok and empty; one larger than
// kLargestFile is refused.
ReadResult read_whole_file(std::string_view path);

// Reads a stream to its end, up to `limit` bytes (more is refused). Stops
// early once a zero byte has arrived: such content is refused anyway.
ReadResult read_stream(std::istream& in, std::size_t limit = kLargestFile);

// Why bytes read from a file cannot be converted and written back, or
// nothing when they can: a zero byte (UTF-16, say) would cut the text there.
std::optional<std::string> why_not_convertible(std::string_view bytes);

// Replaces the file that was read with new content: written to a temporary
// file beside it, given the file's owner, group, permissions and extended
// attributes, flushed to disk, and renamed over it in one step, only if the
// file there is still the one that was read. A read-only file (no write
// permission bit, whoever we are), one we may not write, or one whose owner
// or group we could not keep fails. On failure the file is as it was and no
// temporary file is left behind.
WriteResult replace_file(const FileOrigin& origin, std::string_view bytes);

// The same, for content that is handed over piece by piece: `content` calls
// the sink it is given with each piece in order, and gives false when it
// could not produce all of it; the replace then fails like any other.
using PieceSink = std::function<void(std::string_view)>;
using ContentSource = std::function<bool(const PieceSink&)>;
WriteResult replace_file(const FileOrigin& origin, const ContentSource& content);

// Creates the file at `path`, which must not exist, with the content,
// complete or not at all: written to a temporary file without a name (else
// with a short hidden one) in its folder, flushed, and only then given the
// name, which never replaces what is there or comes meanwhile (failure
// `exists`); the folder is flushed last. On failure nothing is left.
WriteResult create_new_file(std::string_view path, const ContentSource& content);

// The same for a file beside the one that was read: `name` in the folder the
// read's path named it in, as that folder was opened for the read, whatever
// has been renamed since. With `replace`, a regular file there is replaced
// through the safe replace above; a symbolic link, a folder or a special file
// there is refused, with what it is, and so are they without `replace`.
WriteResult write_beside(const FileOrigin& origin, std::string_view name, bool replace,
                         const ContentSource& content);

// Reads `name` beside the file that was read, in the folder write_beside
// writes to, as read_whole_file reads a path.
ReadResult read_beside(const FileOrigin& origin, std::string_view name);

// The program's arguments, without its own name. On Windows they are read
// from the system's UTF-16 command line and given in UTF-8, the encoding of
// every file name the functions here take there, so that the code page never
// turns one name into another (Château into Chateau, soft hyphens into
// "--"); elsewhere they are argv as it came.
std::vector<std::string> program_arguments(int argc, char** argv);

// The full path of a name, as the file calls would see it (Windows); the
// name itself where that is left to the read (POSIX) or cannot be found.
std::string full_path(std::string_view name);

// A file name as it can be shown among the program's other texts: on
// Windows in the ANSI code page, with '?' for what that cannot spell.
std::string name_for_messages(std::string_view name);

// Standard input and output carry bytes unchanged (Windows would otherwise
// turn line ends around).
void use_binary_standard_streams();

}  // namespace bigsub
