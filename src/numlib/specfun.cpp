#include "numlib/specfun.h"

namespace numlib {}
