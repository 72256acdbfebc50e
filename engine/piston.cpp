// The piston pages.
#include "engine/eicas.h"

namespace engine {

void DrawPistonPage(EicasState&) {}

}  // namespace engine
