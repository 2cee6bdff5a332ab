#ifndef NUMLIB_UTIL_H
#define NUMLIB_UTIL_H

namespace numlib {}

#endif
