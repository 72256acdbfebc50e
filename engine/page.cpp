// The choice of page and what is drawn around it: bezel, profile id, status text, overlay.
#include "engine/eicas.h"

namespace engine {

PageChoice ChoosePage(int, int, int, int) { return {}; }
void DrawEicas(EicasState&) {}
void DrawDebugOverlay(EicasState&) {}

}  // namespace engine
