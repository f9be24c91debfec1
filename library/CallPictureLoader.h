#pragma once
// Hands out the pictures of recorded calls: a stored one at once, otherwise it computes the
// picture on a thread of its own pool (never the UI thread), stores it, and reports it when
// done. One computation per recording at a time, one recording after the other; a request
// still waiting when another recording is asked for is dropped (the user went on through the
// list), so the recording asked for last never waits behind them. A recording that cannot be
// read is reported with an empty picture and the reason. UI thread, except the pool's work.
#include "engine/CallPicture.h"
#include "library/CallPictureCache.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class CallPictureLoader : public QObject {
    Q_OBJECT
public:
    explicit CallPictureLoader(CallPictureCache& cache, QObject* parent = nullptr);
    // Stops the computations under way and waits for them.
    ~CallPictureLoader() override;

    // Asks for the picture of the recording at `path`: Ready comes before this returns when it
    // is stored, later otherwise. True when it came at once.
    bool Request(const QString& path);
    // Whether a picture of `path` is being computed.
    bool Busy(const QString& path) const { return running_.contains(path); }

    CallPictureCache& Cache() { return cache_; }

signals:
    // The picture of `path`; `error` says why the recording could not be read (the picture
    // is then empty).
    void Ready(const QString& path, const CallPicture& picture, const QString& error);

private:
    // What the pool's work reads: the recording asked for last.
    struct Wanted {
        std::mutex lock;
        QString path;
    };

    // `result` is empty when the request was dropped before it started.
    void Finished(const QString& path, const std::optional<CallPictureResult>& result);

    CallPictureCache& cache_;
    QThreadPool pool_;
    QSet<QString> running_;
    // Set when the loader goes: computations under way give up.
    std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<Wanted> wanted_ = std::make_shared<Wanted>();
};
