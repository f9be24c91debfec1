/*
 * Ties the list to its file: EntriesChanged triggers a save, while Load's SetEntries does not send
 * it and so writes nothing back.
 */
#include "library/HistoryKeeper.h"

#include "library/MainAdapter.h"

HistoryKeeper::HistoryKeeper(MainAdapter& list, const QString& filePath, QObject* parent)
    : QObject(parent), list_(list), store_(filePath) {
    connect(&list_, &MainAdapter::EntriesChanged, this, [this] { Save(); });
}

void HistoryKeeper::Load() {
    list_.SetEntries(store_.Load());
}

bool HistoryKeeper::Save() const {
    return store_.Save(list_.Entries());
}
