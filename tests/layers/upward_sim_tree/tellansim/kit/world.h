#pragma once
#include "tellansim/card/engine.h"
