#include "plugin/switches.h"

// Filled in by its builder.
