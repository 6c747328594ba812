// Until the request decoder includes the text conversions directly.
#include "text/text.h"
