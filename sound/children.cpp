#include "sound/children.h"
