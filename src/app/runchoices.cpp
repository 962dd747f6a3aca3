#include "app/runchoices.h"

#include "capture/inputs/inputs.h"
#include "capture/recording/recordingfile.h"

choices::Choices runChoices(const Options& options, const choices::Choices& kept,
                            std::vector<QString>& problems)
{
    choices::Choices c = kept;
    const auto& given = options.given;
    if (given.contains("--input")) {
        c.input = options.input;
    } else if (const auto input = capture::parseInputSpec(c.input, options.records); !input) {
        problems.push_back(QString::fromStdString("The input '" + c.input +
                                                  "' chosen last time: " + input.error().reason +
                                                  ". The system's default input is used."));
        c.input = "default";
    } else if (const capture::Status usable = capture::checkInput(*input); !usable) {
        problems.push_back(
            QString::fromStdString(usable.error().reason + " The system's default input is used."));
        c.input = "default";
    }
    if (given.contains("--record")) {
        c.record = options.record;
    } else if (!c.record.empty()) {
        if (const capture::Status usable = capture::checkRecordPath(c.record); !usable) {
            problems.push_back(
                QString::fromStdString(usable.error().reason + " Recording to a file is off."));
            c.record.clear();
        }
    }
    if (given.contains("--notch"))
        c.notchHz = options.filters.notchHz;
    if (given.contains("--highpass"))
        c.highPassHz = options.filters.highPassHz;
    if (given.contains("--invert"))
        c.invert = options.filters.invert;
    if (given.contains("--detector"))
        c.qrsDetector = options.detector == monitor::Detector::Qrs;
    if (given.contains("--mute"))
        c.mute = options.mute;
    if (given.contains("--rhythm"))
        c.rhythm = options.rhythm;
    if (given.contains("--ecg"))
        c.ecg = options.ecg;
    return c;
}

void setStartingValues(monitor::Form1& form, const Options& options)
{
    if (options.given.contains("--graph-time"))
        form.Buffer.setText(QString::fromStdString(options.analysis.graphTime));
    if (options.analysis.triggerLevel) {
        form.AutoTrigger.setValue(0);
        form.AutoTrigger.click();
        form.TriggerLevel.setText(QString::fromStdString(*options.analysis.triggerLevel));
    }
}
