#include "library/CallPictureLoader.h"

#include <QFile>
#include <QMetaObject>

namespace {
// Each computation reads two track files on two threads: one at a time keeps the two cores.
constexpr int kPictureComputations = 1;
} // namespace

CallPictureLoader::CallPictureLoader(CallPictureCache& cache, QObject* parent)
    : QObject(parent), cache_(cache) {
    pool_.setMaxThreadCount(kPictureComputations);
    qRegisterMetaType<CallPicture>("CallPicture");
}

CallPictureLoader::~CallPictureLoader() {
    stop_->store(true);
    pool_.waitForDone();
}

bool CallPictureLoader::Request(const QString& path) {
    if (std::optional<CallPicture> stored = cache_.Read(path)) {
        emit Ready(path, *stored, QString());
        return true;
    }
    {
        std::lock_guard<std::mutex> guard(wanted_->lock);
        wanted_->path = path;
    }
    if (running_.contains(path)) {
        return false;
    }
    running_.insert(path);
    pool_.start([this, path, stop = stop_, wanted = wanted_] {
        bool dropped = false;
        {
            std::lock_guard<std::mutex> guard(wanted->lock);
            dropped = wanted->path != path;
        }
        std::optional<CallPictureResult> result;
        if (!dropped) {
            result = ComputeCallPicture(QFile::encodeName(path).toStdString(), stop.get());
        }
        if (stop->load()) {
            return;
        }
        // The loader outlives its pool's work (its destructor waits), and a call queued to it
        // is dropped should it go first.
        QMetaObject::invokeMethod(
            this, [this, path, result] { Finished(path, result); }, Qt::QueuedConnection);
    });
    return false;
}

void CallPictureLoader::Finished(const QString& path,
                                 const std::optional<CallPictureResult>& result) {
    running_.remove(path);
    if (!result) {
        return; // dropped before it started; asked for again, it starts anew
    }
    if (result->error.empty()) {
        cache_.Write(path, result->picture);
    }
    emit Ready(path, result->picture, QString::fromStdString(result->error));
}
