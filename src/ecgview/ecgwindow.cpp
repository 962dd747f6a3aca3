#include "ecgview/ecgwindow.h"

#include "ecgview/stripfile.h"
#include "ecgview/sweepdamage.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>

namespace ecgview {

namespace {

constexpr int kRate = ecgtrace::TraceRing::kRate;

QString clockText(double seconds)
{
    const auto whole = std::int64_t(seconds + 0.5);
    return QStringLiteral("%1:%2").arg(whole / 60).arg(whole % 60, 2, 10, QLatin1Char('0'));
}

QString qualityStyle(ecgtrace::Quality q)
{
    const char* colour = q == ecgtrace::Quality::Good ? "#1a7f37" : "#c0392b";
    return QStringLiteral("QLabel { color: white; background: %1; padding: 2px 8px; "
                          "font-weight: bold; }")
        .arg(QLatin1String(colour));
}

} // namespace

EcgWindow::EcgWindow(const ecgtrace::TraceRing& ring, const ecgtrace::TraceBeats& beats,
                     QWidget* parent)
    : QWidget(parent, Qt::Window), ring(ring), beats(beats)
{
    setWindowTitle(QStringLiteral("ECG"));
    resize(1000, 420);

    qualityLabel = new QLabel(this);
    speedBox = new QComboBox(this);
    for (const double s : kSpeeds)
        speedBox->addItem(QStringLiteral("%1 mm/s").arg(s), s);
    gainBox = new QComboBox(this);
    modeBox = new QComboBox(this);
    modeBox->addItems({QStringLiteral("Sweep"), QStringLiteral("Scroll")});
    calibrationBox = new QDoubleSpinBox(this);
    calibrationBox->setRange(0.5, 2);
    calibrationBox->setSingleStep(0.01);
    calibrationBox->setDecimals(2);
    calibrationBox->setPrefix(QStringLiteral("Screen scale × "));
    calibrationBox->setToolTip(QStringLiteral(
        "For a screen that reports its size wrongly: measure the grid's 5 mm squares with a "
        "ruler and set the true size over the measured one (10 squares of 50 mm measuring "
        "45 mm: 1.11)"));
    freezeButton = new QPushButton(QStringLiteral("Freeze"), this);
    freezeButton->setCheckable(true);
    freezeButton->setToolTip(QStringLiteral("Space: freeze, look back, and back to now"));
    saveButton = new QPushButton(QStringLiteral("Save strip…"), this);
    trace = new TraceWidget(this);
    trace->installEventFilter(this);
    scrollBar = new QScrollBar(Qt::Horizontal, this);
    scrollBar->setEnabled(false);
    scrollBar->setSingleStep(kRate);

    auto* controls = new QHBoxLayout;
    controls->addWidget(qualityLabel);
    controls->addStretch(1);
    controls->addWidget(speedBox);
    controls->addWidget(gainBox);
    controls->addWidget(modeBox);
    controls->addWidget(calibrationBox);
    controls->addWidget(freezeButton);
    controls->addWidget(saveButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(controls);
    layout->addWidget(trace, 1);
    layout->addWidget(scrollBar);

    fillGains();
    setSettings(chosen);
    connect(speedBox, &QComboBox::activated, this, [this](int i) {
        EcgSettings next = chosen;
        next.speed = speedBox->itemData(i).toDouble();
        choose(next);
    });
    connect(gainBox, &QComboBox::activated, this, [this](int i) {
        EcgSettings next = chosen;
        next.gain = gainBox->itemData(i).toDouble();
        choose(next);
    });
    connect(modeBox, &QComboBox::activated, this, [this](int i) {
        EcgSettings next = chosen;
        next.scrolling = i == 1;
        choose(next);
    });
    connect(calibrationBox, &QDoubleSpinBox::valueChanged, this, [this](double v) {
        if (v == chosen.calibration)
            return;
        EcgSettings next = chosen;
        next.calibration = v;
        choose(next);
    });
    connect(freezeButton, &QPushButton::toggled, this, [this](bool on) { setFrozen(on); });
    connect(saveButton, &QPushButton::clicked, this, [this] { askAndSave(); });
    connect(scrollBar, &QScrollBar::valueChanged, this, [this](int value) {
        if (!isFrozen || std::uint64_t(value) == end)
            return;
        end = std::uint64_t(value);
        showPicture();
    });
    connect(&timer, &QTimer::timeout, this, [this] { refresh(); });
    showQuality();
}

void EcgWindow::shareQuality(const ecgtrace::QualityWatch* watch)
{
    quality = watch ? watch : &ownQuality;
    showQuality();
}

void EcgWindow::showQuality()
{
    const ecgtrace::Quality q = quality->shown();
    if (int(q) == labelled)
        return; // a style sheet costs a polish of the label
    labelled = int(q);
    qualityLabel->setText(QStringLiteral("Signal: %1").arg(qualityText(q)));
    qualityLabel->setStyleSheet(qualityStyle(q));
}

void EcgWindow::fillGains()
{
    gainBox->clear();
    for (const double g : kGains)
        gainBox->addItem(physical ? QStringLiteral("%1 mm/mV").arg(g)
                                  : QStringLiteral("10 mm = %1 of full scale").arg(10 / g / 5),
                         g);
    gainBox->setCurrentIndex(gainBox->findData(chosen.gain));
}

void EcgWindow::setSettings(const EcgSettings& s)
{
    chosen = s;
    if (const int i = speedBox->findData(s.speed); i >= 0)
        speedBox->setCurrentIndex(i);
    if (const int i = gainBox->findData(s.gain); i >= 0)
        gainBox->setCurrentIndex(i);
    modeBox->setCurrentIndex(s.scrolling ? 1 : 0);
    calibrationBox->setValue(s.calibration);
    showPicture();
}

void EcgWindow::choose(const EcgSettings& next)
{
    if (next == chosen)
        return;
    setSettings(next);
    if (settingsChanged)
        settingsChanged(chosen);
}

void EcgWindow::setPhysical(bool p)
{
    if (p == physical)
        return;
    physical = p;
    fillGains();
    showPicture();
}

void EcgWindow::setFilters(const QString& text)
{
    filters = text;
    showPicture();
}

std::uint64_t EcgWindow::samplesAcross() const
{
    StripScale scale;
    scale.pxPerMm = pixelsPerMm(screen(), chosen.calibration);
    scale.speed = chosen.speed;
    return scale.samplesAcross(trace->width());
}

void EcgWindow::refresh()
{
    if (ring.generation() != generation) { // a new Start: a new trace, counted from 0
        generation = ring.generation();
        setFrozen(false);
    }
    const std::uint64_t w = ring.written();
    if (!isFrozen)
        end = w;
    if (quality == &ownQuality)
        ownQuality.update(ring);
    showQuality();
    if (isFrozen) // live, the bar stands still: each move of it is a repaint
        placeScrollBar();
    showPicture();
}

void EcgWindow::refreshOnOwnerFrames()
{
    ownTimer = false;
    timer.stop();
}

void EcgWindow::setFrozen(bool on)
{
    if (on != isFrozen) {
        isFrozen = on;
        frozenAt = ring.written();
        end = frozenAt;
        marked.reset();
    }
    if (freezeButton->isChecked() != on)
        freezeButton->setChecked(on);
    freezeButton->setText(on ? QStringLiteral("Back to now") : QStringLiteral("Freeze"));
    scrollBar->setEnabled(on);
    if (on) {
        placeScrollBar();
    } else {
        const QSignalBlocker quiet(scrollBar);
        scrollBar->setRange(0, 0);
    }
    showPicture();
}

void EcgWindow::markStrip(std::uint64_t centre)
{
    if (!isFrozen)
        return;
    constexpr std::uint64_t length = std::uint64_t(kStripSeconds) * kRate;
    const std::uint64_t low = ring.oldest(), high = std::max(frozenAt, low);
    std::uint64_t first = centre > length / 2 ? centre - length / 2 : 0;
    first = std::max(low, std::min(first, high > length ? high - length : 0));
    marked = std::pair{first, std::min(first + length, high)};
    showPicture();
}

void EcgWindow::scrollBy(std::int64_t samples)
{
    if (!isFrozen)
        return;
    const std::int64_t target = std::int64_t(end) + samples;
    const std::int64_t low = scrollBar->minimum(), high = scrollBar->maximum();
    end = std::uint64_t(std::clamp(target, low, high));
    placeScrollBar();
    showPicture();
}

// Frozen, the bar runs from the oldest view the ring still holds to the freeze's moment.
void EcgWindow::placeScrollBar()
{
    const std::uint64_t across = samplesAcross();
    const std::uint64_t high = isFrozen ? frozenAt : end;
    const std::uint64_t low = std::min(high, ring.oldest() + across);
    if (isFrozen)
        end = std::clamp(end, low, high);
    const QSignalBlocker quiet(scrollBar);
    scrollBar->setRange(int(low), int(high));
    scrollBar->setPageStep(int(across));
    scrollBar->setValue(int(end));
}

// Sweeping, a sweep keeps the baseline it began with (the mean of the screen before it), so
// that what it drew stays as drawn; the one before keeps its own. Anything else (the first
// second, a jump, a new width or speed) takes them anew from the screen shown.
void EcgWindow::holdBaselines(StripContent& c, std::uint64_t across)
{
    const std::uint64_t wrap = c.end - c.end % across;
    const bool held = heldBaseline && heldAcross == across;
    if (!held || (wrap != heldWrap && wrap != heldWrap + across)) {
        heldBaseline.reset();
        heldOlder.reset();
    }
    if (!heldBaseline || wrap != heldWrap) {
        double sum = 0;
        for (const std::int16_t v : trace->samples)
            sum += v;
        const double mean = trace->samples.empty() ? 0 : sum / double(trace->samples.size());
        heldOlder = heldBaseline.value_or(mean);
        heldBaseline = mean;
        heldWrap = wrap;
        heldAcross = across;
        if (trace->samples.size() < std::size_t(kRate)) // too little yet: taken again next time
            heldBaseline.reset();
    }
    c.baseline = heldBaseline.value_or(*heldOlder);
    c.olderBaseline = heldOlder;
}

void EcgWindow::showPicture()
{
    StripScale& scale = trace->scale;
    scale.pxPerMm = pixelsPerMm(screen(), chosen.calibration);
    scale.speed = chosen.speed;
    scale.gain = chosen.gain;
    const std::uint64_t across = scale.samplesAcross(trace->width());
    StripContent& c = trace->content;
    c.sweeping = !chosen.scrolling && (!isFrozen || end == frozenAt);
    c.end = end;
    c.first = ring.read(end > across ? end - across : 0, end, trace->samples);
    c.samples = trace->samples;
    c.beats = &beats;
    c.scale = scaleText(chosen.speed, chosen.gain, physical);
    c.filters = filters.isEmpty() ? QStringLiteral("unfiltered") : filters;
    c.status = isFrozen ? QStringLiteral("Frozen: %1 before the freeze. Click: a %2 s strip "
                                         "to save. Space: back to now")
                              .arg(clockText(double(frozenAt - end) / kRate))
                              .arg(kStripSeconds)
                        : QString();
    c.markFrom = marked ? marked->first : 0;
    c.markTo = marked ? marked->second : 0;
    c.baseline.reset();
    c.olderBaseline.reset();
    if (c.sweeping)
        holdBaselines(c, across);

    // Sweeping, with all but the pen and the beats as last shown, only their changes are
    // repainted; anything else repaints the whole trace.
    Shown now{scale, trace->size(), c, beatsDrawn(scale, trace->width(), c)};
    now.content.samples = {};
    bool sameFrame = shown && shown->size == now.size && c.sweeping && shown->content.sweeping &&
                     shown->scale.pxPerMm == scale.pxPerMm && shown->scale.speed == scale.speed &&
                     shown->scale.gain == scale.gain && shown->content.scale == c.scale &&
                     shown->content.filters == c.filters && shown->content.status == c.status &&
                     shown->content.markFrom == c.markFrom && shown->content.markTo == c.markTo;
    if (sameFrame) { // and the sweeps drawn keep their baselines
        const std::uint64_t was = shown->content.end / across, is = end / across;
        const StripContent& s = shown->content;
        sameFrame = was == is ? s.baseline == c.baseline && s.olderBaseline == c.olderBaseline
                              : was + 1 == is && s.baseline == c.olderBaseline;
    }
    if (!sameFrame)
        trace->update();
    else if (shown->content.end != end || shown->beats.size() != now.beats.size() ||
             !std::equal(now.beats.begin(), now.beats.end(), shown->beats.begin(),
                         [](const ecgtrace::TraceBeat& a, const ecgtrace::TraceBeat& b) {
                             return a.index == b.index && a.rate == b.rate &&
                                    a.beatClass == b.beatClass;
                         }))
        trace->update(
            sweepDamage(scale, trace->size(), shown->content.end, end, shown->beats, now.beats));
    shown = std::move(now);
}

bool EcgWindow::saveStrip(const QString& path, QString* error)
{
    std::vector<std::int16_t> samples;
    const std::uint64_t across = samplesAcross();
    const auto [from, to] = marked.value_or(std::pair{end > across ? end - across : 0, end});
    const std::uint64_t first = ring.read(from, to, samples);
    StripScale scale;
    scale.speed = chosen.speed;
    scale.gain = chosen.gain;
    StripContent labels;
    labels.scale = scaleText(chosen.speed, chosen.gain, physical);
    labels.filters = trace->content.filters;
    return ecgview::saveStrip(path, samples, first, &beats, scale, labels, error);
}

void EcgWindow::askAndSave()
{
    const QString path =
        askPath ? askPath(QStringLiteral("strip.pdf"))
                : QFileDialog::getSaveFileName(this, QStringLiteral("Save strip"),
                                               QStringLiteral("strip.pdf"),
                                               QStringLiteral("PDF (*.pdf);;PNG (*.png)"));
    if (path.isEmpty())
        return;
    QString error;
    if (!saveStrip(path, &error))
        QMessageBox::warning(this, QStringLiteral("Save strip"), error);
}

bool EcgWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != trace)
        return QWidget::eventFilter(watched, event);
    const bool pressed = event->type() == QEvent::MouseButtonPress;
    if (pressed || event->type() == QEvent::MouseMove) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (!isFrozen || !(mouse->buttons() & Qt::LeftButton))
            return QWidget::eventFilter(watched, event);
        markStrip(indexAt(trace->scale, trace->content, trace->width(), mouse->position().x()));
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const auto across = std::int64_t(samplesAcross());
    switch (key->key()) {
    case Qt::Key_Space:
        setFrozen(!isFrozen);
        return true;
    case Qt::Key_Escape:
        setFrozen(false);
        return true;
    case Qt::Key_Left:
        scrollBy(-kRate);
        return true;
    case Qt::Key_Right:
        scrollBy(kRate);
        return true;
    case Qt::Key_PageUp:
        scrollBy(-across);
        return true;
    case Qt::Key_PageDown:
        scrollBy(across);
        return true;
    case Qt::Key_Home:
        scrollBy(-std::int64_t(end));
        return true;
    case Qt::Key_End:
        scrollBy(std::int64_t(frozenAt - end));
        return true;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void EcgWindow::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (ownTimer)
        timer.start(40);
    trace->setFocus();
    refresh();
}

void EcgWindow::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    timer.stop(); // closed, it costs nothing
}

} // namespace ecgview
