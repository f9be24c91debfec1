/*
 * Builds property lists in two layers: the application's entries, and for a stream the media
 * entries added on top of them.
 */
#include "engine/PulseProplist.h"

#include "engine/PulseContext.h"

PulseProplist ApplicationProperties() {
    PulseProplist list(pa_proplist_new());
    // A null list is handed on without entries, here and in StreamProperties, so a caller has to
    // test the result.
    if (list) {
        pa_proplist_sets(list.get(), PA_PROP_APPLICATION_NAME, kPulseApplicationName);
        pa_proplist_sets(list.get(), PA_PROP_APPLICATION_ICON_NAME, kPulseApplicationIcon);
        pa_proplist_sets(list.get(), PA_PROP_APPLICATION_ID, kPulseApplicationId);
    }
    return list;
}

PulseProplist StreamProperties(const char* mediaName, const char* mediaRole) {
    PulseProplist list = ApplicationProperties();
    if (list) {
        pa_proplist_sets(list.get(), PA_PROP_MEDIA_NAME, mediaName);
        pa_proplist_sets(list.get(), PA_PROP_MEDIA_ROLE, mediaRole);
        pa_proplist_sets(list.get(), PA_PROP_MEDIA_ICON_NAME, kPulseApplicationIcon);
    }
    return list;
}
