#pragma once
// A line header reaching up into the call sequences: the layers check must refuse it.
#include "tellanlib200/calls/menu.h"
#include "tellanlib200/channel/library.h"
