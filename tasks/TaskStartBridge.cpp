#include "tasks/TaskStartBridge.h"

TaskStartBridge::TaskStartBridge(QObject* parent) : QObject(parent) {}

void TaskStartBridge::OnTaskStartRequested() {
    // Receivers connect with Qt::QueuedConnection; emitting from this thread only posts.
    emit StartRequested();
}
