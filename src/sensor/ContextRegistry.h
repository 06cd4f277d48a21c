// The set of contexts this library created. The Java field that carries a context's address
// can be overwritten by any Java code, so an address read back from it is only used once it
// is found here.
#pragma once

#include <cstdint>

#include "SensorContext.h"

namespace torvexa {

// Records a context; it stays registered for the life of the process, as the context does.
// Returns false if the registry cannot grow, in which case the context must not be handed out.
bool registerContext(SensorContext* context);
// The context at this address, or null if no registered context lives there.
SensorContext* findContext(uintptr_t address);

}  // namespace torvexa
