#include "numlib/arrays.h"

namespace numlib {}
