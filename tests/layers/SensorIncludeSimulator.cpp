// Must not compile: the library shares only the binary interface with the simulated runtime,
// though on the host it links it.
#include "Scene.h"
