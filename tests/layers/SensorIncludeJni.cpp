// Must not compile: the sensor layer knows nothing of Java.
#include "LocalRef.h"
