#pragma once
// The choice of the system sound's source on the settings dialog's call page: "全部系统声音"
// (everything the computer plays) or the sound of chosen applications alone. The list shows
// the applications that play or have played since the program started, by name and icon,
// with a live level beside each so that the user can see which one is the call; a chosen
// application that does not play now stays in the list, marked as not playing. Applications
// that share one process binary (Electron-based ones) are one entry: its rows below say which
// programs were seen behind it, and that they are recorded together.
//
// The choice is the list of process binaries (`application.process.binary`), as stored in
// "captureapps"; empty for all system sound. UI thread only.
#include "engine/PlayedApplications.h"

#include <QStringList>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

class QRadioButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

class CaptureAppsPanel : public QWidget {
    Q_OBJECT
public:
    using AppsFn = std::function<std::vector<PlayedApplication>()>;
    // The peak (0..1) of a binary's streams now.
    using LevelFn = std::function<float(const std::string&)>;
    // How often the list and its levels are brought up to date.
    static constexpr int kRefreshMs = 100;

    explicit CaptureAppsPanel(QWidget* parent = nullptr);

    // Where the applications and their levels come from (either may be empty).
    void SetSources(AppsFn apps, LevelFn level);
    // Shows `binaries` as the choice (empty: all system sound).
    void SetChosen(const QStringList& binaries);
    // The choice as shown: empty for all system sound (also when no application is ticked).
    QStringList Chosen() const;
    // Brings the list up to date (the panel's timer calls it while it is shown).
    void Refresh();

    // The bar position (0..100) for a peak: -60 dBFS and below at 0, full scale at 100.
    static int LevelPosition(float peak);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTreeWidgetItem* ItemFor(const QString& binary);
    void ShowEntry(QTreeWidgetItem* item, const PlayedApplication& app);
    void ShowLevel(QTreeWidgetItem* item, bool playing, float peak);
    void UpdateEnabled();

    AppsFn apps_;
    LevelFn level_;
    QRadioButton* all_ = nullptr;
    QRadioButton* some_ = nullptr;
    QTreeWidget* list_ = nullptr;
    QTimer* timer_ = nullptr;
};
