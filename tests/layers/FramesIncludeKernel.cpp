// Must not compile: the frame conversions use no kernel object.
#include "Kernel.h"
