#pragma once

#include "capture/source.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>

namespace capture {

// A capture source for tests: samples are pushed synchronously by the test, on the
// test's thread, straight into the open device. Faults can be injected.
class ScriptedSource : public Source {
public:
    // State shared between the test and the source the service owns.
    struct Script {
        OpenResult openResult; // what the next open returns
        bool startSucceeds = true;
        std::string startError;     // the reason a refused start gives
        std::string fault;          // what fault() says: a stream that failed meanwhile
        SampleSink* sink = nullptr; // set while open
        bool started = false;
        int opens = 0;
        int closes = 0;

        // Delivers the samples as the device would; dropped unless open and started.
        void push(std::span<const std::int16_t> samples);
    };

    explicit ScriptedSource(std::shared_ptr<Script> script);
    OpenResult open(SampleSink& sink) override;
    bool start() override;
    std::string startError() const override;
    std::string fault() override;
    void stop() override;
    void close() override;

    // Installs a factory making sources on this script; returns the script.
    static std::shared_ptr<Script> install();

private:
    std::shared_ptr<Script> script;
};

} // namespace capture
