// Must not compile: the frame conversions know nothing of the sensor context.
#include "SensorContext.h"
