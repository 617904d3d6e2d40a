// A base file that reaches up into the engine: the layer check must refuse it.
#include "base/clock.h"
#include "engine/engine.h"
