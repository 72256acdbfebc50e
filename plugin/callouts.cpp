#include "plugin/callouts.h"

// Filled in by its builder.
