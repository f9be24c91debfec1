#pragma once
// The choices of the next recording, without widgets: source, format, bitrate, channels, sample
// rate, tags and export folder, with the rules that fill the bitrate list from the format and
// the rate list from the format and bitrate. The main window's lists and edits show it and edit
// it; a scheduled task's choices go straight into it; the recording controller takes the next
// recording's parameters from it (RecordingPlanner adds what the settings decide). UI thread only.
//
// Every Select* takes a list position the way a click in the list does: a position outside the
// list takes the first item, and the rules run even when the position is the current one.
#include "engine/RecordTypes.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

class QDateTime;
struct AppSettings;
struct RecordTask;

class RecordingChoices : public QObject {
    Q_OBJECT
public:
    static constexpr int kSourceCount = 3;  // "source_cb"
    static constexpr int kChannelCount = 2; // "channel_cb"
    static constexpr int kTagCount = 5;
    // The tag keys of the output file, in the order of the tag edits.
    static const wchar_t* TagKey(int tag);

    explicit RecordingChoices(QObject* parent = nullptr);

    // Takes the stored positions in the order source, format, bitrate, channels, rate (each one
    // runs the rules, so a later one picks from the lists an earlier one filled), the stored
    // tags that are not empty, and the export folder as stored.
    void Load(const AppSettings& settings);
    // Writes the positions, tag texts and export folder into `settings`.
    void Store(AppSettings& settings) const;

    void SelectSource(int position);
    void SelectFormat(int position);  // fills the bitrate list and selects its first item
    void SelectBitrate(int position); // fills the rate list and selects its first item
    void SelectChannels(int position);
    void SelectRate(int position);
    // The text of tag `tag` as typed; an emptied tag keeps its key with empty text.
    void SetTag(int tag, const QString& text);
    // Makes `folder` the export folder: the subfolder appended when missing, doubled
    // separators removed, the folder created.
    void SetExportFolder(const QString& folder);

    // A task's choices: source, format (when the program knows it), bitrate, channels and rate.
    // The task's channel count and rate are taken even when the lists hold no item for them.
    void ApplyTask(const RecordTask& task);
    // The parameters of a recording started at `now`: output path in the export folder
    // (created when missing), source, rate, channels, bitrate and tags.
    RecordParams NextParams(const QDateTime& now);

    int SourcePosition() const { return sourcePos_; }
    int FormatPosition() const { return formatPos_; }
    int BitratePosition() const { return bitratePos_; }
    int ChannelPosition() const { return channelPos_; }
    int RatePosition() const { return ratePos_; }
    const QStringList& BitrateItems() const { return bitrateItems_; }
    const QList<int>& RateItems() const { return rateItems_; }
    QString TagText(int tag) const;

    RecordSource Source() const { return source_; }
    const QString& Extension() const { return extension_; }
    // Rate, channels, bits per sample and tags of the next recording.
    const RecordParams& Params() const { return params_; }
    const QString& ExportFolder() const { return exportFolder_; }

signals:
    // A position, a list, a tag or the export folder changed.
    void Changed();

private:
    RecordSource source_ = RecordSource::Both;
    RecordParams params_;
    QString extension_;
    QString exportFolder_;
    QString tagTexts_[kTagCount];
    QStringList bitrateItems_;
    QList<int> rateItems_;
    int sourcePos_ = 2;
    int formatPos_ = 0;
    int bitratePos_ = 0;
    int channelPos_ = 1;
    int ratePos_ = 0;
};
