// The navigation display program.
#include "navigation/program.h"

namespace navigation {

int Run(const Side&, int, char**) { return 0; }

}  // namespace navigation
