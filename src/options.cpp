#include "options.h"

Options parseOptions(const std::vector<std::string>& args)
{
    Options options;
    for (const std::string& arg : args) {
        if (arg == "-h" || arg == "--help") {
            options.action = Options::Action::Help;
        } else if (arg == "--version") {
            if (options.action != Options::Action::Help)
                options.action = Options::Action::Version;
        } else {
            options.action = Options::Action::Error;
            options.error = arg.starts_with('-') ? "unknown option '" + arg + "'"
                                                 : "unexpected argument '" + arg + "'";
            return options;
        }
    }
    return options;
}

std::string usageText()
{
    return "Usage: heart-monitor [OPTION]...\n"
           "Shows the heart beat recorded from electrodes wired to the sound card's\n"
           "recording input: a sweeping trace, the heart rate with a comment, a beep on\n"
           "each beat and a warning when no beat comes for 3 seconds.\n"
           "\n"
           "Press \"Start Recording\" to record 44,100 Hz 16-bit mono from the system's\n"
           "default recording device.\n"
           "\n"
           "Options:\n"
           "  -h, --help     show this help and exit\n"
           "      --version  show the version and exit\n";
}
