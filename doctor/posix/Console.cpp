// A terminal stays open after a program ends, and shows UTF-8 as it is: nothing to do.
#include "Console.h"

namespace torvexa::doctor {

void prepareConsole() {}

bool ownsItsConsole() { return false; }

void waitForKey() {}

}  // namespace torvexa::doctor
