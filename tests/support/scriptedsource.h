#pragma once

#include "capture/core/source.h"

#include <cstdint>
#include <memory>
#include <span>

namespace capture {

// A capture source for tests: samples are pushed synchronously by the test, on the
// test's thread, straight into the open device. Faults can be injected.
class ScriptedSource : public Source {
public:
    // State shared between the test and the source the service owns.
    struct Script {
        Status openResult;          // what the next open returns
        Status startResult;         // what the next start returns
        Status health;              // what health() says: a stream that failed meanwhile
        Status stopResult;          // what stopResult() says: a device that did not stop
        SampleSink* sink = nullptr; // set while open
        bool started = false;
        int opens = 0;
        int closes = 0;

        // Delivers the samples as the device would; dropped unless open and started.
        void push(std::span<const std::int16_t> samples);
    };

    explicit ScriptedSource(std::shared_ptr<Script> script);
    Status open(SampleSink& sink) override;
    Status start() override;
    Status health() override;
    Status stopResult() override { return script->stopResult; }
    void stop() override;
    void close() override;

    // A factory whose sources play `script`.
    static SourceFactory factory(std::shared_ptr<Script> script);

private:
    std::shared_ptr<Script> script;
};

} // namespace capture
