#include "inventory/dispatch.h"

#include <map>

#include "inventory/inventory_panel.h"

namespace inventory {

namespace {

using Row = std::vector<const char*>;

const Row kWeaponTargets = {"objBarman", "objHoumles", "objSef", "objByvalka", "objProdavacZbrani", "objZandor"};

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

// The shop window is hit from a pixel away; everything else must touch.
bool touches(const objInvParent& item, const platform::Object& target) {
    double d = item.distanceTo(target);
    return std::string(target.typeName()) == "objVyloha" ? d < 1 : d == 0;
}

}  // namespace

const std::vector<const char*>& dispatchRow(const ObjectType& kind) {
    static const Row none;
    auto it = table().find(&kind);
    return it == table().end() ? none : it->second;
}

platform::Object* firstTouchedTarget(platform::Runtime& runtime, const objInvParent& item) {
    for (const char* target : dispatchRow(item.objectType()))
        for (platform::Object* o : runtime.objects())
            if (!o->persistent() && std::string(o->typeName()) == target && touches(item, *o)) return o;
    return nullptr;
}

void scrHerniInterakce(platform::Runtime& runtime, objInvParent& item) {
    if (platform::Object* target = firstTouchedTarget(runtime, item)) target->onItemUsed();
}

void runItemCases(platform::Runtime& runtime, const std::vector<ItemCase>& cases, bool stopAfterActing) {
    for (int k = 0; k < objInventar::kSlots; ++k) {
        auto* panel = runtime.find<objInventar>();
        if (!panel) return;  // a case led to an ending and cleared the inventory
        const ObjectType* kind = panel->vec[static_cast<size_t>(k)];
        if (!kind) continue;
        for (const ItemCase& c : cases) {
            auto* item = static_cast<objInvParent*>(runtime.find(c.kind));
            if (kind != &c.kind || !item || item->pohyb != 1 || !c.condition()) continue;
            c.act();
            if (stopAfterActing) return;
            break;
        }
    }
}

}  // namespace inventory
