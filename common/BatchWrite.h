#pragma once
// Collects the writes of one operation on an INI object and writes them to the file at once:
// one atomic replacement instead of one per key. Commit() ends it early and tells whether the
// write succeeded; otherwise it is written when the object goes.
#include "common/CFileIni.h"

class BatchWrite {
public:
    explicit BatchWrite(CFileIni& ini) : ini_(ini) { ini_.BeginBatch(); }
    ~BatchWrite() {
        if (!committed_) {
            ini_.CommitBatch();
        }
    }
    BatchWrite(const BatchWrite&) = delete;
    BatchWrite& operator=(const BatchWrite&) = delete;

    bool Commit() {
        committed_ = true;
        return ini_.CommitBatch();
    }

private:
    CFileIni& ini_;
    bool committed_ = false;
};
