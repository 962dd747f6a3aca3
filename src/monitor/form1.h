#pragma once

#include "detect/averagedrate.h"
#include "monitor/beatchannel.h"
#include "monitor/bytecounter.h"
#include "monitor/monitorevent.h"
#include "monitor/monitorstate.h"
#include "window/controls.h"
#include "window/form.h"
#include "window/picturebox.h"
#include "window/services.h"
#include "window/timer.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace monitor {

// The monitor's one window: its controls, its state and every handler. Everything runs
// on the window's thread, one event at a time; the capture device writes the sample
// buffer and the header's done/recorded words from its own thread. It records through the
// wave-input service installed where the run starts, and reaches the alert, the message
// box and the clock through `services`, which must outlive it.
class Form1 : public window::Form {
    Q_OBJECT
public:
    // The graph's place in the window, in twips of the inner area: it keeps its left and
    // top, and these margins right of and below it as the window is resized.
    static constexpr double kGraphLeft = 240;
    static constexpr double kGraphTop = 960;
    static constexpr double kGraphRightMargin = 240;
    static constexpr double kGraphBottomMargin = 240;
    // Pixels of the graph's sunken border on each side.
    static constexpr int kGraphBorder = 2;

    explicit Form1(const window::Services& services, QWidget* parent = nullptr);
    ~Form1() override;

    // Resizes the window so that the graph's inner area is width x height pixels, as a
    // user dragging its corner would; 0 keeps that side as it is.
    void setGraphSize(int width, int height);

    // From now on the beats are those of the QRS detector, which runs on the capture
    // thread and leaves them in `beats` (its sources are made by DetectingSource): each
    // refresh shows those that came, with the averaged rate, and marks each on the trace.
    // The trigger level and AutoSet are greyed and no trigger line is drawn. Call before
    // the first Start. nullptr goes back to the classic level trigger (between recordings).
    void useQrsDetector(std::shared_ptr<BeatChannel> beats);

    // Whether a recording runs ("Stop Recording" shows).
    bool recording() const;

    // The colour of the detector's beat marks, a short tick at the top of the graph.
    static constexpr window::Colour kBeatMarkColour = 0x0000FF; // red

    // The graph's value for one column: the mean of its slice of samples, scaled so that
    // full scale spans the graph's height. Raises peakY.
    std::int32_t findY(std::int16_t index);

    // A beat at column `index`: shows the rate from the distance to the last beat with its
    // comment, beeps (but for a rate above 300) and restarts the no-beat watchdog.
    void edge_trigger(std::int16_t index);

    // Sets the trigger level from the peak since the last setting: half the peak becomes
    // the beat threshold (0.5 when the peak is 5 pixels or less). Resets the peak.
    void findTrigger();

    MonitorState state;

    // Told of each start, beat, watchdog event, end of sweep and stop, right after it.
    std::function<void(const MonitorEvent&)> onEvent;

    // Asked at the end of each refresh and after each Stop: a warning about what goes on
    // beside the trace (a recording file that could not be written), each once, or "" when
    // there is none. Shown with an exclamation while the monitoring goes on.
    std::function<QString()> takeWarning;

    // Asked when "Start Recording" is pressed, before the device opens: false leaves the
    // window stopped (whoever said no has told the user why). The choices that wait for
    // the next Start are put in place here.
    std::function<bool()> beforeStart;

    // Told at each of Timer1's ticks, before the refresh: a window beside this one (the
    // ECG view) draws its frame on the same wake rather than on a timer of its own.
    std::function<void()> onFrame;

    window::CommandButton Command1;
    window::Label Label1;
    window::TextBox Buffer;
    window::Label Label2;
    window::TextBox TriggerLevel;
    window::CheckBox AutoTrigger;
    window::Label Label3;
    window::TextBox HeartRate;
    window::TextBox Text1;
    window::TextBox Comment;
    window::PictureBox& Picture1;
    window::Timer Timer1;
    window::Timer RateTimer;

protected:
    void onLoad() override;
    void onResize() override;
    void onUnload() override;

private:
    void command1Click();
    void startRecording();
    void beginAfresh();
    // Empty, or the message for the user when the device did not stop in time (it does not
    // respond); it is closed either way.
    QString stopRecording();
    // The input (a replayed file) has ended: stops as the button would and says so.
    void stopAtEndOfInput(const QString& text);
    void updateGraph();
    void triggerTest(std::int16_t index, std::int32_t y);
    void endOfSweep();
    void noBeat();
    void showWarning();
    void checkGraphTime();
    void autoTriggerClick();
    void report(MonitorEvent::Kind kind, std::int16_t column = 0,
                std::optional<double> signalMs = std::nullopt, bool rateMeasured = false,
                char beatClass = 0, float pWave = std::numeric_limits<float>::quiet_NaN(),
                float organisation = std::numeric_limits<float>::quiet_NaN());
    void showBeat(std::int16_t column, std::optional<double> signalMs, bool rateMeasured,
                  char beatClass = 0, float pWave = std::numeric_limits<float>::quiet_NaN(),
                  float organisation = std::numeric_limits<float>::quiet_NaN());
    void takeDetectedBeats(std::uint64_t bytes);
    void computeColumn(std::int32_t column, std::vector<std::int32_t>& values);
    void drawSegments(std::int32_t from, std::int32_t to, const std::vector<std::int32_t>& values);

    const window::Services& services;
    // With the QRS detector: its beats, and the rate averaged over them. Window thread.
    std::shared_ptr<BeatChannel> detectedBeats;
    detect::AveragedRate averagedRate;
    // Extends the device's 32-bit byte count across its wrap; reset at each start.
    ByteCounter recorded;
    bool checkingGraphTime = false;
};

} // namespace monitor
