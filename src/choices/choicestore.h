#pragma once

#include "choices/choices.h"

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <optional>

namespace choices {

// The choices kept between runs, and the windows' positions and sizes, in one INI file.
// Only what the user changed from the menu is written (save()), so a choice given on the
// command line is used for its run and never kept. A value that is missing or makes no
// sense (a notch of 55 Hz, a recording that is not .wav, .flac or .edf) reads as the
// default. Only a regular file is read or written: a FIFO or a device at the path (whose
// reading would block or never end) leaves every choice at its default, nothing kept,
// and problem() says why. Window thread only.
class ChoiceStore {
public:
    explicit ChoiceStore(const QString& path);

    // Why the file at the path is not used, to be said once; "" when it is (or is not there yet).
    const QString& problem() const { return unusable; }

    // The file under the user's configuration folder ($XDG_CONFIG_HOME, else ~/.config):
    // heart-monitor/heart-monitor.conf.
    static QString defaultPath();

    Choices load() const;
    // Writes the choices that differ between the two, at once.
    void save(const Choices& before, const Choices& after);

    // Each window's geometry (QWidget::saveGeometry's), kept apart.
    enum class Window { Monitor, Rhythm, Ecg };
    QByteArray geometry(Window window = Window::Monitor) const;
    void saveGeometry(const QByteArray& geometry, Window window = Window::Monitor);

private:
    QString unusable;
    mutable std::optional<QSettings> settings; // none for a path that is not used
};

} // namespace choices
