// Aural call-outs: configuration events (annunciator, horn, autothrust, autopilot, flaps,
// gear), the take-off speeds and the radio-altitude countdown with approaching minimums
// and minimums. Runs on the module's worker every 300 ms, from the catalogue's reader
// copy and the aircraft profile; sounds are wave files under the base path's "Simtap"
// folder.
#pragma once

#include <string>
#include <string_view>

namespace plugin {

// Finds and checks every sound file once and opens a 15 s silence window.
void InitCallouts();
// Whether the named file is under the sound folder (case-insensitive) and a whole sound;
// logs the answer, and what is wrong with a damaged file.
bool WavExists(std::string_view name);
// Lines the named file up to play asynchronously unless it is absent or damaged or the
// silence window is open. It starts at the end of the step once no other call-out plays,
// the countdown before chimes and other call-outs. When its turn comes it is dropped if it
// is no longer true (a height: the aircraft climbed back above it, or went below the next
// lower height while it waited) or, for a height figure, if it came due over a second ago.
// It is dropped at once when a lower countdown figure comes due behind it, or the same
// call-out again (the newer one waits); a countdown figure due after a lower one was called
// (the minimums go first) is passed, and dropped too.
void Play(std::string_view name, bool present);
// One 300 ms step; at its end the first call-out waiting starts, if the last one has ended.
void RunCallouts();
// Clears the armed and played flags of all call-outs, and the waiting ones.
void ResetCallouts();

void CheckCallouts();
void TakeOffCallouts();
void AltitudeCallouts();

// The folder the sounds are looked up in: base path + "/Simtap/".
std::string SoundFolder();

}  // namespace plugin
