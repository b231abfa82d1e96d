// The baseline: read a file whole into memory and write it whole to
// standard output, as plainly as the converter does its own I/O.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: copy_whole FILE\n");
        return 2;
    }
    const int fd = open(argv[1], O_RDONLY);
    struct stat info {};
    if (fd < 0 || fstat(fd, &info) != 0) return 1;
    std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t filled = 0;
    while (filled < bytes.size()) {
        const ssize_t got = read(fd, bytes.data() + filled, bytes.size() - filled);
        if (got <= 0) return 1;
        filled += static_cast<std::size_t>(got);
    }
    close(fd);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t put = write(1, bytes.data() + written, bytes.size() - written);
        if (put <= 0) return 1;
        written += static_cast<std::size_t>(put);
    }
    return 0;
}
