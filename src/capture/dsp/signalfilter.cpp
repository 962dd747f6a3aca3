/*
 * Turns filter settings into a line of text and into optional filter sections run over 16-bit
 * samples. The sections settle on the first sample after a reset and then keep their state from
 * block to block, so how a signal is split into blocks does not change the result.
 */
#include "capture/dsp/signalfilter.h"

#include "capture/core/sampleformat.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace capture {

std::string FilterSettings::describe() const
{
    std::string text;
    auto add = [&text](const std::string& part) { text += (text.empty() ? "" : ", ") + part; };
    if (notchHz != 0)
        add("notch " + std::to_string(notchHz) + " Hz");
    if (highPassHz > 0) {
        char hz[32];
        // %g gives "0.5" where std::to_string would give "0.500000".
        std::snprintf(hz, sizeof hz, "%g", highPassHz);
        add(std::string("high-pass ") + hz + " Hz");
    }
    if (invert)
        add("inverted");
    return text;
}

SignalFilter::SignalFilter(const FilterSettings& settings) : invert(settings.invert)
{
    if (settings.notchHz != 0)
        notch = Biquad::notch(settings.notchHz, kNotchQ, kSamplesPerSecond);
    if (settings.highPassHz > 0)
        highPass = Biquad::highPass(settings.highPassHz, kHighPassQ, kSamplesPerSecond);
}

void SignalFilter::process(const std::int16_t* in, std::int16_t* out, std::size_t count) noexcept
{
    if (count == 0)
        return;
    if (fresh) {
        if (notch)
            notch->settle(in[0]);
        // The notch passes a constant unchanged, so the high-pass can settle on the same raw
        // sample.
        if (highPass)
            highPass->settle(in[0]);
        fresh = false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        double v = in[i];
        if (notch)
            v = notch->process(v);
        if (highPass)
            v = highPass->process(v);
        if (invert)
            v = -v;
        // Held to the range before the cast: -32768 inverted is 32768, which becomes 32767.
        out[i] = std::int16_t(std::clamp(std::nearbyint(v), -32768.0, 32767.0));
    }
}

} // namespace capture
