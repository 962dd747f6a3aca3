/*
 * Plays a capture device from a shared Script: calls on the source set its sink and started flag,
 * and push() delivers on the caller's thread only while both are set.
 */
#include "capture/scriptedsource.h"

namespace capture {

void ScriptedSource::Script::push(std::span<const std::int16_t> samples)
{
    if (sink && started)
        sink->deliver(samples.data(), samples.size());
}

ScriptedSource::ScriptedSource(std::shared_ptr<Script> script) : script(std::move(script)) {}

OpenResult ScriptedSource::open(SampleSink& sink)
{
    ++script->opens;
    OpenResult result = script->openResult;
    // A nonzero code leaves the sink untouched, so on a fresh script push() still drops
    // everything.
    if (result.code == 0)
        script->sink = &sink;
    return result;
}

bool ScriptedSource::start()
{
    if (!script->startSucceeds)
        return false;
    script->started = true;
    return true;
}

std::string ScriptedSource::startError() const
{
    return script->startError;
}

std::string ScriptedSource::fault()
{
    return script->fault;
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

std::shared_ptr<ScriptedSource::Script> ScriptedSource::install()
{
    auto script = std::make_shared<Script>();
    // The factory keeps its own reference to the script, so opens and closes add up across
    // successive sources.
    setSourceFactory([script] { return std::make_unique<ScriptedSource>(script); });
    return script;
}

} // namespace capture
