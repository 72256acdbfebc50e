#include "platform/gauge/host.h"

// Filled in by the host's builder.
