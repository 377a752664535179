/*
 * Hooks an overlay into the runtime that, whenever it is called to draw, walks the runtime's
 * objects and outlines those a touch would reach; it keeps no state between calls.
 */
#include "world/hotspot_finder.h"

#include "core/buttons.h"
#include "inventory/inventory_panel.h"

namespace world {

namespace {

// The inventory panel shows exactly in the story scenes.
bool inStoryScene(const platform::Runtime& rt) {
    const auto* panel = rt.find<inventory::objInventar>();
    return panel && panel->visible;
}

void outlineHotspots(const platform::Runtime& rt, platform::Canvas& canvas) {
    if (!rt.hotspotsAsked() || !inStoryScene(rt)) return;
    for (const platform::Object* o : rt.objects()) {
        const platform::Box box = o->bbox();
        // Touchability is asked afresh at each drawing, so an object whose answersTouch() has
        // turned false loses its outline.
        if (!o->persistent() && o->visible && o->answersTouch() && !box.empty()) core::drawTouchOutline(canvas, box);
    }
}

}  // namespace

void installHotspotFinder(platform::Runtime& runtime) {
    runtime.setOverlay([&runtime](platform::Canvas& canvas) { outlineHotspots(runtime, canvas); });
}

}  // namespace world
