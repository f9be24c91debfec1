#include "engine/DeviceDiscovery.h"

#include "engine/LoopbackRule.h"

#include <portaudio.h>

#include <vector>

namespace {

// Devices of `hostApi` in the host API's order, or every device when hostApi < 0.
std::vector<LoopbackCandidate> ListCandidates(PaHostApiIndex hostApi) {
    std::vector<LoopbackCandidate> candidates;
    if (hostApi >= 0) {
        const PaHostApiInfo* info = Pa_GetHostApiInfo(hostApi);
        const int count = info ? info->deviceCount : 0;
        for (int i = 0; i < count; ++i) {
            const PaDeviceIndex device = Pa_HostApiDeviceIndexToDeviceIndex(hostApi, i);
            const PaDeviceInfo* deviceInfo = device >= 0 ? Pa_GetDeviceInfo(device) : nullptr;
            if (deviceInfo) {
                candidates.push_back({device, deviceInfo->name ? deviceInfo->name : "",
                                      deviceInfo->maxInputChannels});
            }
        }
        return candidates;
    }
    const int count = Pa_GetDeviceCount();
    for (PaDeviceIndex device = 0; device < count; ++device) {
        const PaDeviceInfo* deviceInfo = Pa_GetDeviceInfo(device);
        if (deviceInfo) {
            candidates.push_back(
                {device, deviceInfo->name ? deviceInfo->name : "", deviceInfo->maxInputChannels});
        }
    }
    return candidates;
}

} // namespace

DiscoveredDevices DeviceDiscovery::Discover(int chosenInputDevice) {
    DiscoveredDevices found;
    found.inputDevice = chosenInputDevice >= 0 ? chosenInputDevice : Pa_GetDefaultInputDevice();
    found.outputDevice = Pa_GetDefaultOutputDevice();
    if (found.inputDevice < 0) {
        found.inputDevice = -1;
    }
    if (found.outputDevice < 0) {
        found.outputDevice = -1;
    }

    std::string outputName;
    if (const PaDeviceInfo* output =
            found.outputDevice >= 0 ? Pa_GetDeviceInfo(found.outputDevice) : nullptr) {
        outputName = output->name ? output->name : "";
    }

    // The WASAPI host API, where the library has it, supplies the default input and the
    // loopback inputs; elsewhere the library's default input stands in, and the loopback
    // rule runs over every device the library lists.
    const PaHostApiIndex wasapi = Pa_HostApiTypeIdToHostApiIndex(paWASAPI);
    if (wasapi >= 0) {
        const PaHostApiInfo* info = Pa_GetHostApiInfo(wasapi);
        found.wasapiInputDevice = info ? info->defaultInputDevice : -1;
    } else {
        found.wasapiInputDevice = Pa_GetDefaultInputDevice();
    }
    if (found.wasapiInputDevice < 0) {
        found.wasapiInputDevice = -1;
    }
    found.loopbackDevice = FindLoopbackDevice(outputName, ListCandidates(wasapi), -1);
    if (found.loopbackDevice < 0) {
        found.monitor = DefaultSinkMonitor(kServerTimeoutMs);
    }
    return found;
}

std::optional<PulseSourceInfo> DeviceDiscovery::DefaultSinkMonitor(int timeoutMs) {
    PulseMainloop loop;
    if (!loop.Ok()) {
        return std::nullopt;
    }
    PulseContext context(loop);
    if (!context.Connect(timeoutMs)) {
        return std::nullopt;
    }
    return context.DefaultSinkMonitor(timeoutMs);
}

bool DeviceDiscovery::IsInputDevice(int device) {
    if (device < 0 || device >= Pa_GetDeviceCount()) {
        return false;
    }
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    return info != nullptr && info->maxInputChannels > 0;
}
