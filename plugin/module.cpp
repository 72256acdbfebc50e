#include "plugin/module.h"

// The exports and the worker thread; filled in next.
