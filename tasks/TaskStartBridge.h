#pragma once
// Turns the scheduler's start request (made on its own thread, or on the UI thread when the
// program ticks it) into a Qt signal, which the main window receives queued on the UI thread.
// The scheduler never waits for the receiver.
#include "tasks/ITaskStartListener.h"

#include <QObject>

class TaskStartBridge : public QObject, public ITaskStartListener {
    Q_OBJECT
public:
    explicit TaskStartBridge(QObject* parent = nullptr);
    void OnTaskStartRequested() override; // the scheduler's thread

signals:
    void StartRequested();
};
