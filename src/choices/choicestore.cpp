#include "choices/choicestore.h"

#include <QDir>
#include <QStandardPaths>

namespace choices {
namespace {

const QString kInput = QStringLiteral("input/source");
const QString kLastFile = QStringLiteral("input/lastFile");
const QString kRecord = QStringLiteral("file/recordTo");
const QString kNotch = QStringLiteral("signal/notchHz");
const QString kHighPass = QStringLiteral("signal/highPassHz");
const QString kInvert = QStringLiteral("signal/invert");
const QString kDetector = QStringLiteral("detector/kind");
const QString kMute = QStringLiteral("sound/mute");
const QString kRhythm = QStringLiteral("view/rhythm");
const QString kGeometry = QStringLiteral("window/geometry");

bool soundFileName(const std::string& path)
{
    const QString name = QString::fromStdString(path).toLower();
    return name.size() > 4 && (name.endsWith(QStringLiteral(".wav")) ||
                               (name.size() > 5 && name.endsWith(QStringLiteral(".flac"))));
}

} // namespace

ChoiceStore::ChoiceStore(const QString& path) : settings(path, QSettings::IniFormat) {}

QString ChoiceStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/heart-monitor/heart-monitor.conf");
}

Choices ChoiceStore::load() const
{
    Choices c;
    const std::string input = settings.value(kInput).toString().toStdString();
    if (!input.empty())
        c.input = input;
    c.lastFile = settings.value(kLastFile).toString().toStdString();
    if (const std::string record = settings.value(kRecord).toString().toStdString();
        soundFileName(record))
        c.record = record;
    if (const int notch = settings.value(kNotch).toInt(); notch == 50 || notch == 60)
        c.notchHz = notch;
    bool ok = false;
    if (const double hz = settings.value(kHighPass).toDouble(&ok); ok && hz >= 0.05 && hz <= 100)
        c.highPassHz = hz;
    c.invert = settings.value(kInvert).toBool();
    c.qrsDetector = settings.value(kDetector).toString() == QStringLiteral("qrs");
    c.mute = settings.value(kMute).toBool();
    c.rhythm = settings.value(kRhythm).toBool();
    return c;
}

void ChoiceStore::save(const Choices& before, const Choices& after)
{
    auto text = [](const std::string& s) { return QString::fromStdString(s); };
    if (before.input != after.input)
        settings.setValue(kInput, text(after.input));
    if (before.lastFile != after.lastFile)
        settings.setValue(kLastFile, text(after.lastFile));
    if (before.record != after.record)
        settings.setValue(kRecord, text(after.record));
    if (before.notchHz != after.notchHz)
        settings.setValue(kNotch, after.notchHz);
    if (before.highPassHz != after.highPassHz)
        settings.setValue(kHighPass, after.highPassHz);
    if (before.invert != after.invert)
        settings.setValue(kInvert, after.invert);
    if (before.qrsDetector != after.qrsDetector)
        settings.setValue(kDetector,
                          after.qrsDetector ? QStringLiteral("qrs") : QStringLiteral("classic"));
    if (before.mute != after.mute)
        settings.setValue(kMute, after.mute);
    if (before.rhythm != after.rhythm)
        settings.setValue(kRhythm, after.rhythm);
    settings.sync();
}

QByteArray ChoiceStore::geometry() const
{
    return settings.value(kGeometry).toByteArray();
}

void ChoiceStore::saveGeometry(const QByteArray& geometry)
{
    settings.setValue(kGeometry, geometry);
    settings.sync();
}

} // namespace choices
