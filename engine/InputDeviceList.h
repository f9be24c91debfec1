#pragma once
// The microphones the settings dialog offers, a snapshot taken when it asks: the sound
// server's sources as the desktop's sound settings show them (by description, monitors of
// sinks left out, the default source first), recorded by their name.
// Thread: any; it reads the program's sound server session.
#include <string>
#include <vector>

struct InputDeviceChoice {
    std::string description; // what the list shows (UTF-8)
    std::string sourceName;  // the sound server's source name, what the settings store
};

// Empty when no sound server answers.
std::vector<InputDeviceChoice> ListInputDevices();
