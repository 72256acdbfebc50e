// A stand-in texture pack for the flight display's tests and benchmark: every texture
// the program looks up, in plain colours, with placements close to the real layout.
#pragma once

#include <string>
#include <string_view>

#include "common/records.h"
#include "platform/gfx/renderer.h"

namespace pfd::testpack {

// The colours a test can look for in a frame.
inline constexpr platform::gfx::Rgba8 kSky{40, 110, 220, 255};
inline constexpr platform::gfx::Rgba8 kGround{150, 90, 30, 255};
inline constexpr platform::gfx::Rgba8 kParts{255, 0, 255, 255};  // pointers, bars, boxes

// Writes the pack to `path`, leaving out the texture named `leaveOut` (if any). Text
// comes out as solid blocks of its colour. False when a file cannot be written.
bool WritePack(const std::string& path, std::string_view leaveOut = {});

// The altitude drum's placement (centre y and height, fractions of the window); its red is
// 256 x the texture's v.
inline constexpr float kDrumY = 0.51f, kDrumHeight = 0.5f;

// Where the stand-in horizon's centre lies, as fractions of the drawing size (the pack
// placement with the attitude's shift to the right).
inline constexpr float kHorizonX = 0.465f, kHorizonY = 0.51f;

// The B738 profile as the hub sends it: reference speeds, flap limits and bands.
common::AircraftProfile B738();

}  // namespace pfd::testpack
