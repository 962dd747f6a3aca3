#pragma once

#include <filesystem>
#include <istream>
#include <string>
#include <vector>

// An EDF+ file as the field's two readers see it: EDFlib (EDFbrowser's library, which
// checks the format strictly) and libbiosig. `error` is "" when the file opened.

struct EdfMark {
    double onsetSeconds = 0;
    std::string text;
};

struct EdfContents {
    std::string error;
    int filetype = -1;   // EDFLIB_FILETYPE_EDFPLUS for EDF+
    int signalCount = 0; // annotation signals not counted
    long long records = 0;
    double recordSeconds = 0;
    int samplesPerRecord = 0;
    std::string label, dimension, prefilter, transducer, equipment, recordingAdditional;
    double physicalMin = 0, physicalMax = 0;
    int digitalMin = 0, digitalMax = 0;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    long long subsecond = 0; // 100 ns units
    std::vector<int> digital;
    std::vector<double> physical;
    std::vector<EdfMark> annotations;
};

// The annotation an EDF+ recording of a run must hold for one row of the run's beat log:
// a beat row as "Beat" and its heart_rate to one decimal ("Beat, no rate" where the row
// has none and for a run's first beat, the log's first or the first after a start row), at its
// signal_ms where it has one, else at its time_ms; a no-beat row as "No beat" at its time_ms.
// `atPeak`: the row has a signal_ms, an R peak the detector found.
struct LoggedMark {
    EdfMark mark;
    bool atPeak = false;
};

// Those of a whole beat log (CSV text, header and all), in order of time. The demo's
// comments hold no comma.
std::vector<LoggedMark> marksOfBeatLog(std::istream& log);

// Marks in order of their onsets, marks of one onset as they came.
std::vector<EdfMark> inTimeOrder(std::vector<EdfMark> marks);

EdfContents readWithEdflib(const std::filesystem::path& path);

struct BiosigContents {
    std::string error;
    double rate = 0;
    std::string unit;
    std::vector<double> samples; // physical, of the first signal
    std::vector<EdfMark> events; // with a description
};

BiosigContents readWithBiosig(const std::filesystem::path& path);
