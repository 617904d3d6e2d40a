#pragma once
// Small helpers for building scene trees in code.
#include "platform/ui/build_kit.h"
#include "platform/ui/button.h"
