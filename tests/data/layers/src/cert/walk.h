// A higher layer looking down, as it may.
#include "der/cursor.h"
