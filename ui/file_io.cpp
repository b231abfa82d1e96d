#include "ui/file_io.h"

namespace bigsub {

// Whole content in hand is one piece of the piecewise replace, so both go
// through the same safe path on every system.
WriteResult write_whole_file(std::string_view path, std::string_view bytes) {
    return write_whole_file(path, [bytes](const PieceSink& put) {
        put(bytes);
        return true;
    });
}

}  // namespace bigsub
