#pragma once

#include "ecgtrace/qualitywatch.h"
#include "ecgtrace/tracebeats.h"
#include "ecgtrace/tracering.h"
#include "ecgview/gridscale.h"
#include "ecgview/tracewidget.h"

#include <QTimer>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;
class QScrollBar;

namespace ecgview {

// The window's choices, kept between runs by its owner.
struct EcgSettings {
    double speed = kDefaultSpeed; // mm/s: 12.5, 25 or 50
    double gain = kDefaultGain;   // mm/mV: 2.5, 5, 10, 20 or 40
    bool scrolling = false;       // sweeping when false
    double calibration = 1;       // the screen's pixels per mm times this

    bool operator==(const EcgSettings&) const = default;
};

// The "ECG" window: the signal as it arrives on the ECG grid in real millimetres, sweeping
// (the pen moving right over the last sweep) or scrolling (the newest at the right edge),
// the beats ticked with their rate in large figures, the scale and the monitor's filters
// in the corners and the signal's quality above.
//
// Freezing (Space, or the Freeze button) holds the picture; while frozen the last 30
// minutes the ring keeps can be looked through with the scroll bar or the keys (Left and
// Right a second, Page Up and Page Down a screen, Home the oldest, End the freeze's
// moment); Space or Escape goes back to now. While frozen, a click (or a drag) on the trace
// marks the 10 s centred there, held to what the ring keeps up to the freeze. "Save
// strip…" writes the marked 10 s, or with none marked what the window shows, as PNG or PDF
// at the grid's scale.
//
// It reads `ring` and `beats`, which outlive it, at each refresh while it is shown (25 times
// a second on its own timer, or at its owner's frames) and not at all while hidden. Sweeping, it
// holds each sweep's baseline and has the trace repaint only the band the pen moved over and the
// marks of beats that changed; it repaints the whole trace when anything else changes, and each
// refresh when scrolling. The scroll bar stands still until a freeze. Window thread only.
class EcgWindow : public QWidget {
public:
    // The file for "Save strip…"; "" when the user cancels.
    using AskPath = std::function<QString(const QString& suggested)>;

    EcgWindow(const ecgtrace::TraceRing& ring, const ecgtrace::TraceBeats& beats,
              QWidget* parent = nullptr);

    void setSettings(const EcgSettings& settings);
    const EcgSettings& settings() const { return chosen; }
    // Called with every change the user makes.
    std::function<void(const EcgSettings&)> settingsChanged;
    // A record in volts: gains in mm/mV; else a sound's, in fractions of full scale.
    void setPhysical(bool physical);
    // The filters the monitor applies, for the corner ("notch 50 Hz, high-pass 0.5 Hz").
    void setFilters(const QString& text);
    // The quality shown: by default the window's own watch over the ring, which it updates
    // at each refresh; or one its owner updates (for the Rhythm window and the report too),
    // which outlives it.
    void shareQuality(const ecgtrace::QualityWatch* watch);
    AskPath askPath;

    void refresh();
    // From now on the owner calls refresh() at each of its own frames while the window is
    // shown (one wake a frame for both windows), and the window's own timer (25 Hz) stays
    // stopped.
    void refreshOnOwnerFrames();
    void setFrozen(bool frozen);
    bool frozen() const { return isFrozen; }
    // Frozen: the index at the view's right edge; moves it by `samples`, held to what the
    // ring keeps.
    std::uint64_t viewEnd() const { return end; }
    void scrollBy(std::int64_t samples);
    // The samples the view holds across, at its size and scale.
    std::uint64_t samplesAcross() const;
    // Frozen: marks the strip of kStripSeconds centred on `index` (held to what the ring
    // keeps up to the freeze), as a click there does.
    static constexpr int kStripSeconds = 10;
    void markStrip(std::uint64_t centre);
    // The marked strip [first, second), none when nothing is marked (not frozen, or not
    // clicked since the freeze).
    std::optional<std::pair<std::uint64_t, std::uint64_t>> markedStrip() const { return marked; }
    // Writes the marked strip, else the view as shown (frozen or not); false with the
    // reason said in a message.
    bool saveStrip(const QString& path, QString* error = nullptr);

    // The parts, for tests and for the pictures of the README.
    TraceWidget* trace = nullptr;
    QComboBox* speedBox = nullptr;
    QComboBox* gainBox = nullptr;
    QComboBox* modeBox = nullptr;
    QDoubleSpinBox* calibrationBox = nullptr;
    QPushButton* freezeButton = nullptr;
    QPushButton* saveButton = nullptr;
    QLabel* qualityLabel = nullptr;
    QScrollBar* scrollBar = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void choose(const EcgSettings& next);
    void fillGains();
    void showQuality();
    void placeScrollBar();
    void showPicture();
    void holdBaselines(StripContent& content, std::uint64_t across);
    void askAndSave();

    const ecgtrace::TraceRing& ring;
    const ecgtrace::TraceBeats& beats;
    EcgSettings chosen;
    bool physical = false;
    QString filters;
    QTimer timer;
    bool ownTimer = true;
    bool isFrozen = false;
    std::uint64_t frozenAt = 0; // ring.written() at the freeze
    std::uint64_t end = 0;      // the view's end: the pen's index, or the frozen right edge
    std::uint64_t generation = 0;
    ecgtrace::QualityWatch ownQuality;
    const ecgtrace::QualityWatch* quality = &ownQuality;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> marked;
    int labelled = -1; // the quality the label says, as an int; -1 before the first

    // The baselines held for the sweep that began at heldWrap (with heldAcross samples
    // across) and the one before it; none until a second of trace was there to take them
    // from.
    std::optional<double> heldBaseline, heldOlder;
    std::uint64_t heldWrap = 0, heldAcross = 0;
    // What the trace was last asked to show, to repaint only what changed from it.
    struct Shown {
        StripScale scale;
        QSize size;
        StripContent content; // its samples not kept
        std::vector<ecgtrace::TraceBeat> beats;
    };
    std::optional<Shown> shown;
};

} // namespace ecgview
