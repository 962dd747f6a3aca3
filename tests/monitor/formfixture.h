#pragma once

#include "monitor/form1.h"
#include "testwavein.h"
#include "window/colours.h"
#include "window/messagebox.h"
#include "window/numbertext.h"
#include "window/services.h"

#include <QCoreApplication>
#include <QImage>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <vector>

// A shown Form1 recording from a scripted source; message boxes are answered at once and
// remembered, beeps counted.
class FormFixture : public ::testing::Test {
protected:
    struct Message {
        QString text;
        int flags;
    };

    void SetUp() override
    {
        services.messageBox = [this](const QString& text, int flags) {
            messages.push_back({text, flags});
        };
        services.beep = [this] { ++beeps; };
        form = std::make_unique<monitor::Form1>(services);
        form->show();
        QCoreApplication::processEvents();
    }

    void TearDown() override { form.reset(); }

    // From here on, every open of the device succeeds without a handle: a driver's fault.
    void withholdHandles()
    {
        waveIn.reset();
        waveIn.emplace(capture::ScriptedWaveIn::Handles::Withheld);
        script = waveIn->script;
    }

    // From here on, the device records from the sources of `factory` instead.
    void recordFrom(capture::SourceFactory factory)
    {
        waveIn.reset();
        otherSources.emplace(std::move(factory));
    }

    // Sizes the graph's inner area in pixels through the window, as a user would.
    void useGraph(int width, int height)
    {
        form->setGraphSize(width, height);
        ASSERT_EQ(form->Picture1.scaleWidth(), width);
        ASSERT_EQ(form->Picture1.scaleHeight(), height);
    }
    // 525 x 261 pixels, the size the worked examples use.
    void useGraph525() { useGraph(525, 261); }

    void press() { form->Command1.click(); }
    void tick() { form->Timer1.onTimer(); }
    void pushSamples(std::size_t count, std::int16_t value = 0)
    {
        const std::vector<std::int16_t> block(count, value);
        script->push(block);
    }

    // Pulses of 30 ms at 20000 every 0.8 s (75 per minute), going on from where the last
    // call left them: for each of `refreshes`, 50 ms of them pushed, then `refresh` (a
    // tick unless given), which may end the recording early by returning false.
    void recordPulses(int refreshes, const std::function<bool()>& refresh = {})
    {
        std::vector<std::int16_t> block(2205);
        for (int r = 0; r < refreshes; ++r) {
            for (std::int16_t& s : block)
                s = pulseSample++ % 35280 < 1323 ? 20000 : 0;
            script->push(block);
            if (!refresh)
                tick();
            else if (!refresh())
                return;
        }
    }

    QRgb pixel(int x, int y) const { return form->Picture1.image().pixel(x, y); }
    QRgb colour(window::Colour c) const
    {
        return window::toQColor(c, form->Picture1.palette()).rgb();
    }
    QRgb traceColour() const { return colour(window::kWindowText); }
    QRgb backColour() const { return colour(window::kActiveBorder); }
    QRgb faceColour() const { return colour(window::kButtonFace); }

    // Paints the whole graph in a colour that no refresh draws, to see what it touches.
    void markGraph(window::Colour mark = 0x000000FF)
    {
        auto& pic = form->Picture1;
        const window::Colour fill = pic.fillColor();
        pic.setFillColor(mark);
        pic.line(window::kLineFilledBox, 0, pic.scaleTop(), pic.scaleWidth(),
                 pic.scaleTop() + pic.scaleHeight(), mark);
        pic.setFillColor(fill);
    }

    std::optional<capture::ScriptedWaveIn> waveIn{std::in_place};
    std::shared_ptr<capture::ScriptedSource::Script> script = waveIn->script;
    std::optional<capture::TestWaveIn> otherSources;
    window::Services services;
    std::unique_ptr<monitor::Form1> form;
    std::size_t pulseSample = 0;
    std::vector<Message> messages;
    int beeps = 0;
};
