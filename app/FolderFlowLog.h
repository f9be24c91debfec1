#pragma once
// The flow's log as the program keeps it: dated records appended to "exception.log" in the
// folder "log" under the data folder it was made with (StartFailureLog::Write).
#include "app/IFlowLog.h"

class FolderFlowLog : public IFlowLog {
public:
    explicit FolderFlowLog(QString dataFolder);

    void Write(const QString& message) override;

private:
    QString dataFolder_;
};
