#pragma once
// Small helpers for building scene trees in code.
#include "engine/ui/build_kit.h"
#include "engine/ui/button.h"
