#pragma once
// Turns the scheduler's start request (made on its own thread) into a Qt signal, which the
// main window receives queued on the UI thread. The scheduler never waits for the receiver.
#include "tasks/ITaskStartListener.h"

#include <QObject>

class TaskStartBridge : public QObject, public ITaskStartListener {
    Q_OBJECT
public:
    explicit TaskStartBridge(QObject* parent = nullptr);
    void OnTaskStartRequested() override; // scheduler thread

signals:
    void StartRequested();
};
