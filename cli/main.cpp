#include <csignal>
#include <iostream>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "files/file_io.h"

int main(int argc, char** argv) {
    bigsub::use_binary_standard_streams();
    std::ios::sync_with_stdio(false);
    // The converted file goes out in many small pieces: gather them.
    static char output_buffer[256 * 1024];
    std::cout.rdbuf()->pubsetbuf(output_buffer, sizeof output_buffer);
#ifdef SIGXFSZ
    // Past the file size limit a write should fail and be cleaned up, not
    // kill the process half way.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
    const std::vector<std::string> args(argv + 1, argv + argc);
    return bigsub::run_cli(args, std::cin, std::cout, std::cerr);
}
