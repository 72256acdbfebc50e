// The jet pages: the full B738 page, the reduced page and the general page.
#include "engine/eicas.h"

namespace engine {

void DrawJetPage(EicasState&, int) {}

}  // namespace engine
