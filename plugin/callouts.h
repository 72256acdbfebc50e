// Aural call-outs: configuration events (annunciator, horn, autothrust, autopilot, flaps,
// gear), the take-off speeds and the radio-altitude countdown with approaching minimums
// and minimums. Runs on the module's worker every 300 ms, from the catalogue's reader
// copy and the aircraft profile; sounds are wave files under the base path's "Simtap"
// folder.
#pragma once

#include <string>
#include <string_view>

namespace plugin {

// Finds every sound file once and opens a 15 s silence window.
void InitCallouts();
// Whether the named file is under the sound folder (case-insensitive); logs the answer.
bool WavExists(std::string_view name);
// Plays the named file asynchronously unless it is absent or the silence window is open.
void Play(std::string_view name, bool present);
// One 300 ms step.
void RunCallouts();
// Clears the armed and played flags of all call-outs.
void ResetCallouts();

void CheckCallouts();
void TakeOffCallouts();
void AltitudeCallouts();

// The folder the sounds are looked up in: base path + "/Simtap/".
std::string SoundFolder();

}  // namespace plugin
