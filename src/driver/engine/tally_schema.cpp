#include "driver/engine/tally_schema.h"

namespace admixsweep {

const char* tally_kind_name(int kind) {
    static const char* const kNames[kTallyKinds] = {"discordant", "spurious", "undefined"};
    return kNames[kind];
}

int plane_slot(int k) {
    for (int s = 0; s < kPlaneSlots; ++s)
        if (plane_slot_parameter(s) == k) return s;
    return -1;
}

}  // namespace admixsweep
