/*
 * Turns the session's model of the server's sources into a list to choose from, which Find then
 * searches by exact name.
 */
#include "engine/PulseSourceList.h"

#include "engine/SoundServer.h"

#include <algorithm>

std::vector<PulseSourceInfo> PulseSourceList::Take(int timeoutMs) {
    const std::shared_ptr<SoundServer> server = SoundServer::Acquire();
    // Both waits get the full timeout, so with 500 ms the call can take about a second.
    if (!server->WaitConnected(timeoutMs) || !server->Sync(timeoutMs)) {
        return {};
    }
    const std::optional<PulseSourceInfo> defaultSource = server->Model().DefaultSourceInfo();
    const std::string defaultName = defaultSource ? defaultSource->name : std::string();
    std::vector<PulseSourceInfo> all = server->Model().Sources();
    std::vector<PulseSourceInfo> listed;
    for (PulseSourceInfo& source : all) {
        // Without a known default the name is empty, and a source without a name must not pass for
        // it.
        const bool isDefault = !defaultName.empty() && source.name == defaultName;
        if (source.isMonitor && !isDefault) {
            continue;
        }
        if (source.description.empty()) {
            source.description = source.name;
        }
        if (isDefault) {
            // Sources a, b and c with b the default come out as b, a, c.
            listed.insert(listed.begin(), std::move(source));
        } else {
            listed.push_back(std::move(source));
        }
    }
    return listed;
}

const PulseSourceInfo* PulseSourceList::Find(const std::vector<PulseSourceInfo>& sources,
                                             const std::string& name) {
    if (name.empty()) {
        return nullptr;
    }
    const auto found =
        std::find_if(sources.begin(), sources.end(),
                     [&](const PulseSourceInfo& source) { return source.name == name; });
    // Points into the caller's vector, so it is valid only until that vector changes or goes.
    return found == sources.end() ? nullptr : &*found;
}
