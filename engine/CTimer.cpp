#include "engine/CTimer.h"
