#ifndef NUMLIB_ARRAYS_H
#define NUMLIB_ARRAYS_H

namespace numlib {}

#endif
