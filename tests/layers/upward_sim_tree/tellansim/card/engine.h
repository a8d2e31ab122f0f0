#pragma once
#include "tellansim/line/upward.h"
