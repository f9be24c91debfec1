#include "engine/DeviceDiscovery.h"

#include "engine/PulseMainloop.h"

#include <utility>

DiscoveredDevices DeviceDiscovery::Discover(const std::string& chosenSource) {
    DiscoveredDevices found;
    found.requestedSource = chosenSource;
    ServerDevices server = AskServer(kServerTimeoutMs, chosenSource);
    found.monitor = std::move(server.monitor);
    if (server.chosen) {
        found.microphoneSource = server.chosen->name;
        found.serverSource = std::move(server.chosen);
    } else {
        found.serverSource = std::move(server.source);
    }
    return found;
}

DeviceDiscovery::ServerDevices DeviceDiscovery::AskServer(int timeoutMs,
                                                          const std::string& chosenSource) {
    ServerDevices devices;
    PulseMainloop loop;
    if (!loop.Ok()) {
        return devices;
    }
    PulseContext context(loop);
    if (!context.Connect(timeoutMs)) {
        return devices;
    }
    devices.monitor = context.DefaultSinkMonitor(timeoutMs);
    devices.source = context.DefaultSource(timeoutMs);
    if (!chosenSource.empty()) {
        for (PulseSourceInfo& source : context.Sources(timeoutMs)) {
            if (source.name == chosenSource && source.sampleRate > 0 && source.channels > 0) {
                devices.chosen = std::move(source);
                break;
            }
        }
    }
    return devices;
}
