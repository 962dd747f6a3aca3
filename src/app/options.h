#pragma once

#include "analysis/analysis.h"
#include "capture/dsp/signalfilter.h"
#include "capture/records/recordoptions.h"
#include "monitor/detector.h"

#include <set>
#include <string>
#include <vector>

// The largest graph an analysis draws, in pixels: an 8K screen.
inline constexpr int kMaxGraphWidth = 7680;
inline constexpr int kMaxGraphHeight = 4320;

// The command line of heart-monitor.
struct Options {
    enum class Action { Run, Help, Version, ListInputs, ListChannels, Analyze, Convert, Error };
    Action action = Action::Run;
    std::string error; // for Action::Error: what was wrong, in one line
    // The options given, by their long names ("--input"): these win over the kept choices
    // for the run, and are not kept.
    std::set<std::string> given;

    std::string input = "default";  // what the recording device is
    std::string channel;            // a record's channel for --input or --analyze; "" default
    std::string listChannels;       // --list-channels: the record whose channels to list
    capture::RecordOptions records; // how records are read: --annotator, the child reader
    // --convert INPUT OUTPUT: the input written as OUTPUT (.csv, .wav, .flac or .edf).
    std::string convertInput;
    std::string convertOutput;
    std::string beats;   // beat log: a path, "-" for standard output, "" for none
    std::string record;  // sound file for each recording, "" for none
    bool mute = false;   // no beep on a beat
    bool rhythm = false; // the Rhythm window beside the monitor's
    bool ecg = false;    // the ECG window beside the monitor's

    // Filters before the sample buffer, and the beat detector, for a live run and an
    // analysis alike.
    capture::FilterSettings filters;
    monitor::Detector detector = monitor::Detector::Classic;

    // Analysis of a recording on a simulated clock: --analyze names its file. Its filters
    // and detector are those above. Its graph time and trigger level are also the live
    // window's starting values.
    analysis::Settings analysis;

    // --analyze of many files at once: every path given to --analyze (the first is also
    // analysis.file), each a file or a folder of recordings.
    std::vector<std::string> analyzePaths;
    int jobs = 0;         // --jobs: analyses at a time; 0 for one per core
    std::string out;      // --out: the folder of each input's beat log and report
    bool summary = false; // --summary: the file's summary row on standard output
};

Options parseOptions(const std::vector<std::string>& args); // args without the program name

// Whether the option (a long name, "--beats") takes a value.
bool optionTakesValue(const std::string& name);

std::string usageText();
