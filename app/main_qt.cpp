// The Linux window program: Qt's application object, our Qt backend, and
// the shared start-up and shutdown.

#include <unistd.h>

#include <QApplication>
#include <cerrno>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/application.h"
#include "app/command_line.h"
#include "platform/qt/qt_platform.h"

namespace {

// A relative name made absolute against the folder we were started in, by
// putting that folder in front and nothing else: "link/../x.srt" must mean
// what the kernel makes of it, which depends on where the link points.
std::string absolute(const std::string& file) {
    if (file.starts_with('/')) return file;
    std::string folder(256, '\0');
    while (getcwd(folder.data(), folder.size()) == nullptr) {
        if (errno != ERANGE) return file;
        folder.resize(folder.size() * 2);
    }
    folder.resize(folder.find('\0'));
    return folder + (folder.ends_with('/') ? "" : "/") + file;
}

}  // namespace

int main(int argc, char** argv) {
    // Our own options first, from the bytes the system gave us: a file name
    // need not be UTF-8, and nothing here is Qt's to take.
    const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
    bigsub::CommandLine line = bigsub::parse_command_line(arguments);
    switch (line.action) {
        case bigsub::CommandLine::Action::print_help:
        case bigsub::CommandLine::Action::print_version:
            std::fputs(line.text.c_str(), stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        case bigsub::CommandLine::Action::usage_error:
            std::fputs(line.text.c_str(), stderr);
            return bigsub::kExitUsage;
        case bigsub::CommandLine::Action::run:
            break;
    }
    // Without a display Qt would abort; say what to do instead.
    if (!bigsub::qt::display_available()) {
        std::fputs(
            "bigsub: no display to open the window on. Run it on a desktop, under xvfb-run,\n"
            "or use bigsub-cli, which converts files from a terminal.\n",
            stderr);
        return bigsub::kExitNoWindow;
    }
    // Made absolute before the program moves to its own folder.
    if (!line.options.file.empty()) line.options.file = absolute(line.options.file);
    // Qt sees only the program's name: "-reverse" or "-style=x.srt" on our
    // command line are ours to refuse, not Qt's to take.
    int qt_argc = argc > 0 ? 1 : 0;
    QApplication application(qt_argc, argv);
    bigsub::qt::install_translations();
    bigsub::qt::QtPlatform platform;
    return bigsub::Application(platform).run(bigsub::qt::program_file(), line.options);
}
