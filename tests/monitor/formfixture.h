#pragma once

#include "capture/scriptedsource.h"
#include "monitor/form1.h"
#include "window/beep.h"
#include "window/colours.h"
#include "window/messagebox.h"
#include "window/numbertext.h"

#include <QCoreApplication>
#include <QImage>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

// A shown Form1 recording from a scripted source; message boxes are answered at once and
// remembered.
class FormFixture : public ::testing::Test {
protected:
    struct Message {
        QString text;
        int flags;
    };

    void SetUp() override
    {
        script = capture::ScriptedSource::install();
        window::setMessageBoxHandler([this](const QString& text, int flags) {
            messages.push_back({text, flags});
        });
        window::setBeepHandler([this] { ++beeps; });
        form = std::make_unique<monitor::Form1>();
        form->show();
        QCoreApplication::processEvents();
    }

    void TearDown() override
    {
        form.reset();
        window::setMessageBoxHandler({});
        window::setBeepHandler({});
        capture::setSourceFactory({});
    }

    // Sizes the graph's inner area in pixels through the window, as a user would (the
    // graph keeps 2 pixels of border on each side and 480 x 1200 twips of margins).
    void useGraph(int width, int height)
    {
        const double tpp = form->twipsPerPixel();
        form->setInnerSize((width + 4) * tpp + 480, (height + 4) * tpp + 1200);
        QCoreApplication::processEvents();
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

    std::shared_ptr<capture::ScriptedSource::Script> script;
    std::unique_ptr<monitor::Form1> form;
    std::vector<Message> messages;
    int beeps = 0;
};
