// The Linux window program: Qt's application object, our Qt backend, and
// the shared start-up and shutdown.

#include <QApplication>
#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/application.h"
#include "platform/qt/qt_platform.h"

int main(int argc, char** argv) {
    // Without a display Qt would abort; say what to do instead.
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr &&
        std::getenv("QT_QPA_PLATFORM") == nullptr) {
        std::fputs(
            "bigsub: no display to open the window on. Run it on a desktop, under xvfb-run,\n"
            "or use bigsub-cli, which converts files from a terminal.\n",
            stderr);
        return bigsub::kExitNoWindow;
    }
    QApplication application(argc, argv);
    bigsub::qt::QtPlatform platform;
    const QByteArray program = QFile::encodeName(QCoreApplication::applicationFilePath());
    return bigsub::Application(platform).run(std::filesystem::path(program.toStdString()));
}
