#pragma once
// Turns SIGTERM, SIGINT and SIGHUP (logout, shutdown, kill, Ctrl+C) into a Qt signal on the UI
// thread, so the program ends through its own exit path (recording finished and listed, task
// state written) instead of being cut off. The handler only writes the signal's number into a
// socket pair; a QSocketNotifier reads it in the event loop. One instance per process; the
// earlier handlers come back when it goes.
#include <QObject>

#include <csignal>
#include <memory>

class QSocketNotifier;

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;
    TerminationSignals(const TerminationSignals&) = delete;
    TerminationSignals& operator=(const TerminationSignals&) = delete;

    // Whether the handlers are in place (false when the socket pair could not be made).
    bool IsInstalled() const { return installed_; }

signals:
    void Received(int signalNumber);

private:
    void OnReadable();

    static constexpr int kSignals[] = {SIGTERM, SIGINT, SIGHUP};
    struct sigaction previous_[3] = {};
    int fds_[2] = {-1, -1}; // [0] read in the event loop, [1] written by the handler
    std::unique_ptr<QSocketNotifier> notifier_;
    bool installed_ = false;
};
