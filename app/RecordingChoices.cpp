#include "app/RecordingChoices.h"

#include "app/CSettingsStore.h"
#include "app/ExportFolder.h"
#include "library/RecordingName.h"
#include "tasks/RecordTask.h"

#include <QDateTime>

namespace {

// A position within a list of `count` items; the first item for one outside; -1 when the list
// is empty.
int PositionIn(int position, qsizetype count) {
    if (count <= 0) {
        return -1;
    }
    return position >= 0 && position < count ? position : 0;
}

RecordSource SourceOfItem(int item) {
    return item == 0   ? RecordSource::Microphone
           : item == 1 ? RecordSource::SystemSound
                       : RecordSource::Both;
}

int ItemOfSource(RecordSource source) {
    return source == RecordSource::Microphone ? 0 : source == RecordSource::SystemSound ? 1 : 2;
}

// The settings that keep the tags, in the order of TagKey.
QString AppSettings::*const kTagSettings[RecordingChoices::kTagCount] = {
    &AppSettings::title, &AppSettings::artist, &AppSettings::album, &AppSettings::date,
    &AppSettings::genre};

} // namespace

const wchar_t* RecordingChoices::TagKey(int tag) {
    static const wchar_t* const keys[kTagCount] = {L"TITLE", L"ARTIST", L"ALBUM", L"DATE",
                                                   L"GENRE"};
    return tag >= 0 && tag < kTagCount ? keys[tag] : L"";
}

RecordingChoices::RecordingChoices(QObject* parent) : QObject(parent) {
    params_.bitsPerSample = 16;
    params_.channels = ChannelsForItem(channelPos_);
    exportFolder_ = ExportFolder::Default();
    SelectFormat(formatPos_);
}

void RecordingChoices::Load(const AppSettings& settings) {
    // The stored positions are taken before the rules move them.
    const AppSettings stored = settings;
    SelectSource(stored.sourcePos);
    SelectFormat(stored.formatPos);
    SelectBitrate(stored.bitratePos);
    SelectChannels(stored.channelPos);
    SelectRate(stored.ratePos);
    for (int tag = 0; tag < kTagCount; ++tag) {
        const QString& text = stored.*kTagSettings[tag];
        if (!text.isEmpty()) { // an empty stored tag is never typed, so it sets no key
            SetTag(tag, text);
        }
    }
    exportFolder_ = stored.exportFolder.isEmpty() ? exportFolder_ : stored.exportFolder;
    emit Changed();
}

void RecordingChoices::Store(AppSettings& settings) const {
    settings.sourcePos = sourcePos_;
    settings.formatPos = formatPos_;
    settings.bitratePos = bitratePos_;
    settings.channelPos = channelPos_;
    settings.ratePos = ratePos_;
    for (int tag = 0; tag < kTagCount; ++tag) {
        settings.*kTagSettings[tag] = tagTexts_[tag];
    }
    settings.exportFolder = exportFolder_;
}

void RecordingChoices::SelectSource(int position) {
    sourcePos_ = PositionIn(position, kSourceCount);
    source_ = SourceOfItem(sourcePos_);
    emit Changed();
}

void RecordingChoices::SelectFormat(int position) {
    formatPos_ = PositionIn(position, kOutputFormatCount);
    const FormatInfo& info = FormatInfoFor(static_cast<OutputFormat>(formatPos_));
    extension_ = QString::fromWCharArray(info.extension);
    bitrateItems_.clear();
    for (const std::wstring& item : ::BitrateItems(info.format)) {
        bitrateItems_ << QString::fromStdWString(item);
    }
    SelectBitrate(0);
}

void RecordingChoices::SelectBitrate(int position) {
    const int item = PositionIn(position, bitrateItems_.size());
    if (item < 0) {
        return;
    }
    bitratePos_ = item;
    rateItems_.clear();
    for (int rate : SampleRateChoices(static_cast<OutputFormat>(formatPos_), bitratePos_)) {
        rateItems_ << rate;
    }
    if (!rateItems_.isEmpty()) {
        SelectRate(0);
    } else {
        emit Changed();
    }
}

void RecordingChoices::SelectChannels(int position) {
    channelPos_ = PositionIn(position, kChannelCount);
    params_.channels = ChannelsForItem(channelPos_);
    emit Changed();
}

void RecordingChoices::SelectRate(int position) {
    const int item = PositionIn(position, rateItems_.size());
    if (item < 0) {
        return;
    }
    ratePos_ = item;
    params_.sampleRate = rateItems_[item];
    emit Changed();
}

QString RecordingChoices::TagText(int tag) const {
    return tag >= 0 && tag < kTagCount ? tagTexts_[tag] : QString();
}

void RecordingChoices::SetTag(int tag, const QString& text) {
    if (tag < 0 || tag >= kTagCount) {
        return;
    }
    tagTexts_[tag] = text;
    params_.tags[TagKey(tag)] = text.toStdWString();
    emit Changed();
}

void RecordingChoices::SetExportFolder(const QString& folder) {
    exportFolder_ = ExportFolder::Normalize(folder);
    ExportFolder::Ensure(exportFolder_);
    emit Changed();
}

void RecordingChoices::ApplyTask(const RecordTask& task) {
    // Each choice is taken as a selection in its list would take it: the rules run only for a
    // position that changes, so an unchanged format keeps its bitrate and rate lists.
    const int sourceItem = PositionIn(ItemOfSource(task.source), kSourceCount);
    if (sourceItem != sourcePos_) {
        SelectSource(sourceItem);
    }

    // A format the program does not know (only a damaged task file holds one) is not taken:
    // the extension would not match any format and fail every later recording.
    OutputFormat format = OutputFormat::Mp3;
    if (FormatForExtension(task.format, format)) {
        extension_ = QString::fromStdWString(task.format);
        if (static_cast<int>(format) != formatPos_) {
            SelectFormat(static_cast<int>(format));
        }
    }

    const int bitrateItem = PositionIn(task.bitrateIndex, bitrateItems_.size());
    if (bitrateItem >= 0 && bitrateItem != bitratePos_) {
        SelectBitrate(bitrateItem);
    }

    const int channelItem = task.channels == 2 ? 1 : 0;
    if (channelItem != channelPos_) {
        SelectChannels(channelItem);
    }
    params_.channels = task.channels == 2 ? 2 : 1;

    int rateItem = -1;
    for (int i = 0; i < rateItems_.size(); ++i) {
        if (rateItems_[i] == task.sampleRate) {
            rateItem = i; // the last item carrying the rate
        }
    }
    if (rateItem >= 0 && rateItem != ratePos_) {
        SelectRate(rateItem);
    }
    params_.sampleRate = task.sampleRate; // the task's rate in any case
    emit Changed();
}

RecordParams RecordingChoices::NextParams(const QDateTime& now) {
    exportFolder_ = ExportFolder::Normalize(exportFolder_);
    ExportFolder::Ensure(exportFolder_);
    const QString path = RecordingName::NewRecordingPath(exportFolder_, now, extension_);
    RecordParams params = params_;
    params.outputPath = path.toStdWString();
    params.bitrateValue = BitrateValueFor(bitratePos_, ExtensionOf(params.outputPath));
    params.source = source_;
    return params;
}
