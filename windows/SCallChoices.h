#pragma once
// The call page's choices of the settings dialog for watching calls: "录音时一方无声音时提醒"
// ("chk_silence", stored as "silencewatch"), "检测到通话时" ("call_cb": "不做任何事", "提醒我录音",
// "自动录音"; "callstart" 0, 1, 2) and the programs never treated as calls ("edit_callignore":
// process binaries separated by ';'; "callignore"). It shows values and reports every change;
// it stores nothing. UI thread only.
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;

class SCallChoices : public QWidget {
    Q_OBJECT
public:
    explicit SCallChoices(QWidget* parent = nullptr);

    // Shows the values without reporting them as changes.
    void Show(bool silenceWatch, int callStart, const QStringList& callIgnore);

    // The binaries of a text as the user types it: separated by ';' (or ','), trimmed, empty
    // ones left out.
    static QStringList ParseBinaries(const QString& text);

signals:
    void silenceWatchChanged(bool on);
    void callStartChanged(int choice);
    void callIgnoreChanged(const QStringList& binaries);

private:
    QCheckBox* silence_ = nullptr;
    QComboBox* callStart_ = nullptr;
    QLineEdit* callIgnore_ = nullptr;
};
