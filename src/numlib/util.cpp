#include "numlib/util.h"

namespace numlib {}
