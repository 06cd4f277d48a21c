// Must not compile: the library reaches the host kernel only through the operating-system
// layer.
#include "HostKernel.h"
