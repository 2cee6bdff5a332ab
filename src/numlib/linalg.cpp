#include "numlib/linalg.h"

namespace numlib {}
