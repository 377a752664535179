/*
 * Decides which scene object an inventory item acts on and which action follows. table() lists
 * target names for each item kind, and resolved() turns them into types once, on first use.
 * scrHerniInterakce finds the first touched target and calls its onItemUsed, which is not told the
 * item; runItemCases can then work out the item from the panel's slots and run the matching case.
 * Object types must be registered before the first lookup, because the resolved rows are kept for
 * the whole run.
 */
#include "inventory/dispatch.h"

#include <algorithm>
#include <map>

#include "inventory/inventory_panel.h"
#include "platform/fatal.h"

namespace inventory {

namespace {

using Row = std::vector<const char*>;

const Row kWeaponTargets = {"objBarman", "objHoumles", "objSef", "objByvalka", "objProdavacZbrani", "objZandor"};

// The order within a row is a priority: an objPivoInv touching both objHoumles and objBarman goes
// to objHoumles. Rows are keyed by the address of the type object, so a derived kind does not
// inherit its base's row.
const std::map<const ObjectType*, Row>& table() {
    static const std::map<const ObjectType*, Row> rows = {
        {&objFlaskaInv::type,
         {"objHoumles", "objBarman", "objProdavac", "objSef", "objByvalka", "objProdavacZbrani", "objTypekvZadu"}},
        {&objPivoInv::type, {"objHoumles", "objBarman"}},
        {&objAbsinthInv::type, {"objHoumles", "objBarman"}},
        {&objWhiskeyInv::type, {"objBarman", "objBremov"}},
        {&objBaterkyInv::type, {"objBarman"}},
        {&objTlumicInv::type, {"objBarman", "objProdavacZbrani"}},
        {&objSirkyInv::type, {"objBarman", "objKorvas", "objJdiPredSefuvDum"}},
        {&objKamenInv::type, {"objTypekvZadu", "objVyloha", "objProdavacZbrani"}},
        {&objKlesteInv::type, {"objKameravObchode", "objSkrytaKamera"}},
        {&objBaterkaNabita::type, {"objJdiPredSefuvDum"}},
        {&objBaterka::type, {"objJdiPredSefuvDum", "objProdavacZbrani", "objBarman"}},
        {&objAtomovkaInv::type, {"objBarman", "objProdavacZbrani"}},
        {&objBrokovniceInv::type, kWeaponTargets},
        {&objPistoleInv::type, kWeaponTargets},
        {&objPistoleSTlumicem::type, kWeaponTargets},
        {&objKlicek::type, {"objSejf"}},
        {&objKufrikInv::type, {"objSejf"}},
    };
    return rows;
}

// The table's names resolved to their types; a name that no type has stays
// unresolved (nullptr) until checkDispatchTargets ends the program over it.
const std::map<const ObjectType*, std::vector<const ObjectType*>>& resolved() {
    static const auto rows = [] {
        std::map<const ObjectType*, std::vector<const ObjectType*>> out;
        for (const auto& [kind, names] : table())
            for (const char* name : names) out[kind].push_back(ObjectType::byName(name));
        return out;
    }();
    return rows;
}

const ObjectType* shopWindow() {
    static const ObjectType* type = ObjectType::byName("objVyloha");
    return type;
}

// The shop window is hit from a pixel away; everything else must touch.
bool touches(const objInvParent& item, const platform::Object& target) {
    double d = item.distanceTo(target);
    return &target.objectType() == shopWindow() ? d < 1 : d == 0;
}

}  // namespace

// A kind without a row gets a shared empty list. Both results are static, so the reference stays
// valid.
const std::vector<const ObjectType*>& dispatchTargets(const ObjectType& kind) {
    static const std::vector<const ObjectType*> none;
    auto it = resolved().find(&kind);
    return it == resolved().end() ? none : it->second;
}

// Each type appears once. The order depends on the addresses of the kinds, so it should not be
// relied on.
std::vector<const ObjectType*> allDispatchTargets() {
    std::vector<const ObjectType*> out;
    for (const auto& [kind, targets] : resolved())
        for (const ObjectType* t : targets)
            if (std::find(out.begin(), out.end(), t) == out.end()) out.push_back(t);
    return out;
}

void checkDispatchTargets() {
    // Walks the names instead of resolved(), where a failed name is only a null pointer and could
    // not be reported.
    for (const auto& [kind, names] : table())
        for (const char* name : names)
            if (!ObjectType::byName(name))
                platform::fatal(std::string("the dispatch row of ") + kind->name + " names " + name +
                                ", which is no object type");
}

platform::Object* firstTouchedTarget(platform::Runtime& runtime, const objInvParent& item) {
    for (const ObjectType* target : dispatchTargets(item.objectType())) {
        if (!target) continue;
        // Target order outranks object order. Persistent objects are passed over, and types must
        // be identical, so an object of a derived type does not match.
        for (platform::Object* o : runtime.objects())
            if (!o->persistent() && &o->objectType() == target && touches(item, *o)) return o;
    }
    return nullptr;
}

void scrHerniInterakce(platform::Runtime& runtime, objInvParent& item) {
    if (platform::Object* target = firstTouchedTarget(runtime, item)) target->onItemUsed();
}

// Goes through the slots in order and runs at most one case for each, the first that fits.
void runItemCases(platform::Runtime& runtime, const std::vector<ItemCase>& cases, AfterActing after) {
    for (int k = 0; k < objInventar::kSlots; ++k) {
        auto* panel = runtime.find<objInventar>();
        if (!panel) return;  // a case led to an ending and cleared the inventory
        // Read anew for each slot, so a case that changes a later slot affects what is found
        // there.
        const ObjectType* kind = panel->vec[static_cast<size_t>(k)];
        if (!kind) continue;
        for (const ItemCase& c : cases) {
            auto* item = static_cast<objInvParent*>(runtime.find(c.kind));
            // The condition comes last, so it is evaluated only for an existing item of this
            // slot's kind whose pohyb is 1.
            if (kind != &c.kind || !item || item->pohyb != 1 || !c.condition()) continue;
            c.act();
            if (after == AfterActing::Stop) return;
            // Without Stop, only this slot is finished; later slots can still act.
            break;
        }
    }
}

}  // namespace inventory
