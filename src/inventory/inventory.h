#pragma once

#include <array>
#include <string>

#include "core/game.h"

namespace inventory {

// The inventory panel: 12 slots holding item kinds.
class objInventar : public core::GameObject {
    DRV_OBJECT(objInventar, core::GameObject)
public:
    static constexpr int kSlots = 12;
    objInventar() { makePersistent(); }
    std::array<const platform::ObjectType*, kSlots> vec{};
};

// The kind in each slot, "-" for an empty one or when there is no panel.
std::string describeSlots(const platform::Runtime& runtime);

}  // namespace inventory
