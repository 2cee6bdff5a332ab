#ifndef NUMLIB_SPECFUN_H
#define NUMLIB_SPECFUN_H

namespace numlib {}

#endif
