#include "platform/audio/audio.h"

// Filled in by the audio layer's builder.
