// Must not compile: the simulated runtime shares only the binary interface with the library.
#include "FrameStore.h"
