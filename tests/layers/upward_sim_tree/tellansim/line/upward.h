#pragma once
// A line of the simulated side reaching up into the card engine: the layers check must refuse
// it, and let the kit include the card engine.
#include "tellansim/card/engine.h"
#include "tellansim/signals/digits.h"
