#pragma once
// What the recordings list asks of the recording flow (the program's recording controller).
// Each operation runs on the UI thread and returns whether the action was carried out. An
// operation that asks the user first finds its entry again afterwards by its file: rows move
// while a prompt is open.
#include <QString>

class IListItemClickListener {
public:
    virtual ~IListItemClickListener() = default;

    // Play entry `index`, or stop it when it is the one playing. False when refused.
    virtual bool OnItemPlay(int index) = 0;
    // Ask whether to remove entry `index` (and maybe its file). True when the list may have
    // changed.
    virtual bool OnItemRemove(int index) = 0;
    // Give the file of entry `index` the name `newName` (file name only). True when it now has it.
    virtual bool OnItemRename(int index, const QString& newName) = 0;
};
