// A stand-in "gaugewall.dat" for the engine display's tests and benchmark: every part of
// "EICASParts" a solid colour of its own (so a test finds a part by its colour), the
// low-fuel panel of "EICASPartsAlt" another, a bezel frame, and fonts drawn as blocks of
// their colour.
#pragma once

#include <string>
#include <string_view>

#include "platform/gfx/renderer.h"

namespace engine::testpack {

namespace gfx = platform::gfx;

inline constexpr gfx::Rgba8 kNeedle{250, 120, 20, 255};
inline constexpr gfx::Rgba8 kArc{90, 90, 200, 255};  // the arc piece, also the flaps bar
inline constexpr gfx::Rgba8 kFace{40, 40, 40, 255};
inline constexpr gfx::Rgba8 kReadoutBox{70, 70, 70, 255};
inline constexpr gfx::Rgba8 kMark{200, 30, 30, 255};
inline constexpr gfx::Rgba8 kFlapsScale{150, 150, 150, 255};
inline constexpr gfx::Rgba8 kFlapsCover{60, 20, 60, 255};
inline constexpr gfx::Rgba8 kLeverOnDetent{20, 200, 20, 255};
inline constexpr gfx::Rgba8 kLeverBetween{200, 20, 200, 255};
inline constexpr gfx::Rgba8 kGearFrame{120, 120, 20, 255};
inline constexpr gfx::Rgba8 kGearLamp{20, 160, 160, 255};
inline constexpr gfx::Rgba8 kFuelTotal{30, 60, 30, 255};
inline constexpr gfx::Rgba8 kFuelNeedle{240, 240, 120, 255};
inline constexpr gfx::Rgba8 kFuelMark{220, 100, 100, 255};
inline constexpr gfx::Rgba8 kFuelPanel{30, 30, 110, 255};
inline constexpr gfx::Rgba8 kFuelPanelAlt{110, 90, 10, 255};  // from "EICASPartsAlt"
inline constexpr gfx::Rgba8 kOilLamp{230, 160, 0, 255};
inline constexpr gfx::Rgba8 kIndicatorLamp{0, 100, 230, 255};
inline constexpr gfx::Rgba8 kBezel{128, 128, 128, 255};

// Writes the pack (leaving out the texture named `leaveOut`, to test a missing one).
bool WritePack(const std::string& path, std::string_view leaveOut = {});

}  // namespace engine::testpack
