// Must not compile: the scene and playback are two frame sources, neither built on the other.
#include "Playback.h"
