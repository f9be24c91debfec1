/*
 * Keeps a list of applications in step with two callbacks, one naming the applications and one
 * giving a level for each. A timer that runs only while the panel is shown calls Refresh, which
 * finds or creates the row of each binary and then writes its texts and its level. Rows are keyed
 * by the binary stored in the item and are not removed, so a tick outlasts an application that
 * stops playing. The radio buttons and the ticks together are the choice, which SetChosen writes
 * and Chosen reads back.
 */
#include "windows/CaptureAppsPanel.h"

#include <QColor>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

// Holds the row's binary apart from its label, since the label may also carry a name or a remark.
constexpr int kBinaryRole = Qt::UserRole + 1;
constexpr int kNameColumn = 0;
constexpr int kLevelColumn = 1;

} // namespace

CaptureAppsPanel::CaptureAppsPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("panel_captureapps"));
    // The page is as wide as the dialog; the list's columns and the texts of a longer language
    // never widen it (the other page's rows would be squeezed).
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto* label = new QLabel(tr("系统声音来源："), this);
    label->setObjectName(QStringLiteral("lbl_appsource"));
    layout->addWidget(label);
    all_ = new QRadioButton(tr("全部系统声音"), this);
    all_->setObjectName(QStringLiteral("radio_allsound"));
    some_ = new QRadioButton(tr("仅录制选中的应用程序："), this);
    some_->setObjectName(QStringLiteral("radio_someapps"));
    all_->setChecked(true);
    layout->addWidget(all_);
    layout->addWidget(some_);
    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("tree_apps"));
    list_->setColumnCount(2);
    list_->setHeaderHidden(true);
    list_->setRootIsDecorated(false);
    list_->setIndentation(12);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setFixedHeight(120);
    // The last column would otherwise take the spare width; it belongs to the name column, while
    // the level column stays at 70.
    list_->header()->setStretchLastSection(false);
    list_->header()->setSectionResizeMode(kNameColumn, QHeaderView::Stretch);
    list_->header()->setSectionResizeMode(kLevelColumn, QHeaderView::Fixed);
    list_->header()->resizeSection(kLevelColumn, 70);
    list_->setToolTip(tr("正在播放或播放过声音的应用程序"));
    layout->addWidget(list_);
    // One connection is enough: radio buttons with the same parent exclude each other, so choosing
    // some_ toggles all_ as well.
    connect(all_, &QRadioButton::toggled, this, [this] { UpdateEnabled(); });
    connect(list_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        // Ticking an application chooses applications.
        if (column == kNameColumn && item->checkState(kNameColumn) == Qt::Checked) {
            some_->setChecked(true);
        }
    });
    timer_ = new QTimer(this);
    // Only the interval is set here; showEvent starts the timer.
    timer_->setInterval(kRefreshMs);
    connect(timer_, &QTimer::timeout, this, &CaptureAppsPanel::Refresh);
    // all_ was checked before its signal was connected, so the first greying has to be done by
    // hand.
    UpdateEnabled();
}

// Refreshes at once, so the rows do not wait for the next timer tick.
void CaptureAppsPanel::SetSources(AppsFn apps, LevelFn level) {
    apps_ = std::move(apps);
    level_ = std::move(level);
    Refresh();
}

// A binary without a row gets one from ItemFor, so a stored choice is listed and ticked even
// before that application has played. Empty names are skipped.
void CaptureAppsPanel::SetChosen(const QStringList& binaries) {
    for (const QString& binary : binaries) {
        if (!binary.isEmpty()) {
            ItemFor(binary)->setCheckState(kNameColumn, Qt::Checked);
        }
    }
    (binaries.isEmpty() ? all_ : some_)->setChecked(true);
    UpdateEnabled();
    Refresh();
}

// Ticks count only while some_ is chosen; they stay in the list when the user goes back to all
// sound. The result holds the stored binaries in row order, not the labels.
QStringList CaptureAppsPanel::Chosen() const {
    QStringList chosen;
    if (all_->isChecked()) {
        return chosen;
    }
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* item = list_->topLevelItem(i);
        if (item->checkState(kNameColumn) == Qt::Checked) {
            chosen << item->data(kNameColumn, kBinaryRole).toString();
        }
    }
    return chosen;
}

// Maps decibels linearly from -60..0 to 0..100. A peak of 0.1 is -20 dB, so (−20 + 60) * 100 / 60
// = 66.7 gives 67; 0.5 is about -6 dB and gives 90.
int CaptureAppsPanel::LevelPosition(float peak) {
    // Keeps zero away from the logarithm; written as a negation so that NaN ends up here too.
    if (!(peak > 0.001F)) {
        return 0;
    }
    const double db = 20.0 * std::log10(std::min(1.0, static_cast<double>(peak)));
    return std::clamp(static_cast<int>(std::lround((db + 60.0) * 100.0 / 60.0)), 0, 100);
}

void CaptureAppsPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Brings the rows up to date immediately instead of one interval after the panel appears.
    Refresh();
    timer_->start();
}

void CaptureAppsPanel::hideEvent(QHideEvent* event) {
    // Nobody sees the levels now, so the callbacks are not polled until the next showEvent.
    timer_->stop();
    QWidget::hideEvent(event);
}

void CaptureAppsPanel::UpdateEnabled() {
    // The list must go on taking ticks while all sound is chosen, because a tick is what switches
    // the choice over. Only the text colour changes.
    list_->setEnabled(true);
    // The list stays readable (its levels help to find the call) but greys out while all
    // system sound is chosen.
    list_->setStyleSheet(all_->isChecked() ? QStringLiteral("QTreeWidget { color: #999; }")
                                           : QString());
}

// Returns the row of a binary, adding it at the end when there is none, so the result is never
// null. A new row is unticked, labelled with the binary and marked as not playing until ShowEntry
// and ShowLevel fill it.
QTreeWidgetItem* CaptureAppsPanel::ItemFor(const QString& binary) {
    for (int i = 0; i < list_->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list_->topLevelItem(i);
        if (item->data(kNameColumn, kBinaryRole).toString() == binary) {
            return item;
        }
    }
    auto* item = new QTreeWidgetItem(list_);
    item->setData(kNameColumn, kBinaryRole, binary);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
    item->setCheckState(kNameColumn, Qt::Unchecked);
    item->setText(kNameColumn, binary);
    item->setIcon(kNameColumn, QIcon::fromTheme(QStringLiteral("audio-x-generic")));
    ShowLevel(item, false, 0.0F);
    return item;
}

void CaptureAppsPanel::ShowEntry(QTreeWidgetItem* item, const PlayedApplication& app) {
    const QString binary = QString::fromStdString(app.binary);
    const QString name = app.name.empty() ? binary : QString::fromStdString(app.name);
    // A name "Foo" with the binary "foo" reads "Foo (foo)"; an empty or equal name shows the
    // binary once.
    QString text = name == binary ? name : QStringLiteral("%1 (%2)").arg(name, binary);
    QString tip = tr("进程：%1").arg(binary);
    if (app.lookAlike) {
        text += tr("（多个程序共用，无法分开录制）");
        tip += QLatin1Char('\n') + tr("使用 %1 的程序都会一起录制").arg(binary);
    }
    // Refresh comes by ten times a second, so an unchanged label is left alone.
    if (item->text(kNameColumn) != text) {
        item->setText(kNameColumn, text);
    }
    item->setToolTip(kNameColumn, tip);
    // Without an icon name the row keeps the icon it has, at first the generic one from ItemFor.
    if (!app.iconName.empty()) {
        const QIcon icon = QIcon::fromTheme(QString::fromStdString(app.iconName),
                                            QIcon::fromTheme(QStringLiteral("audio-x-generic")));
        item->setIcon(kNameColumn, icon);
    }
    // What tells the programs behind a shared binary apart: one row each.
    if (app.lookAlike && item->childCount() != static_cast<int>(app.programs.size())) {
        // takeChildren() hands the old rows over to the caller, so they are deleted here.
        qDeleteAll(item->takeChildren());
        for (const std::string& program : app.programs) {
            auto* child = new QTreeWidgetItem(item);
            child->setFlags(Qt::ItemIsEnabled);
            child->setText(kNameColumn, QString::fromStdString(program));
            child->setToolTip(kNameColumn, QString::fromStdString(program));
            child->setForeground(kNameColumn, QColor(0x88, 0x88, 0x88));
        }
        // Top-level rows have no expand arrow (root decoration is off), so the rows below are
        // opened from code.
        item->setExpanded(true);
    }
}

// Switches the level column between a text and a bar. The bar is created when playing starts,
// reused while it lasts and removed when it stops, so the presence of the widget tells which state
// is shown.
void CaptureAppsPanel::ShowLevel(QTreeWidgetItem* item, bool playing, float peak) {
    auto* bar = qobject_cast<QProgressBar*>(list_->itemWidget(item, kLevelColumn));
    if (!playing) {
        if (bar) {
            list_->removeItemWidget(item, kLevelColumn);
        }
        item->setText(kLevelColumn, tr("未在播放"));
        item->setForeground(kLevelColumn, QColor(0x99, 0x99, 0x99));
        return;
    }
    if (!bar) {
        // Clears the "not playing" text, which would otherwise remain in the cell behind the bar.
        item->setText(kLevelColumn, QString());
        bar = new QProgressBar;
        bar->setObjectName(QStringLiteral("bar_app"));
        bar->setRange(0, 100);
        bar->setTextVisible(false);
        bar->setFixedHeight(8);
        // The list takes ownership of the bar.
        list_->setItemWidget(item, kLevelColumn, bar);
    }
    bar->setValue(LevelPosition(peak));
}

void CaptureAppsPanel::Refresh() {
    if (!apps_) {
        return;
    }
    // Changes made here must not reach the itemChanged handler: a new label on a ticked row would
    // look like a fresh tick and switch the choice from all sound to chosen applications.
    const QSignalBlocker block(list_);
    std::vector<PlayedApplication> apps = apps_();
    for (const PlayedApplication& app : apps) {
        QTreeWidgetItem* item = ItemFor(QString::fromStdString(app.binary));
        ShowEntry(item, app);
        // Without a level source, playing applications show an empty bar.
        const float peak = level_ ? level_(app.binary) : 0.0F;
        ShowLevel(item, app.playingStreams > 0, peak);
    }
}
