// The Linux window program: Qt's application object, our Qt backend, and
// the shared start-up and shutdown.

#include <QApplication>
#include <cstdio>

#include "app/application.h"
#include "platform/qt/qt_platform.h"

int main(int argc, char** argv) {
    // Without a display Qt would abort; say what to do instead.
    if (!bigsub::qt::display_available()) {
        std::fputs(
            "bigsub: no display to open the window on. Run it on a desktop, under xvfb-run,\n"
            "or use bigsub-cli, which converts files from a terminal.\n",
            stderr);
        return bigsub::kExitNoWindow;
    }
    QApplication application(argc, argv);
    bigsub::qt::QtPlatform platform;
    return bigsub::Application(platform).run(bigsub::qt::program_file());
}
