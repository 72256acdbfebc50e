// The ILS deviation scales: the localizer's below the attitude, the glideslope's to its
// right, each following the first receiver that has its beam. Each frame they publish
// whether a localizer and a glideslope are received.
//
// Computed, then painted: StepDeviation moves the pointers and sets the flags,
// ComposeDeviation turns them into sprites in pixels, DrawDeviationScales draws those.
#pragma once

#include <vector>

#include "display/context.h"
#include "pfd/attitude.h"
#include "pfd/picture.h"
#include "pfd/texture_set.h"

namespace pfd {

// What the scales read each frame, already made safe. Deviations are in the needles' own
// units: 50 a dot across, 55 a dot up and down.
struct DeviationInputs {
  int nav1LocalizerValid = 0, nav2LocalizerValid = 0, nav1GlideslopeValid = 0, nav2GlideslopeValid = 0;
  double nav1Localizer = 0, nav2Localizer = 0, nav1Glideslope = 0, nav2Glideslope = 0;
  double radioAltitude = 0;
};
DeviationInputs ReadDeviationInputs();

// The receiver a scale follows: 1 when NAV1 has the beam, else 2 when NAV2 has it, else 0.
int ScaleReceiver(int nav1Valid, int nav2Valid);

// The localizer scale is expanded (a dot either side over the whole scale) below 200 ft
// radio altitude or within 0.625 dot of the beam.
bool ExpandedLocalizerScale(double radioAltitude, double localizerDots);

// What the scales keep from frame to frame: the pointers, in dots.
struct DeviationState {
  double localizer = 0;   // L, positive when the beam is to the left
  double glideslope = 0;  // G, positive when the pointer stands low
};

// One frame of both pointers at F frames a second; sets both flags.
void StepDeviation(DeviationState& s, const DeviationInputs& in, int framesPerSecond, IlsFlags& flags);

struct DeviationPicture {
  bool localizer = false, glideslope = false;  // a scale is drawn
  bool expanded = false;
  std::vector<Sprite> sprites;  // the localizer's (dots or marks, centre line, pointer), then the glideslope's
};
DeviationPicture ComposeDeviation(const DeviationState& s, const DeviationInputs& in, const IlsFlags& flags,
                                  const PfdTextures& t, float width, float height);

// One frame of both scales into the window's context; publishes the flags.
void DrawDeviationScales(display::WindowRecord& w, DeviationState& s, const PfdTextures& t, const DeviationInputs& in,
                         int framesPerSecond, IlsFlags& flags);

}  // namespace pfd
