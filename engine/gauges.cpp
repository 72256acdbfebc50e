// The gauges every engine page is made of.
#include "engine/eicas.h"

namespace engine {

double GaugeScaleLookup(const common::AircraftProfile&, double) { return 0; }
void PlaceJetDials(EicasState&) {}
void UpdateJetDialTargets(EicasState&, int) {}
void DrawEngineDial(EicasState&, DialRecord&) {}
void DrawJetDialReadouts(EicasState&, int) {}
void DrawFlapsGauge(EicasState&, int) {}
void DrawFlapsCaption(EicasState&, int) {}
void DrawGearPanel(EicasState&, int) {}
void DrawGearText(EicasState&, int) {}
void DrawEngineColumns(EicasState&, int) {}
void DrawTemperature(EicasState&, int) {}
void DrawPressurisation(EicasState&) {}
void DrawFuelTotal(EicasState&) {}
std::string TemperatureText(double) { return {}; }

}  // namespace engine
