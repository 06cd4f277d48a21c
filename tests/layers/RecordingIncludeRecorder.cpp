// Must not compile: the recording format knows no runtime, the recording one included.
#include "Recorder.h"
