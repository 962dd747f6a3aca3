#pragma once

#include <filesystem>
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

EdfContents readWithEdflib(const std::filesystem::path& path);

struct BiosigContents {
    std::string error;
    double rate = 0;
    std::string unit;
    std::vector<double> samples; // physical, of the first signal
    std::vector<EdfMark> events; // with a description
};

BiosigContents readWithBiosig(const std::filesystem::path& path);
