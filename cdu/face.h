// Where the unit's face puts its screen and its EXEC lamp: shared by the painter of the face
// and the window that draws on it, so the pages land on the painted screen. Fractions of
// the client width and height.
#pragma once

namespace cdu::face {

// The face is drawn over the whole client, centred a little right of the middle.
inline constexpr double kCentreX = 0.502, kCentreY = 0.5;

// The black screen, y down from the top: between the two columns of line keys, from above
// the title to below the scratchpad line.
inline constexpr double kScreenLeft = 0.135, kScreenTop = 0.045, kScreenRight = 0.865, kScreenBottom = 0.488;

// The EXEC lamp's quad: centre x, centre y up from the bottom, size. It sits over the EXEC key.
inline constexpr double kLampX = 0.827, kLampY = 0.46, kLampWidth = 0.1, kLampHeight = 0.02;
// Its two images in "CDUExtras" (texture fractions, v down from the top).
inline constexpr double kLampU = 0.72, kLampLitV = 0.21, kLampUnlitV = 0.11, kLampUvWidth = 0.19, kLampUvHeight = 0.06;

}  // namespace cdu::face
