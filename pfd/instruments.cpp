// Places of the instruments not drawn yet.
#include "pfd/instruments.h"

#include "common/catalogue.h"
#include "common/registry.h"

namespace pfd {

// Only the ILS flags are worked out here. Nothing is drawn.
void DrawDeviationScales(display::WindowRecord&, const PfdTextures&, IlsFlags& ils) {
  using namespace common;
  // A nonzero localizer-valid value from either the Nav1 or the Nav2 receiver sets the flag. The
  // flag is rewritten on each call.
  ils.localizerValid = GetCRi(VarNav1LocalizerValid) != 0 || GetCRi(VarNav2LocalizerValid) != 0;
  // The glideslope flag follows the same either-receiver rule.
  ils.glideslopeValid = GetCRi(VarNav1GlideslopeValid) != 0 || GetCRi(VarNav2GlideslopeValid) != 0;
}

void DrawAngleOfAttackDial(display::WindowRecord&, const PfdTextures&) {}

void DrawHeadingDisplay(display::WindowRecord&, const PfdTextures&) {}

}  // namespace pfd
