// Must not compile: the sensor does not know where its frames come from: it holds a FrameSource.
#include "SceneSource.h"
