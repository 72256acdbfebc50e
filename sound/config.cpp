#include "sound/config.h"
