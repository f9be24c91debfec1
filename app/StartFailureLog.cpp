/*
 * Gathers the facts around a failed start into a text of four lines (the failure, the request, the
 * output side, the devices) and appends it to a log file. Describe joins phrases from the helpers
 * above it, which probe the folder and FFmpeg themselves, so those facts are as of the call to
 * Describe and not of the failure. The devices are taken from the caller's earlier lookup. Write
 * is independent of Describe and takes any message.
 */
#include "app/StartFailureLog.h"

#include "common/CLogFileEx.h"
#include "engine/DeviceDiscovery.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

QString ResultName(StartResult result) {
    switch (result) {
    case StartResult::NoMicrophone:
        return QStringLiteral("NoMicrophone");
    case StartResult::NoSpeaker:
        return QStringLiteral("NoSpeaker");
    case StartResult::OutputFailed:
        return QStringLiteral("OutputFailed");
    case StartResult::Ok:
        return QStringLiteral("Ok");
    }
    // Reached only by a value outside the listed ones; its number keeps the log line useful.
    return QString::number(static_cast<int>(result));
}

QString SourceName(RecordSource source) {
    switch (source) {
    case RecordSource::Microphone:
        return QStringLiteral("microphone");
    case RecordSource::SystemSound:
        return QStringLiteral("system sound");
    case RecordSource::Both:
        return QStringLiteral("microphone and system sound");
    }
    return QString::number(static_cast<int>(source));
}

// What the output file's folder allows.
QString FolderFacts(const QString& outputPath) {
    // A relative output path is resolved against the current directory, so the log names a full
    // folder.
    const QString folder = QFileInfo(outputPath).absolutePath();
    const QByteArray native = QFile::encodeName(folder);
    QStringList facts;
    facts << QStringLiteral("folder %1").arg(folder);
    // Ends the facts early, since the write and free space checks below would fail for the same
    // reason.
    if (access(native.constData(), F_OK) != 0) {
        facts << QStringLiteral("missing (%1)").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return facts.join(QStringLiteral(", "));
    }
    // Does not end the facts: the free space of a read-only folder can still be told.
    if (access(native.constData(), W_OK) != 0) {
        facts << QStringLiteral("not writable (%1)")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
    std::error_code error;
    // The overload with an error code reports a failure there instead of throwing, so a failed
    // query costs only this one fact.
    const auto space = std::filesystem::space(native.toStdString(), error);
    if (error) {
        facts << QStringLiteral("free space unknown (%1)")
                     .arg(QString::fromStdString(error.message()));
    } else {
        // Uses available, the space an ordinary process may use, which can be smaller than the
        // free space of the file system.
        facts << QStringLiteral("%1 bytes free").arg(space.available);
    }
    if (QFileInfo::exists(outputPath)) {
        facts << QStringLiteral("a file of that name exists");
    }
    return facts.join(QStringLiteral(", "));
}

QString EncoderFacts(const RecordParams& params) {
    OutputFormat format;
    const std::wstring extension = ExtensionOf(params.outputPath);
    // format has no value until this succeeds, so nothing below may be reached without it.
    if (!FormatForExtension(extension, format)) {
        return QStringLiteral("no output format for the extension \"%1\"")
            .arg(QString::fromStdWString(extension));
    }
    const FormatInfo& info = FormatInfoFor(format);
    // Looked up by name because an FFmpeg build can lack single encoders; a null result becomes
    // "missing from FFmpeg" in the text.
    const AVCodec* encoder = avcodec_find_encoder_by_name(info.encoderName);
    return QStringLiteral("encoder %1 %2, %3 Hz, %4 channel(s), bitrate value %5")
        .arg(QString::fromLatin1(info.encoderName),
             encoder ? QStringLiteral("available") : QStringLiteral("missing from FFmpeg"))
        .arg(params.sampleRate)
        .arg(params.channels)
        .arg(params.bitrateValue);
}

QString SourceText(const PulseSourceInfo& source) {
    return QStringLiteral("\"%1\" \"%2\" (%3 Hz, %4 channel(s))")
        .arg(QString::fromStdString(source.name), QString::fromStdString(source.description))
        .arg(source.sampleRate)
        .arg(source.channels);
}

QString DeviceFacts(const DiscoveredDevices* devices) {
    QStringList facts;
    // Null means that no lookup took place. A lookup that found nothing goes on below and gives
    // the "no microphone" and "no system sound" phrases instead.
    if (devices == nullptr) {
        facts << QStringLiteral("no devices were looked up");
        return facts.join(QStringLiteral("; "));
    }
    // Names the server set in the environment, and only in the phrases about something not found.
    // Unset or empty, it adds nothing to them.
    const QByteArray server = qgetenv("PULSE_SERVER");
    const QString serverText =
        server.isEmpty() ? QString() : QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(server));
    if (devices->serverSource) {
        facts << QStringLiteral("microphone from %1").arg(SourceText(*devices->serverSource));
    } else {
        facts << QStringLiteral("no microphone: the sound server%1 gave no source").arg(serverText);
    }
    if (devices->RequestedSourceGone()) {
        facts << QStringLiteral("the chosen source \"%1\" is gone; the default source stands in")
                     .arg(QString::fromStdString(devices->requestedSource));
    }
    if (devices->monitor) {
        facts << QStringLiteral("system sound from \"%1\" (%2 Hz, %3 channel(s))")
                     .arg(QString::fromStdString(devices->monitor->name))
                     .arg(devices->monitor->sampleRate)
                     .arg(devices->monitor->channels);
    } else {
        facts << QStringLiteral("no system sound: the sound server%1 gave no default sink monitor")
                     .arg(serverText);
    }
    return facts.join(QStringLiteral("; "));
}

} // namespace

QString StartFailureLog::Describe(Stage stage, StartResult result, const RecordParams& params,
                                  const DiscoveredDevices* devices) {
    QStringList lines;
    // The result is used for Stage::Start alone; with the other stage it is ignored and the text
    // speaks of the capture streams.
    lines << (stage == Stage::Start
                  ? QStringLiteral("Recording did not start: Start returned %1")
                        .arg(ResultName(result))
                  : QStringLiteral(
                        "Recording did not start: the capture streams could not be opened"));
    // Both strings go into one arg call, so a piece of the path that looks like "%1" is not taken
    // for a placeholder.
    lines << QStringLiteral("source: %1; output: %2")
                 .arg(SourceName(params.source), QString::fromStdWString(params.outputPath));
    lines << QStringLiteral("output: %1; %2")
                 .arg(FolderFacts(QString::fromStdWString(params.outputPath)),
                      EncoderFacts(params));
    lines << QStringLiteral("devices: %1").arg(DeviceFacts(devices));
    return lines.join(QLatin1Char('\n'));
}

bool StartFailureLog::Write(const QString& dataFolder, const QString& message) {
    CLogFileEx log;
    if (!log.SetLogFile(QDir(dataFolder).filePath(QStringLiteral("log")).toStdWString(),
                        L"exception.log")) {
        return false;
    }
    log.EnableLog();
    const std::wstring text = message.toStdWString();
    // The message is passed as an argument and not as the format, so a percent sign in it, as in a
    // file named "50%done.mp3", is written as it stands.
    return log.WriteLog(L"%ls", text.c_str());
}
