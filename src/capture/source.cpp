/*
 * Makes each source from the installed factory, or from PortAudio while that is empty.
 */
#include "capture/source.h"

#include "capture/portaudiosource.h"

namespace capture {

namespace {

SourceFactory& installedFactory()
{
    // Constructed on the first call, so even another file's static initializer can set it.
    static SourceFactory factory;
    return factory;
}

} // namespace

void setSourceFactory(SourceFactory factory)
{
    installedFactory() = std::move(factory);
}

std::unique_ptr<Source> makeSource()
{
    const SourceFactory& factory = installedFactory();
    return factory ? factory() : makePortAudioSource();
}

} // namespace capture
