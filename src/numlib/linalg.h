#ifndef NUMLIB_LINALG_H
#define NUMLIB_LINALG_H

namespace numlib {}

#endif
