#include "choices/choicestore.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <initializer_list>
#include <sys/stat.h>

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
const QString kEcg = QStringLiteral("view/ecg");
const QString kEcgSpeed = QStringLiteral("ecg/speed");
const QString kEcgGain = QStringLiteral("ecg/gain");
const QString kEcgScrolling = QStringLiteral("ecg/scrolling");
const QString kEcgCalibration = QStringLiteral("ecg/calibration");

// A kept number that is one of `allowed`, else none.
std::optional<double> oneOf(const QVariant& value, std::initializer_list<double> allowed)
{
    bool ok = false;
    const double v = value.toDouble(&ok);
    for (const double a : allowed)
        if (ok && v == a)
            return v;
    return std::nullopt;
}

const QString kRhythmGeometry = QStringLiteral("rhythm/geometry");
const QString kEcgGeometry = QStringLiteral("ecg/geometry");

const QString& geometryKey(ChoiceStore::Window window)
{
    switch (window) {
    case ChoiceStore::Window::Rhythm:
        return kRhythmGeometry;
    case ChoiceStore::Window::Ecg:
        return kEcgGeometry;
    case ChoiceStore::Window::Monitor:
        break;
    }
    return kGeometry;
}

// A file that "Record to..." offers: a sound file, or EDF+ with the beats marked.
bool recordingFileName(const std::string& path)
{
    const QString name = QString::fromStdString(path).toLower();
    for (const QString& extension :
         {QStringLiteral(".wav"), QStringLiteral(".flac"), QStringLiteral(".edf")})
        if (name.size() > extension.size() && name.endsWith(extension))
            return true;
    return false;
}

// What the thing at `path` is, where it is neither missing nor a regular file.
QString notRegular(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || S_ISREG(status.st_mode))
        return {};
    if (S_ISFIFO(status.st_mode))
        return QStringLiteral("a FIFO (named pipe)");
    if (S_ISDIR(status.st_mode))
        return QStringLiteral("a folder");
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        return QStringLiteral("a device");
    if (S_ISSOCK(status.st_mode))
        return QStringLiteral("a socket");
    return QStringLiteral("not a regular file");
}

} // namespace

ChoiceStore::ChoiceStore(const QString& path)
{
    if (const QString what = notRegular(path); !what.isEmpty()) {
        unusable = QStringLiteral("The settings file '%1' is %2, not a regular file: the "
                                  "choices kept there are not read, and none are kept.")
                       .arg(path, what);
        return;
    }
    settings.emplace(path, QSettings::IniFormat);
}

QString ChoiceStore::defaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/heart-monitor/heart-monitor.conf");
}

Choices ChoiceStore::load() const
{
    Choices c;
    if (!settings)
        return c;
    const std::string input = settings->value(kInput).toString().toStdString();
    if (!input.empty())
        c.input = input;
    c.lastFile = settings->value(kLastFile).toString().toStdString();
    if (const std::string record = settings->value(kRecord).toString().toStdString();
        recordingFileName(record))
        c.record = record;
    if (const int notch = settings->value(kNotch).toInt(); notch == 50 || notch == 60)
        c.notchHz = notch;
    bool ok = false;
    if (const double hz = settings->value(kHighPass).toDouble(&ok); ok && hz >= 0.05 && hz <= 100)
        c.highPassHz = hz;
    c.invert = settings->value(kInvert).toBool();
    c.qrsDetector = settings->value(kDetector).toString() == QStringLiteral("qrs");
    c.mute = settings->value(kMute).toBool();
    c.rhythm = settings->value(kRhythm).toBool();
    c.ecg = settings->value(kEcg).toBool();
    if (const auto speed = oneOf(settings->value(kEcgSpeed), {12.5, 25, 50}))
        c.ecgSpeed = *speed;
    if (const auto gain = oneOf(settings->value(kEcgGain), {2.5, 5, 10, 20, 40}))
        c.ecgGain = *gain;
    c.ecgScrolling = settings->value(kEcgScrolling).toBool();
    if (const double k = settings->value(kEcgCalibration).toDouble(&ok); ok && k >= 0.5 && k <= 2)
        c.ecgCalibration = k;
    return c;
}

void ChoiceStore::save(const Choices& before, const Choices& after)
{
    if (!settings)
        return;
    auto text = [](const std::string& s) { return QString::fromStdString(s); };
    if (before.input != after.input)
        settings->setValue(kInput, text(after.input));
    if (before.lastFile != after.lastFile)
        settings->setValue(kLastFile, text(after.lastFile));
    if (before.record != after.record)
        settings->setValue(kRecord, text(after.record));
    if (before.notchHz != after.notchHz)
        settings->setValue(kNotch, after.notchHz);
    if (before.highPassHz != after.highPassHz)
        settings->setValue(kHighPass, after.highPassHz);
    if (before.invert != after.invert)
        settings->setValue(kInvert, after.invert);
    if (before.qrsDetector != after.qrsDetector)
        settings->setValue(kDetector,
                           after.qrsDetector ? QStringLiteral("qrs") : QStringLiteral("classic"));
    if (before.mute != after.mute)
        settings->setValue(kMute, after.mute);
    if (before.rhythm != after.rhythm)
        settings->setValue(kRhythm, after.rhythm);
    if (before.ecg != after.ecg)
        settings->setValue(kEcg, after.ecg);
    if (before.ecgSpeed != after.ecgSpeed)
        settings->setValue(kEcgSpeed, after.ecgSpeed);
    if (before.ecgGain != after.ecgGain)
        settings->setValue(kEcgGain, after.ecgGain);
    if (before.ecgScrolling != after.ecgScrolling)
        settings->setValue(kEcgScrolling, after.ecgScrolling);
    if (before.ecgCalibration != after.ecgCalibration)
        settings->setValue(kEcgCalibration, after.ecgCalibration);
    settings->sync();
}

QByteArray ChoiceStore::geometry(Window window) const
{
    if (!settings)
        return {};
    return settings->value(geometryKey(window)).toByteArray();
}

void ChoiceStore::saveGeometry(const QByteArray& geometry, Window window)
{
    if (!settings)
        return;
    settings->setValue(geometryKey(window), geometry);
    settings->sync();
}

} // namespace choices
