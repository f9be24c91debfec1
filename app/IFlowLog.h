#pragma once
// Where the recording flow writes what is worth explaining afterwards (a start that failed, a
// split part that could not be opened). The program's one (FolderFlowLog) appends to the log in
// its data folder; flow tests keep the records in memory. UI thread only.
#include <QString>

class IFlowLog {
public:
    virtual ~IFlowLog() = default;

    // Appends `message` as one record.
    virtual void Write(const QString& message) = 0;
};
