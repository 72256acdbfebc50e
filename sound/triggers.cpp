#include "sound/triggers.h"
