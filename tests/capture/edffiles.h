#pragma once

#include <filesystem>
#include <string>
#include <vector>

// EDF+ and BDF+ files made with libedf's writer, for the record readers' tests.
struct EdfSignal {
    std::string label;
    std::string unit = "mV";
    int rate = 250;                     // samples a second (one data record a second)
    double physMin = -10, physMax = 10; // in `unit`
    std::vector<double> values;         // physical; whole seconds of them
};

struct EdfAnnotation {
    double onset = 0; // seconds
    std::string text;
};

// bdf: 24-bit BDF+ instead of 16-bit EDF+. False, with a gtest failure, when it cannot.
bool writeEdf(const std::filesystem::path& path, const std::vector<EdfSignal>& channels,
              const std::vector<EdfAnnotation>& annotations = {}, bool bdf = false);
