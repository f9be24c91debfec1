#pragma once
// Owner of a libpulse property list, and the properties by which the desktop's volume
// control shows the program's connections and streams (its name and icon, and what each
// stream is for) instead of a generic client.
#include <pulse/proplist.h>

#include <memory>

struct PulseProplistDeleter {
    void operator()(pa_proplist* list) const { pa_proplist_free(list); }
};
using PulseProplist = std::unique_ptr<pa_proplist, PulseProplistDeleter>;

// The program's name, icon and id, for a connection (pa_context).
PulseProplist ApplicationProperties();
// A stream's properties: the program's, its name (`media.name`) and its `media.role`.
PulseProplist StreamProperties(const char* mediaName, const char* mediaRole);
