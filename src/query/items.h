// Until the request decoder includes the data model directly.
#include "model/items.h"
