#pragma once
// The owner of a task list: asked to remove a task when its row's remove button is clicked.
#include <string>

class ITaskListItemClickListener {
public:
    virtual ~ITaskListItemClickListener() = default;
    // True when the task was removed (the list then drops the row). UI thread.
    virtual bool OnTaskRemove(const std::wstring& name, const std::wstring& startText) = 0;
};
