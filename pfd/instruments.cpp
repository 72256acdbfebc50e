// Places of the instruments not drawn yet.
#include "pfd/instruments.h"

namespace pfd {

void InitFmaState() {}

void DrawFlightModeAnnunciator(display::WindowRecord&, const PfdTextures&) {}

}  // namespace pfd
