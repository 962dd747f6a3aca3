// heart-monitor: a heart-beat monitor on the sound card's recording input.

#include "capture/toneplayer.h"
#include "monitor/form1.h"
#include "options.h"
#include "version.h"
#include "window/beep.h"

#include <QApplication>
#include <cstdio>

int main(int argc, char** argv)
{
    const Options options = parseOptions(std::vector<std::string>(argv + 1, argv + argc));
    switch (options.action) {
    case Options::Action::Help:
        std::fputs(usageText().c_str(), stdout);
        return 0;
    case Options::Action::Version:
        std::printf("heart-monitor %s\n", HEART_MONITOR_VERSION);
        return 0;
    case Options::Action::Error:
        std::fprintf(stderr,
                     "heart-monitor: %s\nTry 'heart-monitor --help' for more information.\n",
                     options.error.c_str());
        return 2;
    case Options::Action::Run:
        break;
    }

    // Qt sees no arguments of ours; its own settings come from the environment.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QStringLiteral("heart-monitor"));
    QApplication::setApplicationVersion(QStringLiteral(HEART_MONITOR_VERSION));

    // The X bell is silent on many desktops: beep with a short tone where there is an
    // output device.
    capture::TonePlayer tone;
    window::setBeepHandler([&tone] {
        if (!tone.play())
            QApplication::beep();
    });

    monitor::Form1 form;
    form.show();
    const int status = app.exec();
    window::setBeepHandler({});
    return status;
}
