// The Linux window program: Qt's application object, our Qt backend, and
// the shared start-up and shutdown.

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstdio>
#include <string>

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
    // A file to open ("Open with", the desktop entry's %f), made absolute
    // before the program moves to its own folder.
    std::string file;
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() > 1) {
        file = QFile::encodeName(QFileInfo(arguments.at(1)).absoluteFilePath()).toStdString();
    }
    return bigsub::Application(platform).run(bigsub::qt::program_file(), file);
}
