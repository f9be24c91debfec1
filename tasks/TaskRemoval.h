#pragma once
// The removal both task dialogs offer: a confirmation prompt over the dialog, then the task
// store's RemoveTask.
#include <string>

class CTriggerTask;
class QWidget;

// True when the user confirmed and the task was removed from the store.
bool ConfirmTaskRemoval(QWidget* dialog, CTriggerTask& store, const std::wstring& startText);
