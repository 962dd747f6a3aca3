#include "scriptedsource.h"

namespace capture {

void ScriptedSource::Script::push(std::span<const std::int16_t> samples)
{
    if (sink && started)
        sink->deliver(samples.data(), samples.size());
}

ScriptedSource::ScriptedSource(std::shared_ptr<Script> script) : script(std::move(script)) {}

Status ScriptedSource::open(SampleSink& sink)
{
    ++script->opens;
    Status result = script->openResult;
    if (result)
        script->sink = &sink;
    return result;
}

Status ScriptedSource::start()
{
    Status result = script->startResult;
    if (result)
        script->started = true;
    return result;
}

Status ScriptedSource::health()
{
    return script->health;
}

void ScriptedSource::stop()
{
    script->started = false;
}

void ScriptedSource::close()
{
    ++script->closes;
    script->started = false;
    script->sink = nullptr;
}

SourceFactory ScriptedSource::factory(std::shared_ptr<Script> script)
{
    return [script = std::move(script)] { return std::make_unique<ScriptedSource>(script); };
}

} // namespace capture
