// The jet pages: which pieces each aircraft model's page is made of, and the pieces only the
// B738 page has (fuel dials and figures, engine captions and lamps, engine boxes).
//
// Computed, then painted: JetPageSteps and B738FuelTank decide what a frame shows from the
// model, the engine count and the catalogue values; the Draw functions only paint that.
#pragma once

#include <array>
#include <string_view>

#include "engine/eicas.h"

namespace engine {

// The page's pieces in drawing order. The dials and the flaps gauge come first on every page.
enum class JetStep {
  FuelDials,       // B738 tank dials
  FuelFigures,     // B738 tank panels and figures
  FuelTotal,       // the general fuel total
  GearPanel,       // gear lamp, or the four-engine gear text
  EngineCaptions,  // "ENG1", "ENG2"
  Lamps,           // low oil pressure and indicator lamps of engines 1 and 2
  EngineBoxes,
  GearText,
  ValueRows,
  Readouts,     // dial readouts, with the diagnostic overlay
  FlapsDetent,  // "FLAPS" and the detent, general page with fewer than 4 engines
  FlapsCaption,
};

enum class JetLayout { B738, Reduced, General };

struct JetSteps {
  std::array<JetStep, 12> steps{};
  int count = 0;
};

// The layout of a model name (compared exactly).
JetLayout JetLayoutOf(std::string_view model);
// The engine count a page is drawn for: held to 1..4 whatever the simulator says.
int HeldEngineCount(int engines);
// What the page of this model and engine count draws after the dials and the flaps gauge.
JetSteps JetPageSteps(std::string_view model, int engines);

// ---- B738 pieces --------------------------------------------------------------------------

inline constexpr double kB738PoundsPerGallon = 6.71;
inline constexpr double kMainTankFullPounds = 8600, kCentreTankFullPounds = 28660;
inline constexpr double kLowFuelPounds = 2000;

// One tank's dial and figure.
struct FuelTankView {
  bool alternate = false;  // low: panel from "EICASPartsAlt", yellow texts; else cyan
  int textColour = 0;      // bold colour code of the caption and figure
  bool figureShown = false;
  std::array<char, 16> figure{};                         // "%6d" of the pounds
  bool belowThousand = false, belowTenThousand = false;  // the figure's offset
  bool needleShown = false;
  float needleDegrees = 0;  // counter-clockwise
  bool lowMark = false;     // below half the full scale
};
FuelTankView B738FuelTank(double pounds, double fullScale);

// Pounds in the left main, right main and centre tanks, from the gallons the simulator gives.
std::array<double, 3> B738TankPounds(double leftGallons, double rightGallons, double totalGallons);

// The low oil pressure lamp is lit at 14 psi and below.
bool LowOilPressure(double psi);

// The two engine boxes in device coordinates, six lines each (top, left, bottom, right and
// the two inner rows), as the picture shows them: customsize scales them and customoffset
// shifts them, as it does every sprite.
struct BoxLine {
  float x1, y1, x2, y2;
};
std::array<BoxLine, 12> EngineBoxLines(float size, float offset);

void DrawFuelDials(EicasState& s);
void DrawFuelPage(EicasState& s);
void DrawEngineCaptions(EicasState& s);
void DrawLowOilPressureLamp(EicasState& s, int engine);   // engine 1 or 2
void DrawEngineIndicatorLamp(EicasState& s, int engine);  // engine 1 or 2
void DrawEngineBoxes(EicasState& s);

}  // namespace engine
