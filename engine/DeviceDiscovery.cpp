#include "engine/DeviceDiscovery.h"

#include "engine/LoopbackRule.h"
#include "engine/PaLock.h"

#include <portaudio.h>

#include <algorithm>
#include <string>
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

DiscoveredDevices DeviceDiscovery::Discover(int chosenInputDevice,
                                            const std::string& chosenSource) {
    DiscoveredDevices found;
    {
        const PaLock lock;
        // A chosen device that is gone (or no input any more) gives way to the default input,
        // so a stale choice never keeps the microphone from being recorded.
        found.inputDevice = chosenInputDevice >= 0 && IsInputDevice(chosenInputDevice)
                                ? chosenInputDevice
                                : Pa_GetDefaultInputDevice();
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
    }
    ServerDevices server = AskServer(kServerTimeoutMs, chosenSource);
    if (found.loopbackDevice < 0) {
        found.monitor = std::move(server.monitor);
    }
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

void DeviceDiscovery::CaptureFormat(int device, const DiscoveredDevices& found, int maxChannels,
                                    int& channels, double& sampleRate) {
    const PaLock lock;
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    channels = std::min(info->maxInputChannels, maxChannels);
    sampleRate = info->defaultSampleRate;
    const std::string name = info->name ? info->name : "";
    const PaHostApiInfo* hostApi = Pa_GetHostApiInfo(info->hostApi);
    if (!found.serverSource || !hostApi || hostApi->type != paALSA ||
        (name != "default" && name != "pulse")) {
        return;
    }
    PaStreamParameters input{};
    input.device = device;
    input.channelCount =
        std::min({found.serverSource->channels, info->maxInputChannels, maxChannels});
    input.sampleFormat = paInt16;
    input.suggestedLatency = info->defaultLowInputLatency;
    const auto serverRate = static_cast<double>(found.serverSource->sampleRate);
    if (Pa_IsFormatSupported(&input, nullptr, serverRate) == paFormatIsSupported) {
        channels = input.channelCount;
        sampleRate = serverRate;
    }
}

bool DeviceDiscovery::IsInputDevice(int device) {
    const PaLock lock;
    if (device < 0 || device >= Pa_GetDeviceCount()) {
        return false;
    }
    const PaDeviceInfo* info = Pa_GetDeviceInfo(device);
    return info != nullptr && info->maxInputChannels > 0;
}
