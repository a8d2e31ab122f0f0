#pragma once
#include "tellanlib200/line/upward.h"
