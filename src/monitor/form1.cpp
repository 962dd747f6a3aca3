#include "monitor/form1.h"

#include "capture/wavein/captureformat.h"
#include "capture/wavein/wavein.h"
#include "monitor/graphtime.h"
#include "monitor/heartrate.h"
#include "monitor/sweep.h"
#include "window/messagebox.h"
#include "window/numbertext.h"

#include <QCoreApplication>
#include <QWidget>
#include <algorithm>
#include <atomic>

namespace monitor {
namespace {

const QString kStart = QStringLiteral("Start Recording");
const QString kStop = QStringLiteral("Stop Recording");

// Form1's controls: (left, top, width, height) in twips inside the window's inner area.
constexpr window::TwipsRect kCommand1{240, 240, 1575, 375};
constexpr window::TwipsRect kLabel1{2040, 120, 1215, 255};
constexpr window::TwipsRect kBuffer{2040, 360, 855, 285};
constexpr window::TwipsRect kLabel2{3360, 120, 975, 255};
constexpr window::TwipsRect kTriggerLevel{3360, 360, 975, 285};
constexpr window::TwipsRect kAutoTrigger{3360, 600, 975, 315};
constexpr window::TwipsRect kLabel3{4800, 120, 975, 255};
constexpr window::TwipsRect kHeartRate{4800, 360, 975, 285};
constexpr window::TwipsRect kText1{4800, 600, 975, 285};
constexpr window::TwipsRect kComment{6000, 360, 2175, 525};
constexpr window::TwipsRect kPicture1{Form1::kGraphLeft, Form1::kGraphTop, 7935, 3975};

constexpr double kInnerWidth = 8520;  // twips
constexpr double kInnerHeight = 5175; // twips

} // namespace

Form1::Form1(const window::Services& services, QWidget* parent)
    : window::Form(parent), Command1(this, kCommand1, kStart),
      Label1(this, kLabel1, QStringLiteral("Graph time (sec)")),
      Buffer(this, kBuffer, kGraphTimeDefault),
      Label2(this, kLabel2, QStringLiteral("Trigger Level")),
      TriggerLevel(this, kTriggerLevel, QStringLiteral(".5")),
      AutoTrigger(this, kAutoTrigger, QStringLiteral("AutoSet"), 1),
      Label3(this, kLabel3, QStringLiteral("Heart Rate")),
      HeartRate(this, kHeartRate, QStringLiteral("Text3")),
      Text1(this, kText1, QStringLiteral("Text1")),
      Comment(this, kComment, QStringLiteral("Text4"), true),
      Picture1(*new window::PictureBox(this, kPicture1)),
      Timer1(this, services.clock, services.tickObserver),
      RateTimer(this, services.clock, services.tickObserver), services(services)
{
    setWindowTitle(QStringLiteral("Form1"));
    setInnerSize(kInnerWidth, kInnerHeight);
    TriggerLevel.setEnabled(false);
    Comment.fitTexts(everyComment());
    Picture1.setBackColor(window::kActiveBorder);
    Picture1.setForeColor(window::kWindowText);

    // Tab order; the first control has the focus when the window opens.
    QWidget* order[] = {
        Command1.widget(),     Buffer.widget(),    Text1.widget(),       &Picture1,
        TriggerLevel.widget(), HeartRate.widget(), AutoTrigger.widget(), Comment.widget()};
    for (std::size_t i = 1; i < std::size(order); ++i)
        QWidget::setTabOrder(order[i - 1], order[i]);
    Command1.widget()->setFocus();

    Command1.click = [this] { command1Click(); };
    Timer1.onTimer = [this] {
        if (onFrame)
            onFrame();
        updateGraph();
    };
    RateTimer.onTimer = [this] { noBeat(); };
    Buffer.lostFocus = [this] { checkGraphTime(); };
    AutoTrigger.click = [this] { autoTriggerClick(); };
}

// Never leave the device writing into a discarded buffer, even when the window goes
// without being closed.
Form1::~Form1()
{
    waveInReset(state.hWaveIn);
    waveInClose(state.hWaveIn);
}

void Form1::useQrsDetector(std::shared_ptr<BeatChannel> beats)
{
    detectedBeats = std::move(beats);
    TriggerLevel.setEnabled(!detectedBeats && AutoTrigger.value() != 1);
    AutoTrigger.widget()->setEnabled(!detectedBeats);
}

bool Form1::recording() const
{
    return Command1.caption() == kStop;
}

void Form1::onLoad()
{
    // The erase boxes of the sweep are filled with the window's own back colour.
    Picture1.setFillColor(backColor());
    Picture1.setFillStyle(0);
}

void Form1::onResize()
{
    // Keep a 240-twip margin right of and below the graph; the graph's left and top stay.
    // A window too small for more than 10 twips of graph leaves the graph as it was.
    const float innerWidth = float(scaleWidth());
    if (innerWidth > kGraphLeft + kGraphRightMargin + 10)
        Picture1.setWidthTwips(innerWidth - float(kGraphLeft + kGraphRightMargin));
    const float innerHeight = float(scaleHeight());
    if (innerHeight > kGraphTop + kGraphBottomMargin + 10)
        Picture1.setHeightTwips(innerHeight - float(kGraphTop) - float(kGraphBottomMargin));
    Picture1.setScaleTop(-(Picture1.scaleHeight() / 2));
}

void Form1::setGraphSize(int width, int height)
{
    const double tpp = twipsPerPixel();
    const double innerWidth =
        width > 0 ? (width + 2 * kGraphBorder) * tpp + kGraphLeft + kGraphRightMargin
                  : scaleWidth();
    const double innerHeight =
        height > 0 ? (height + 2 * kGraphBorder) * tpp + kGraphTop + kGraphBottomMargin
                   : scaleHeight();
    setInnerSize(innerWidth, innerHeight);
    QCoreApplication::processEvents();
}

void Form1::onUnload()
{
    waveInReset(state.hWaveIn);
    waveInClose(state.hWaveIn);
}

std::int32_t Form1::findY(std::int16_t index)
{
    const double width = Picture1.scaleWidth();
    if (!(width > 0))
        return 0; // no columns to divide the capture into
    const Slice slice = sliceOf(index, width, state.waveHdr.dwBufferLength);
    const std::int32_t mean = sliceMean(state.samples, slice);
    const std::int32_t y = meanToPixels(mean, Picture1.scaleHeight());
    triggerTest(index, y);
    if (state.peakY < y)
        state.peakY = y;
    return y;
}

// Start/stop toggle: the button's caption is the one mark that a capture runs.
void Form1::command1Click()
{
    if (Command1.caption() == kStart) {
        if (beforeStart && !beforeStart())
            return;
        startRecording();
        Buffer.setEnabled(false);
    } else {
        Command1.setCaption(kStart);
        const QString fault = stopRecording();
        Buffer.setEnabled(true);
        if (!fault.isEmpty())
            services.message(fault, window::kMsgExclamation, this);
        showWarning(); // a file that failed as it was finished
    }
}

// Last in a refresh: the box's own event loop may run further refreshes, which find the
// warning taken.
void Form1::showWarning()
{
    if (!takeWarning)
        return;
    if (const QString warning = takeWarning(); !warning.isEmpty())
        services.message(warning, window::kMsgExclamation, this);
}

void Form1::startRecording()
{
    char errorText[255] = {};
    const WAVEFORMATEX format = capture::captureFormat();
    char* data = reinterpret_cast<char*>(state.samples.data());

    const MMRESULT rc = waveInOpen(&state.hWaveIn, WAVE_MAPPER, &format, 0, 0, CALLBACK_NULL);
    if (rc != MMSYSERR_NOERROR) {
        waveInGetErrorTextA(rc, errorText, sizeof errorText);
        services.message(QString::fromUtf8(errorText), window::kMsgNoIcon, this);
        return;
    }
    if (state.hWaveIn == 0) {
        services.message(QStringLiteral("Couldn't start capturing audio!"), window::kMsgExclamation,
                         this);
        return;
    }

    // Only a graph time from 1 to 20 s may size the capture: a longer one would let the
    // device write past the sample buffer. The box gets "6" as when it is left, since the
    // start greys it: otherwise it would keep a text that no later Start accepts.
    const auto seconds = graphTime(Buffer.text());
    const auto length = seconds ? captureLengthBytes(*seconds) : std::nullopt;
    if (!length) {
        waveInClose(state.hWaveIn);
        services.message(graphTimeMessage(), window::kMsgExclamation, this);
        Buffer.setText(kGraphTimeDefault);
        return;
    }

    beginAfresh();

    WAVEHDR& hdr = state.waveHdr;
    hdr.lpData = data;
    hdr.dwBufferLength = *length;
    // The device thread stored these words last (at the previous reset); it is stopped now.
    std::atomic_ref<std::uint32_t>(hdr.dwBytesRecorded).store(0, std::memory_order_relaxed);
    std::atomic_ref<std::uint32_t>(hdr.dwFlags).store(0, std::memory_order_relaxed);
    hdr.dwUser = 0;
    hdr.dwLoops = 0;
    waveInPrepareHeader(state.hWaveIn, &hdr, 32);
    waveInAddBuffer(state.hWaveIn, &hdr, 32);
    waveInStart(state.hWaveIn);
    recorded.reset();
    averagedRate.reset();

    Timer1.setInterval(50);
    RateTimer.setInterval(3000);
    Command1.setCaption(kStop);
    report(MonitorEvent::Kind::Started);
}

// Each Start begins as the first one did: no column, beat or peak of an earlier run's
// samples may show in this one. The device is closed, so nothing writes the buffer; it is
// cleared through atomic_ref all the same, as the device thread writes it.
void Form1::beginAfresh()
{
    for (std::int16_t& sample : state.samples)
        std::atomic_ref<std::int16_t>(sample).store(0, std::memory_order_relaxed);
    state.peakY = 0;
    state.armed = false;
    state.lastBeatColumn = 0;
    state.beatSeen = false;
    state.sweepFrom = 0;
    state.sweepTo = 0;
}

QString Form1::stopRecording()
{
    // The reset returns within a few seconds, also from a frozen audio server; the fault
    // is asked for before the close, which forgets the device.
    char fault[255] = {};
    if (waveInReset(state.hWaveIn) == MMSYSERR_ERROR)
        waveInCheckDevice(state.hWaveIn, fault, sizeof fault);
    waveInClose(state.hWaveIn);
    Timer1.setInterval(0);
    // Nothing is recorded, so no beat can be missing: the last rate and comment stay.
    RateTimer.setInterval(0);
    report(MonitorEvent::Kind::Stopped);
    return QString::fromUtf8(fault);
}

void Form1::computeColumn(std::int32_t column, std::vector<std::int32_t>& values)
{
    values[std::size_t(column)] = findY(std::int16_t(column));
}

// Segments for columns from..to: each joins column j - 1 to column j. A value v is drawn
// at -v, so positive values lie above the centre line.
void Form1::drawSegments(std::int32_t from, std::int32_t to,
                         const std::vector<std::int32_t>& values)
{
    to = std::min(to, std::int32_t(values.size()) - 1);
    for (std::int32_t j = from; j <= to; ++j)
        Picture1.line(window::kLineSegment, float(j - 1), float(-values[std::size_t(j - 1)]),
                      float(j), float(-values[std::size_t(j)]), 0);
}

// One refresh of the sweep, every 50 ms while recording. It draws the columns between the
// two previous measurements of the capture position, so the trace trails the capture by
// one to two periods, and wipes the previous sweep just ahead of the new trace.
void Form1::updateGraph()
{
    // A device that stopped recording (its start failed, the audio server went away, the
    // stream broke off) ends the capture here, as the button would, and says why, rather
    // than sweeping on as if it recorded.
    char fault[255] = {};
    const MMRESULT health = waveInCheckDevice(state.hWaveIn, fault, sizeof fault);
    if (health == MMSYSERR_ERROR) {
        Command1.setCaption(kStart);
        // A device that no longer records may no longer answer either (a frozen audio
        // server): that is the fault to tell.
        const QString unanswered = stopRecording();
        Buffer.setEnabled(true);
        services.message(unanswered.isEmpty() ? QString::fromUtf8(fault) : unanswered,
                         window::kMsgExclamation, this);
        showWarning();
        return;
    }

    const std::int32_t a = state.sweepFrom;
    const std::int32_t b = state.sweepTo;
    const std::int32_t wholeWidth = lastColumn(Picture1.scaleWidth());
    std::vector<std::int32_t> values(std::size_t(std::max({a, b, wholeWidth, 0}) + 1), 0);

    // Position: bytes recorded since the open, as an offset within the capture buffer.
    MMTIME time{};
    time.wType = TIME_BYTES;
    const MMRESULT rc = waveInGetPosition(state.hWaveIn, &time, 18);
    const auto length = std::int32_t(state.waveHdr.dwBufferLength);
    // A failed query reads as 0 and must not be taken for a wrap of the count.
    const std::uint64_t bytes = rc == MMSYSERR_NOERROR ? recorded.extend(time.u.cb) : 0;
    Text1.setText(QString::number(captureOffset(bytes, length)));

    const double width = Picture1.scaleWidth();
    const double offset = window::textToNumber(Text1.text()).value_or(0);
    const std::int16_t column = sweepColumn(offset, length, width);

    if (a <= b) {
        for (std::int32_t j = a; j <= b; ++j)
            computeColumn(j, values);
    } else {
        for (std::int32_t j = a; j <= wholeWidth; ++j)
            computeColumn(j, values);
        for (std::int32_t j = 0; j <= b; ++j)
            computeColumn(j, values);
    }

    const window::Colour back = Picture1.backColor();
    if (a <= b) {
        Picture1.line(window::kLineFilledBox, float(a + 1), -Picture1.scaleTop(), float(b),
                      Picture1.scaleTop(), back);
        drawSegments(a + 1, b, values);
    } else {
        Picture1.line(window::kLineFilledBox, 0, -Picture1.scaleTop(), float(b),
                      Picture1.scaleTop(), back);
        Picture1.line(window::kLineFilledBox, float(a + 1), -Picture1.scaleTop(),
                      Picture1.scaleWidth(), Picture1.scaleTop(), back);
        drawSegments(1, b, values);
        drawSegments(a + 1, lastColumn(Picture1.scaleWidth()), values);
    }

    state.sweepFrom = state.sweepTo;
    state.sweepTo = column;
    if (detectedBeats && rc == MMSYSERR_NOERROR)
        takeDetectedBeats(bytes);
    endOfSweep();
    // A replayed file that has ended would sweep silence from here on: its last samples are
    // drawn above, and the recording stops as the button would stop it.
    if (health == WAVERR_ENDOFINPUT)
        stopAtEndOfInput(QString::fromUtf8(fault));
    showWarning();
}

void Form1::stopAtEndOfInput(const QString& text)
{
    Command1.setCaption(kStart);
    const QString fault = stopRecording();
    Buffer.setEnabled(true);
    if (!fault.isEmpty())
        services.message(fault, window::kMsgExclamation, this);
    else
        services.message(text + QStringLiteral(" Recording has stopped."), window::kMsgInformation,
                         this);
}

// A beat is a rising crossing of the threshold: a value below it arms the detector, a
// later value above it fires. A value equal to it does neither. While the level's text is
// not a number, nothing arms or fires.
void Form1::triggerTest(std::int16_t index, std::int32_t y)
{
    if (detectedBeats)
        return; // the QRS detector finds the beats
    const auto level = window::textToNumber(TriggerLevel.text());
    if (!level)
        return;
    const double threshold = *level * Picture1.scaleHeight() / 2;
    if (state.armed) {
        if (y > threshold) {
            edge_trigger(index);
            state.armed = false;
        }
    } else if (y < threshold) {
        state.armed = true;
    }
}

void Form1::edge_trigger(std::int16_t index)
{
    const auto distance = std::int16_t(index - state.lastBeatColumn);
    bool measured = false;
    if (distance != 0) {
        const auto seconds = window::textToNumber(Buffer.text());
        const auto rate =
            seconds ? heartRate(*seconds, Picture1.scaleWidth(), distance) : std::nullopt;
        if (rate)
            HeartRate.setText(window::numberToText(*rate));
        // The run's first beat is shown measured from column 0: no beat was there.
        measured = rate && state.beatSeen;
    }
    state.lastBeatColumn = index;
    state.beatSeen = true;
    showBeat(index, std::nullopt, measured);
}

// What every beat does once its rate is in the box, whichever detector found it.
void Form1::showBeat(std::int16_t column, std::optional<double> signalMs, bool rateMeasured,
                     char beatClass, float pWave, float organisation)
{
    // A rate box the user overwrote with something else keeps the old comment, but the
    // beat was real, so it still beeps.
    const auto shown = window::textToNumber(HeartRate.text());
    const Verdict verdict = shown ? verdictFor(*shown) : Verdict{Comment.text(), true};
    Comment.setText(verdict.comment);
    if (verdict.beep)
        services.alert();

    RateTimer.setEnabled(false);
    RateTimer.setInterval(kWatchdogMs);
    RateTimer.setEnabled(true);
    report(MonitorEvent::Kind::Beat, column, signalMs, rateMeasured, beatClass, pWave,
           organisation);
}

// The beats the detector found since the last refresh, oldest first. `bytes` is the
// device's count at this refresh: the detector has seen samplesPassed() samples, each of
// them handed to the device before, so a peak that many samples back lies that many
// samples before the write position (no samples are dropped within a sweep; a peak lost at
// a hand-back is placed where the sweep ended). Live, a block may arrive between the two
// readings: the mark is then a few ms early, within a column at the usual graph times.
void Form1::takeDetectedBeats(std::uint64_t bytes)
{
    const std::uint64_t seen = detectedBeats->samplesPassed();
    const auto length = std::int32_t(state.waveHdr.dwBufferLength);
    const double width = Picture1.scaleWidth();
    detect::Beat beat;
    while (detectedBeats->pop(beat)) {
        const std::uint64_t back = 2 * (seen - std::min(seen, beat.peakSample)); // bytes
        const std::uint64_t at = bytes - std::min(bytes, back);
        const std::int16_t column = sweepColumn(double(captureOffset(at, length)), length, width);

        const auto rate = averagedRate.addBeat(beat.peakSample);
        if (rate)
            HeartRate.setText(window::numberToText(shownRate(*rate)));
        constexpr float kMarkPixels = 8;
        const float top = Picture1.scaleTop();
        Picture1.line(window::kLineColoured, float(column), top, float(column), top + kMarkPixels,
                      kBeatMarkColour);
        showBeat(column, double(beat.peakSample) * 1000.0 / double(detect::kInputRate),
                 rate.has_value(), beat.type, beat.pWave, beat.organisation);
    }
}

void Form1::noBeat()
{
    HeartRate.setText(kNoBeatRate);
    Comment.setText(kNoBeatComment);
    report(MonitorEvent::Kind::NoBeat);
}

// When the device has filled the buffer, hand it back so the sweep runs on, let the
// trigger level follow the signal, and draw the trigger line across the new sweep.
void Form1::endOfSweep()
{
    const bool running = Command1.caption() == kStop;
    const std::uint32_t flags = readFlags(state.waveHdr);
    if (!running || flags != (WHDR_DONE | WHDR_PREPARED))
        return;
    waveInAddBuffer(state.hWaveIn, &state.waveHdr, 32);
    if (detectedBeats) {
        report(MonitorEvent::Kind::Sweep); // no level to find, no line to draw
        return;
    }
    if (AutoTrigger.value() == 1)
        findTrigger();

    const auto t1 = window::textToNumber(TriggerLevel.text());
    const double h1 = Picture1.scaleHeight();
    const double width = Picture1.scaleWidth();
    const auto t2 = window::textToNumber(TriggerLevel.text());
    const double h2 = Picture1.scaleHeight();
    if (t1 && t2) {
        constexpr window::Colour paleCyan = 0xFFFFC0;
        Picture1.line(window::kLineColoured, 0, float(-*t1 * h1 / 2), float(width),
                      float(-*t2 * h2 / 2), paleCyan);
    } // else: no level to draw
    report(MonitorEvent::Kind::Sweep);
}

void Form1::findTrigger()
{
    // A graph resized to no rows at all has no height to measure the peak against (the
    // division would give "Infinity", which no beat can cross): the level falls back to
    // 0.5, as after a sweep without a peak.
    const double height = Picture1.scaleHeight();
    if (state.peakY <= 5 || !(height > 0))
        TriggerLevel.setText(window::numberToText(0.5));
    else
        TriggerLevel.setText(window::numberToText(double(state.peakY) / height));
    state.peakY = 0;
}

// The graph time must fit the capture buffer: 1 to 20 seconds.
void Form1::checkGraphTime()
{
    if (checkingGraphTime || graphTime(Buffer.text()))
        return;
    // The message box takes the focus itself; that must not ask again.
    checkingGraphTime = true;
    services.message(graphTimeMessage(), window::kMsgExclamation, this);
    Buffer.setText(kGraphTimeDefault);
    checkingGraphTime = false;
}

void Form1::report(MonitorEvent::Kind kind, std::int16_t column, std::optional<double> signalMs,
                   bool rateMeasured, char beatClass, float pWave, float organisation)
{
    if (!onEvent)
        return;
    MonitorEvent event;
    event.kind = kind;
    event.column = column;
    event.signalMs = signalMs;
    event.rateMeasured = rateMeasured;
    event.beatClass = beatClass;
    event.pWave = pWave;
    event.organisation = organisation;
    if (kind == MonitorEvent::Kind::Beat || kind == MonitorEvent::Kind::NoBeat) {
        event.heartRate = HeartRate.text();
        event.comment = Comment.text();
    }
    if (kind == MonitorEvent::Kind::Sweep)
        event.triggerLevel = TriggerLevel.text();
    onEvent(event);
}

// The level can be typed exactly while it is not set automatically.
void Form1::autoTriggerClick()
{
    TriggerLevel.setEnabled(AutoTrigger.value() != 1);
}

} // namespace monitor
