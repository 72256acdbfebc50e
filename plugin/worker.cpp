#include "plugin/module.h"

// The worker step and the parameter file; filled in next.
