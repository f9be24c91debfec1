#include "app/FolderFlowLog.h"

#include "app/StartFailureLog.h"

#include <utility>

FolderFlowLog::FolderFlowLog(QString dataFolder) : dataFolder_(std::move(dataFolder)) {}

void FolderFlowLog::Write(const QString& message) {
    // A record that cannot be written is lost; the flow goes on as it would without it.
    StartFailureLog::Write(dataFolder_, message);
}
