// Must not compile: the recording runtime is no part of the simulated runtime.
#include "Scene.h"
