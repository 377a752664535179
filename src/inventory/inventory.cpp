/*
 * Turns the panel's slots into one comma-separated line, slot 0 first, so a missing panel reads
 * the same as twelve empty slots.
 */
#include "inventory/inventory.h"

namespace inventory {

std::string describeSlots(const platform::Runtime& runtime) {
    const auto* panel = runtime.find<objInventar>();
    std::string out;
    for (int k = 0; k < objInventar::kSlots; ++k) {
        if (k) out += ',';
        const platform::ObjectType* kind = panel ? panel->vec[static_cast<size_t>(k)] : nullptr;
        out += kind ? kind->name : "-";
    }
    return out;
}

}  // namespace inventory
