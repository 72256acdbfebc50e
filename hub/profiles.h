// The hub's current aircraft profile: chosen from the model the simulator reports, built in
// for twelve known models, the user's own where its model name matches, an empty one
// otherwise; sent to the flight displays, the engine display and the plug-in module.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "common/records.h"
#include "common/resource.h"

namespace hub {

extern common::AircraftProfile CurrentProfile;
// The profile the Profile Manager holds (ProfileId -1: none loaded).
extern common::AircraftProfile UserProfile;
// "StartProfile()": guards CurrentProfile while it is copied for sending.
extern common::ResourceHandle StartProfileLock;

// Registers the lock and loads the built-in "B738" profile.
void InitProfiles();

bool SelectBuiltInProfile(std::string_view model);
void SetEmptyProfile();
void ApplyProfile(const common::AircraftProfile& source);
void ProcessPlaneChange(std::string_view model);
// Run by the Block20 decoder after it stores the aircraft model; takes StartProfileLock.
void PlaneChangeTest(std::string_view model);
// Sends the current profile to nodes 5, 6, 16 and 23, at most every 6 s.
void SendProfile();
// The 348-byte Profile message of the current profile; call it with StartProfileLock held.
std::array<uint8_t, 348> BuildProfileMessage();

}  // namespace hub
