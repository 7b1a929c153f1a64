/*
 * Keeps a scene's managed items in a set of lists (all, active, per kind, deletion, activation and
 * deactivation queues, new, holders, busy, moved, skinned, bodies), each item storing its own node
 * for each list so joining and leaving cost no search, while open walks in m_walks are patched
 * when a node goes. Leaving a list can cascade into others: active takes busy and bodies with it,
 * all takes moved, kind takes skinned. Update runs one frame in a fixed order: queues, deletions,
 * the scene script, the physics step (its callback raises step and collision events), copying
 * bodies back, triggers, the busy items' units, scripts, refresh, animation, item updates, then
 * skinning. Rendering goes RenderSetup, RenderToQueue (with a cached renderable list), RenderDone,
 * RenderUI. Items are found by uid through a lazily rebuilt hash index, by name through the kind
 * lists, and by path through instance groups.
 */
#include "scene/scene.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "core/bounds.h"
#include "core/matrix.h"
#include "core/small_arrays.h"
#include "engine/engine.h"
#include "physics/bullet_world.h"
#include "physics/physic_item.h"
#include "render/geometry.h"
#include "render/renderer.h"
#include "scene/ai_path.h"
#include "scene/group.h"
#include "scene/instance.h"
#include "scene/item.h"
#include "scene/managed_camera.h"
#include "scene/managed_constraint.h"
#include "scene/managed_object.h"
#include "scene/trigger.h"
#include "script/script_dispatch.h"
#include "script/script_vm.h"
#include "script/collision_table.h"
#include "script/script_unit.h"
#include "script/squirrel_vm.h"

namespace {

// Published to scripts as g_clock_fq; it matches the 10000.0f divisor in ClampStep, so 250
// frame-time units are 0.025 seconds.
constexpr i32 ClockUnitsPerSecond = 10000;
// The owner kind given both to the scene's own script units and to the g_scene value.
constexpr u32 SceneScriptKind = zScriptUnit::OwnerScene;

// Whether a unit of the item handles OnLogicUpdate (the logic rate runs only
// for such items).
bool HasLogicUpdate(zMItem* item) {
    // Units of other types fail the dynamic_cast and are skipped; the first unit with a handler
    // ends the walk.
    for (auto* node = item->GetScriptUnits().GetHead(); node; node = node->next) {
        auto* unit = dynamic_cast<zManagerScriptUnit*>(node->value.get());
        if (unit && unit->GetOnLogicUpdate()) return true;
    }
    return false;
}

// Times one section on a counter (with a call counted).
class zScopedCounter {
  public:
    // Begin runs here and End in the destructor, so RenderToQueue's early returns still close the
    // timed section.
    explicit zScopedCounter(zPerfCounter& counter) : m_counter(counter) { m_counter.Begin(); }
    ~zScopedCounter() { m_counter.End(); }
    zScopedCounter(const zScopedCounter&) = delete;
    zScopedCounter& operator=(const zScopedCounter&) = delete;

  private:
    zPerfCounter& m_counter;
};


// A dynamic body's place becomes its item's. The body has no scale, so the
// item keeps its own exactly. A copy is skipped when it would store the same
// bits as the last one: the same body matrix (motion stamp), an item nothing
// has changed since (revision), without parent or children (its matrices
// depend on nothing else). False when there was nothing to copy, and there
// will be nothing until the body or the node changes (zScene::NoteBodyItem).
bool CopyBodyBack(zMItem* item) {
    // Only dynamic bodies are copied; kinematic or static bodies, and items without a node, report
    // false and so leave the bodies list.
    zPhysicItem* body = item->GetPhysicItem();
    zItem* node = item->GetItem();
    if (!body || !node || body->GetMode() != PhysicModeDynamic) return false;
    zPhysicItem::OwnerCopy& last = body->GetOwnerCopy();
    const u64 stamp = body->GetMotionStamp();
    // A stamp of 0 never counts as a match, so a body that reports no stamp is copied on every
    // call.
    if (last.repeatable && stamp != 0 && stamp == last.motionStamp &&
        node->GetRevision() == last.itemRevision)
        return false;
    zMatrix4 matrix;
    // A kept motion matrix, when the body has one, takes the place of the motion state's matrix.
    if (const zMatrix4* kept = body->GetKeptMotionMatrix()) {
        matrix = *kept;
    } else {
        body->GetMotionStateMatrix(matrix);
    }
    node->SetRigidMatrix(matrix);
    last.motionStamp = stamp;
    last.itemRevision = node->GetRevision();
    // Set only for a lone node: a parent or a child could change its world matrix without this
    // node's revision changing.
    last.repeatable = !node->GetParent() && node->GetChildren().GetCount() == 0;
    return true;
}

// Whether the item is still in the scene: a script called from the
// collision events may have deleted it. The item was alive when the scene's
// removal count was removals; while nothing left since, it still is. Else
// only addresses are compared, and the uid tells a new item at a reused
// address apart.
bool StillHeld(zScene* scene, const zMItem* item, i32 uid, u32 removals) {
    // The fast path holds only while nothing has been removed since the snapshot: membership of
    // the all list and the uid then settle it without a search.
    if (scene->GetRemovalCount() == removals)
        return item->IsInSceneList(zMItem::SceneListAll) && item->GetUid() == uid;
    for (auto* node = scene->GetAllItems().GetHead(); node; node = node->next) {
        CountWork(WorkSceneSearch, 1);
        // Address equality alone could match a new item that reuses a deleted one's memory; the
        // uid check rejects it.
        if (node->value == item) return item->GetUid() == uid;
    }
    return false;
}

// Whether the item has units to call: at least one unit and a dispatcher
// (looked at in that order: most items have no unit, and the dispatcher
// sits elsewhere in the item).
bool HasUnitsToCall(const zMItem* item) {
    return item->GetScriptUnits().GetHead() != nullptr && item->GetDispatcher();
}

// Decides whether a contact's point table is built at all; building it costs a script object per
// contact.
bool WantsCollisionTable(zMItem* item) {
    for (auto* node = item->GetScriptUnits().GetHead(); node; node = node->next) {
        auto* unit = dynamic_cast<zManagerScriptUnit*>(node->value.get());
        if (unit && unit->GetOnCollisionEx()) return true;
    }
    return false;
}

// One contact's collision events: OnCollisionEx with a table {count, p, n}
// only when a unit of either item handles it, then OnCollision. Each event
// goes to an item still in the scene and active.
void RaiseCollision(zScene* scene, const zPhysicContact& contact) {
    // A contact with a body that has no owner item raises nothing for either side.
    zMItem* a = contact.itemA ? contact.itemA->GetOwner() : nullptr;
    zMItem* b = contact.itemB ? contact.itemB->GetOwner() : nullptr;
    if (!a || !b) return;
    const i32 uidA = a->GetUid();
    const i32 uidB = b->GetUid();
    // Taken before any event runs, so StillHeld keeps its fast path until a script actually
    // removes an item.
    const u32 removals = scene->GetRemovalCount();
    // The table argument picks the event: non-null sends OnCollisionEx, null sends OnCollision,
    // both with the same liveness checks.
    auto raise = [&](zMItem* item, i32 uid, zMItem* other, i32 otherUid, zScriptObject* table) {
        if (!StillHeld(scene, item, uid, removals) || !item->IsActive() || !item->GetDispatcher()) return;
        // The other item goes to the script only while it exists.
        zMItem* partner = StillHeld(scene, other, otherUid, removals) ? other : nullptr;
        if (table) {
            item->GetDispatcher()->OnCollisionEx(item->GetScriptUnits(), partner, table);
        } else {
            item->GetDispatcher()->OnCollision(item->GetScriptUnits(), partner);
        }
    };
    // On success the table is left on the Squirrel stack; the script object is made from stack
    // index -1 (the top) and the stack slot is popped even when that allocation fails, so the
    // stack stays balanced.
    auto* vm = dynamic_cast<zSquirrelVM*>(scene->GetVM());
    if (vm && vm->IsOpen() && (WantsCollisionTable(a) || WantsCollisionTable(b)) &&
        ScriptNewCollisionTable(vm->GetHandle(), contact.pointCount, contact.positions, contact.normals)) {
        std::unique_ptr<zScriptObject> table(new (std::nothrow) zSquirrelObject(vm, -1));
        sq_pop(vm->GetHandle(), 1);
        if (table) {
            // Order of events: a then b get OnCollisionEx, the table is destroyed at the end of
            // this block, then a then b get OnCollision; the plain events go out even when the
            // table could not be made.
            raise(a, uidA, b, uidB, table.get());
            raise(b, uidB, a, uidA, table.get());
        }
    }
    raise(a, uidA, b, uidB, nullptr);
    raise(b, uidB, a, uidA, nullptr);
}

} // namespace

// zScenePhysicWorldCallback

void zScenePhysicWorldCallback::OnBodyChanged(zPhysicItem* item) {
    // Relists the owner in the bodies list, so Update's CopyBodyBack pass runs for it again after
    // it dropped out.
    if (m_scene) m_scene->NoteBodyItem(item->GetOwner());
}

// Called around each physics tick: the pre-tick call raises OnPhysicStep, the post-tick call
// raises the contacts' collision events. Nothing is raised while the scene steps physics without
// scripts (ScriptsInUpdate is false then).
void zScenePhysicWorldCallback::OnTick(f32 /*timeStep*/, bool preTick) {
    if (!m_scene || !m_scene->ScriptsInUpdate()) return;
    if (!preTick) {
        zPhysicWorld* world = m_scene->GetPhysicWorld();
        zScene* scene = m_scene;
        // Every body of the world is an item's of this scene: when none of
        // them has a unit, no contact is wanted and the walk would raise
        // nothing.
        if (scene->GetItemsWithUnitsCount() == 0) return;
        // A contact between items without script units raises nothing: its
        // points are not copied. Once an item has left the scene, owners are
        // no longer read ahead and every contact takes the full road.
        const u32 removals = scene->GetRemovalCount();
        // The filter decides, before points are copied, whether a contact is worth passing to
        // RaiseCollision.
        auto wanted = [scene, removals](const zPhysicContact& contact) {
            if (scene->GetRemovalCount() != removals) return true;
            const zMItem* a = contact.itemA ? contact.itemA->GetOwner() : nullptr;
            const zMItem* b = contact.itemB ? contact.itemB->GetOwner() : nullptr;
            return a && b && (HasUnitsToCall(a) || HasUnitsToCall(b));
        };
        if (world)
            world->ForEachContact([scene](const zPhysicContact& contact) { RaiseCollision(scene, contact); }, wanted);
        return;
    }
    // The scene's own units get the step event on every pre-tick, even when no item has units.
    m_scene->GetDispatcher()->OnPhysicStep(m_scene->GetScriptUnits(), true);
    // Read after the scene's own event, which may have given items units.
    if (m_scene->GetItemsWithUnitsCount() == 0) return;
    m_scene->ForEachItem(m_scene->GetActiveItems(), [](zMItem* item) {
        // Without units there is nobody to call (looked at first: most items
        // have none, and their bodies stay untouched).
        if (!HasUnitsToCall(item)) return;
        zPhysicItem* body = item->GetPhysicItem();
        // Only instances and items whose body is in some mode other than None get the event; other
        // items with units are skipped.
        if (item->GetKind() != ManagedKindInstance && !(body && body->GetMode() != PhysicModeNone)) return;
        item->GetDispatcher()->OnPhysicStep(item->GetScriptUnits(), true);
    });
}

// zScene: construction and identity

zScene::zScene(zEngine* engine, zScriptVM* vm)
    : m_engine(engine), m_vm(vm), m_dispatcher(&zSceneScriptEventDispatcher::GetShared()) {
    // Allocations made while defining the scene's commands are counted under the scene category.
    zScopedAllocCategory category(AllocCategoryScene);
    for (const zACEVerb& verb : SceneACEVerbs)
        DefineCommand(verb.name, verb.code, verb.parameterCount);
}

// Order matters: debug geometries are released and the content (script units included) is deleted
// while the physics world still exists, and the world goes before the renderer link is dropped.
zScene::~zScene() {
    SetScriptGlobals(nullptr);
    for (zSharedPtr<zGeometry>& geometry : m_debugGeometries)
        geometry = static_cast<zGeometry*>(nullptr);
    DeleteContent(false);
    m_physicWorld.reset();
    SetUserInterface(nullptr);
    RegisterAsPropertyCallback(nullptr);
    // The globals above published this scene once more: no script handle may
    // outlive it.
    if (m_vm) m_vm->InvalidateScriptObjects(this);
}

// Script handles to the old 2D scene die unless the new interface keeps the very same 2D scene;
// replacing the interface with one sharing it leaves those handles valid.
void zScene::SetUserInterface(std::unique_ptr<zSceneUserInterface> ui) {
    zScene2D* old2D = m_ui ? m_ui->GetScene2D() : nullptr;
    const bool kept = ui && ui->GetScene2D() == old2D;
    m_ui = std::move(ui);
    if (old2D && !kept && m_vm) m_vm->InvalidateScriptObjects(old2D);
}

zScriptUnit* zScene::NewScriptUnit() {
    // The unit is tied to this scene as its owner and appended under the scene's name, which also
    // names it in the failure log.
    std::unique_ptr<zSceneScriptUnit> unit(new (std::nothrow) zSceneScriptUnit(m_vm));
    if (!unit) {
        GetLog() << "[!] Failed to allocate script unit for item '" << m_name << "'.\n";
        return nullptr;
    }
    unit->SetOwner(this, SceneScriptKind);
    return AppendScriptUnit(std::move(unit), m_name.CStr());
}

void zScene::SuspendScriptUpdate(i32 count) {
    // Only the first unit is suspended, and only when it is a scene script unit; a scene without
    // units ignores the call.
    auto* node = GetScriptUnits().GetHead();
    if (auto* unit = node ? dynamic_cast<zSceneScriptUnit*>(node->value.get()) : nullptr)
        unit->SuspendUpdates(count);
}

void zScene::SetName(const char* name) {
    // The file name is set to the same text, so a later save uses the scene name.
    m_name.Set(name);
    m_fileName.Set(name);
}

// A uid of -1 means unassigned; uids come from a counter that DeleteContent restarts at 0, and an
// item that already has one keeps it, with a critical log.
void zScene::AssignUid(zMItem* item) {
    if (!item) return;
    if (item->GetUid() != -1) {
        GetLog() << "[!] (Critical error) item '" << item->GetName() << "' already has an uid ("
                 << static_cast<u32>(item->GetUid()) << ").\n";
        return;
    }
    item->SetUid(static_cast<i32>(m_nextUid++));
}

void zScene::RegisterAsPropertyCallback(zRenderer* renderer) {
    // The previous renderer is detached only while it still points at this scene, so it never
    // loses another scene's interface.
    if (m_renderer && m_renderer != renderer && m_renderer->GetSceneInterface() == this)
        m_renderer->SetSceneInterface(nullptr);
    m_renderer = renderer;
    if (renderer) renderer->SetSceneInterface(this);
}

void zScene::SetScriptGlobals(zScriptVM* vm) {
    // A null vm means the scene's own VM; a missing or closed VM leaves the globals unset.
    zScriptVM* target = vm ? vm : m_vm;
    if (!target || !target->IsOpen()) return;
    target->SetGlobal("g_scene", zScriptValue(static_cast<void*>(this), SceneScriptKind), nullptr);
    target->SetGlobal("g_clock_fq", zScriptValue(ClockUnitsPerSecond), nullptr);
}

bool zScene::CreatePhysicWorld() {
    // The content goes before the old world is replaced, so no item keeps a body in a world being
    // destroyed; on any failure below, the scene is left with no world and no content.
    DeleteContent(false);
    m_physicWorld.reset();
    std::unique_ptr<zBulletWorld> world(new (std::nothrow) zBulletWorld(m_engine));
    if (!world) {
        GetLog() << "[!] Failed to allocate physic world.\n";
        return false;
    }
    // A world that failed to initialise is dropped, never stepped.
    if (!world->Create()) return false;
    // The debug drawer is the engine's renderer, or null without an engine.
    world->SetDebugDrawer(m_engine ? m_engine->GetRenderer() : nullptr);
    world->SetCallback(&m_physicsCallback);
    m_physicWorld = std::move(world);
    return true;
}

void zScene::DeletePhysicWorld() {
    DeleteContent(false);
    m_physicWorld.reset();
}

// Scripts run except in tool mode 1; a scene without an engine always runs them.
bool zScene::RunsScripts() const { return !m_engine || m_engine->GetToolMode() != 1; }

void zScene::NotifyListeners(u32 event, void* pointer) {
    for (auto* node = m_listeners.GetHead(); node; node = node->next)
        node->value->OnSceneEvent(event, pointer);
}

// Content

zList<zMItem*>& zScene::ListOf(u32 list, const zMItem* item) {
    // A kind at or past ManagedKindCount falls back to kind list 0, and any list id not named here
    // maps to the holders list.
    switch (list) {
    case zMItem::SceneListAll: return m_allItems;
    case zMItem::SceneListActive: return m_activeItems;
    case zMItem::SceneListKind: return m_kindLists[item->GetKind() < ManagedKindCount ? item->GetKind() : 0];
    case zMItem::SceneListDeletion: return m_deletionQueue;
    case zMItem::SceneListActivation: return m_activationQueue;
    case zMItem::SceneListDeactivation: return m_deactivationQueue;
    case zMItem::SceneListNew: return m_newItems;
    case zMItem::SceneListBusy: return m_busyItems;
    case zMItem::SceneListMoved: return m_movedItems;
    case zMItem::SceneListSkinned: return m_skinnedItems;
    case zMItem::SceneListBodies: return m_bodyItems;
    default: return m_holders;
    }
}

void zScene::UnlinkItem(u32 list, zMItem* item) {
    // Leaving the active list also means leaving the busy and bodies lists, and the cached render
    // list must be rebuilt.
    if (list == zMItem::SceneListActive) {
        UnlinkItem(zMItem::SceneListBusy, item);
        UnlinkItem(zMItem::SceneListBodies, item);
        m_renderListValid = false;
    }
    if (list == zMItem::SceneListAll) UnlinkItem(zMItem::SceneListMoved, item);
    if (list == zMItem::SceneListKind) UnlinkItem(zMItem::SceneListSkinned, item);
    // The slot is cleared before anything else, so IsInSceneList already reports the item as gone
    // in NoteListed and NoteScriptUnits.
    auto*& slot = item->SceneNode(list);
    auto* node = slot;
    if (!node) return;
    slot = nullptr;
    NoteListed(list, item, false);
    if (list == zMItem::SceneListAll) NoteScriptUnits(item);
    // A walk whose next node is the one leaving moves on to its successor, so an item may be
    // unlinked from the list being walked, even the item the walk is about to visit.
    for (zItemWalk* walk = m_walks; walk; walk = walk->outer)
        if (walk->next == node) walk->next = node->next;
    ListOf(list, item).RemoveNode(node);
    // Lists with their own node keep the node inside the item; the others own a node allocated by
    // Add, freed here.
    if (!zMItem::HasOwnNode(list)) delete node;
}

void zScene::NoteListed(u32 list, zMItem* item, bool listed) {
    // Only the bodies list is mirrored into the physics item's listed flag.
    if (list != zMItem::SceneListBodies) return;
    if (zPhysicItem* body = item->GetPhysicItem()) body->SetOwnerListed(listed);
}

// Every walk over this list stops, each item's slot is cleared, and nodes are released (own-node
// lists) or freed; no item is deleted.
void zScene::ClearItems(zList<zMItem*>& items, u32 list) {
    if (list == zMItem::SceneListActive) m_renderListValid = false;
    for (zItemWalk* walk = m_walks; walk; walk = walk->outer)
        if (walk->list == &items) walk->next = nullptr;
    for (auto* node = items.GetHead(); node; node = node->next) {
        node->value->SceneNode(list) = nullptr;
        NoteListed(list, node->value, false);
    }
    if (zMItem::HasOwnNode(list)) {
        items.ReleaseOwnNodes();
    } else {
        items.Clear();
    }
}

bool zScene::LinkItem(u32 list, zMItem* item) {
    auto*& slot = item->SceneNode(list);
    // Linking an item already in the list does nothing and reports success, so duplicates cannot
    // arise.
    if (slot) return true;
    if (zMItem::HasOwnNode(list)) {
        zList<zMItem*>& items = ListOf(list, item);
        // Own-node lists never allocate and always append at the tail; order is restored later by
        // InsertInOrder or SortOwnList where needed.
        slot = items.LinkOwnNode(item->OwnNode(list), items.GetTail());
        NoteListed(list, item, true);
        return true;
    }
    zScopedAllocCategory category(AllocCategoryScene);
    // Add can fail for lack of memory; the slot then stays null and the call returns false.
    slot = ListOf(list, item).Add(item);
    // Every item starts busy and moved; the first walk that finds it quiet
    // or settled drops it.
    if (slot && list == zMItem::SceneListActive) {
        m_renderListValid = false;
        // The order counters give each item a fixed place, used to reinsert it in order when it
        // rejoins the busy or bodies lists.
        item->SceneOrder(list) = m_nextActiveOrder++;
        ++m_wakeups;
        LinkItem(zMItem::SceneListBusy, item);
        if (item->GetPhysicItem()) LinkItem(zMItem::SceneListBodies, item);
    }
    if (slot && list == zMItem::SceneListAll) {
        item->SceneOrder(list) = m_nextAllOrder++;
        LinkItem(zMItem::SceneListMoved, item);
        NoteScriptUnits(item);
    }
    if (slot && list == zMItem::SceneListKind) {
        item->SceneOrder(list) = m_nextKindOrder++;
        // Every object starts in the skinned list; Update drops it on its first pass if it has no
        // skin.
        if (item->GetKind() == ManagedKindObject) LinkItem(zMItem::SceneListSkinned, item);
    }
    return slot != nullptr;
}

namespace {

// The last node of items whose order in list is not above order (null: none),
// searched from the end.
zList<zMItem*>::Node* LastNotAfter(const zList<zMItem*>& items, u32 list, u64 order) {
    // Searching from the tail is short in the common case, where the item's order is among the
    // latest.
    auto* after = items.GetTail();
    while (after && after->value->SceneOrder(list) > order) {
        CountWork(WorkSceneSearch, 1);
        after = after->previous;
    }
    return after;
}

} // namespace

// In the usual case the item's order is not below the tail's and it is simply appended. Otherwise,
// for a list some walk is on, the exact place is found so the walk sees the items in order; for
// any other list it is appended and the list marked unsorted, to be sorted before its next walk.
// Example: tail order 9, new order 4, list not walked: appended after 9 and the flag set.
void zScene::InsertInOrder(u32 list, zMItem* item) {
    zList<zMItem*>& items = ListOf(list, item);
    const u64 order = item->SceneOrder(list);
    auto* after = items.GetTail();
    if (after && after->value->SceneOrder(list) > order) {
        bool walked = false;
        for (const zItemWalk* walk = m_walks; walk && !walked; walk = walk->outer)
            walked = walk->list == &items;
        if (walked) {
            after = LastNotAfter(items, list, order);
        } else {
            m_ownListUnsorted[list - zMItem::SceneListBusy] = true;
        }
    }
    item->SceneNode(list) = items.LinkOwnNode(item->OwnNode(list), after);
    NoteListed(list, item, true);
}

void zScene::SortOwnList(u32 list) {
    // The flags are indexed from SceneListBusy.
    bool& unsorted = m_ownListUnsorted[list - zMItem::SceneListBusy];
    if (!unsorted) return;
    unsorted = false;
    zList<zMItem*>& items = ListOf(list, nullptr);
    std::vector<zMItem*> sorted;
    try {
        sorted.reserve(items.GetCount());
    } catch (const std::bad_alloc&) {
        // No room for the sort: each node back in its place, one at a time.
        auto* node = items.GetHead();
        items.ReleaseOwnNodes();
        while (node) {
            auto* next = node->next;
            zMItem* item = node->value;
            item->SceneNode(list) = items.LinkOwnNode(node, LastNotAfter(items, list, item->SceneOrder(list)));
            node = next;
        }
        return;
    }
    for (auto* node = items.GetHead(); node; node = node->next)
        sorted.push_back(node->value);
    std::sort(sorted.begin(), sorted.end(),
              [list](zMItem* a, zMItem* b) {
                  CountWork(WorkSceneSearch, 1);
                  return a->SceneOrder(list) < b->SceneOrder(list);
              });
    // The relink goes in sorted order, each node after the previous one, and each item's slot is
    // updated to its node.
    items.ReleaseOwnNodes();
    zList<zMItem*>::Node* after = nullptr;
    for (zMItem* item : sorted)
        after = item->SceneNode(list) = items.LinkOwnNode(item->OwnNode(list), after);
}

void zScene::WakeItem(zMItem* item) {
    // Only active items can be woken, and an item already busy is left where it is.
    if (!item || !item->IsInSceneList(zMItem::SceneListActive) || item->IsInSceneList(zMItem::SceneListBusy))
        return;
    ++m_wakeups;
    InsertInOrder(zMItem::SceneListBusy, item);
}

void zScene::NoteSkinned(zMItem* item) {
    // Only objects still in their kind list can rejoin the skinned list.
    if (!item || item->GetKind() != ManagedKindObject || !item->IsInSceneList(zMItem::SceneListKind) ||
        item->IsInSceneList(zMItem::SceneListSkinned))
        return;
    InsertInOrder(zMItem::SceneListSkinned, item);
}

void zScene::NoteBodyItem(zMItem* item) {
    // A body's item rejoins the bodies list only while it is active.
    if (!item || !item->IsInSceneList(zMItem::SceneListActive) || item->IsInSceneList(zMItem::SceneListBodies))
        return;
    InsertInOrder(zMItem::SceneListBodies, item);
}

void zScene::NoteMovedItem(zMItem* item) {
    // An item rejoins the moved list only while it is in the scene.
    if (!item || !item->IsInSceneList(zMItem::SceneListAll) || item->IsInSceneList(zMItem::SceneListMoved))
        return;
    InsertInOrder(zMItem::SceneListMoved, item);
}

// Keeps m_itemsWithUnits equal to the number of items in the all list with at least one unit; the
// per-item flag makes repeated calls change the count only when the state really flips.
void zScene::NoteScriptUnits(zMItem* item) {
    const bool counted = item->IsInSceneList(zMItem::SceneListAll) && item->GetScriptUnits().GetHead();
    if (counted == item->CountedWithUnits()) return;
    item->CountedWithUnits() = counted;
    if (counted) {
        ++m_itemsWithUnits;
    } else {
        --m_itemsWithUnits;
    }
}

void zScene::AddManagedItem(zMItem* item) {
    if (!item) return;
    // The item first becomes active, then joins the all list; which of new or holders it joins
    // depends on which node can be made.
    LinkItem(zMItem::SceneListActive, item);
    LinkItem(zMItem::SceneListAll, item);
    // An item removals could not reach is not listed at all (AddItem refuses it).
    if (!LinkItem(zMItem::SceneListNew, item) && !LinkItem(zMItem::SceneListHolders, item))
        UnlinkItem(zMItem::SceneListAll, item);
}

// Returns true without linking while the item is new: ForgetEverywhere moves new items into the
// holders list in their turn.
bool zScene::NoteHolder(zMItem* item) {
    // A new item is sorted in its turn.
    if (!item || item->IsInSceneList(zMItem::SceneListNew)) return true;
    return LinkItem(zMItem::SceneListHolders, item);
}

zMCamera* zScene::AddCamera(const char* name) {
    // Each Add method passes AddItem a name, a failure message and a factory that returns null on
    // failure.
    return AddItem(name, "[!] Scene could not allocate new camera!\n",
                   [this] { return new (std::nothrow) zMCamera(this); });
}

zInstance* zScene::AddInstance(const char* name, const char* templatePath) {
    zInstance* instance = AddItem(name, "[!] Scene could not allocate new instance.\n",
                                  [this] { return new (std::nothrow) zInstance(this); });
    if (instance && templatePath) instance->SetTemplate(templatePath);
    return instance;
}

zMObject* zScene::AddObject(const char* name, zGeometry* geometry) {
    // The geometry is set with rebuild on, so the object's skinning is built as soon as it exists.
    return AddItem(name, "[!] Scene could not allocate new object!\n", [this, geometry]() -> zMObject* {
        auto* object = new (std::nothrow) zMObject(this);
        if (object) object->SetGeometry(geometry, true);
        return object;
    });
}

zMLight* zScene::AddLight(const char* name, u32 type, f32 priority) {
    return AddItem(name, "[!] scene could not allocate new light!\n", [this, type, priority]() -> zMLight* {
        auto* light = new (std::nothrow) zMLight(this);
        if (!light) return nullptr;
        light->type = type;
        light->SetPriority(priority);
        return light;
    });
}

zTrigger* zScene::AddTrigger(const char* name) {
    return AddItem(name, "[!] Scene could not allocate new trigger!\n",
                   [this] { return new (std::nothrow) zTrigger(this); });
}

zMConstraint* zScene::AddPointConstraint(const char* name) {
    return AddItem(name, "[!] Failed to allocate constraint.\n",
                   [this] { return new (std::nothrow) zMConstraint(this); });
}

void zScene::ForgetEverywhere(zMItem* item) {
    // The current camera and the renderer's view item are cleared first, so nothing draws through
    // an item about to go.
    if (m_currentCamera && static_cast<zMItem*>(m_currentCamera) == item) m_currentCamera = nullptr;
    // The renderer may still view through it (RenderSetup handed it over).
    zRenderer* renderer = GetDrawingRenderer();
    zRenderViewItem* viewItem = renderer ? renderer->GetViewItem() : nullptr;
    if (viewItem && dynamic_cast<zRenderViewItem*>(item) == viewItem) renderer->SetViewItem(nullptr);
    // The new items join the holders in their order, after every older one;
    // those a node could not be made for yet stay new, and are visited too.
    while (auto* node = m_newItems.GetHead()) {
        zMItem* added = node->value;
        if (added->HoldsItems() && !LinkItem(zMItem::SceneListHolders, added)) break;
        UnlinkItem(zMItem::SceneListNew, added);
    }
    auto forget = [item](zMItem* other) {
        if (other != item) other->ForgetItem(item);
    };
    ForEachItem(m_holders, forget);
    ForEachItem(m_newItems, forget);
    // Out of every group through its own entries, and no group keeps it as
    // its root (the walk ends with the last group it is the root of).
    zGroup::ForgetItemEntries(item);
    // Both loops stop as soon as the item is the root of no more groups.
    for (auto* node = m_groups.GetHead(); node && item->GroupRoots() > 0; node = node->next)
        node->value->ForgetRoot(item);
    for (auto* node = m_removedGroups.GetHead(); node && item->GroupRoots() > 0; node = node->next)
        node->value->ForgetRoot(item);
}

// The item is unlinked from every list but not deleted. The removal count invalidates StillHeld's
// fast path and the contact filter's read-ahead, and the uid index is rebuilt on its next use.
void zScene::RemoveManagedItem(zMItem* item) {
    if (!item) return;
    ++m_removals;
    m_uidIndexValid = false;
    // The body leaves the physics world first, so the world raises no more contacts for it.
    if (m_physicWorld && item->GetPhysicItem()) m_physicWorld->RemovePhysicItem(item->GetPhysicItem());
    // The exits and releases this sends may still hand the item to scripts,
    // so its handles are invalidated after them.
    ForgetEverywhere(item);
    if (m_vm) m_vm->InvalidateScriptObjects(item);
    // Its collision shapes go with the body and its motions with the item,
    // and so do their handles.
    if (m_vm && item->GetPhysicItem())
        for (auto* node = item->GetPhysicItem()->GetShapes().GetHead(); node; node = node->next)
            m_vm->InvalidateScriptObjects(node->value.get());
    if (m_vm)
        for (const zSharedPtr<zMotion>& motion : item->GetSlots())
            m_vm->InvalidateScriptObjects(motion.Get());
    // The queues go first, then the kind list (which also leaves skinned), active (busy and
    // bodies), all (moved and the units count), new and holders.
    UnlinkItem(zMItem::SceneListDeletion, item);
    UnlinkItem(zMItem::SceneListActivation, item);
    UnlinkItem(zMItem::SceneListDeactivation, item);
    UnlinkItem(zMItem::SceneListKind, item);
    UnlinkItem(zMItem::SceneListActive, item);
    UnlinkItem(zMItem::SceneListAll, item);
    UnlinkItem(zMItem::SceneListNew, item);
    UnlinkItem(zMItem::SceneListHolders, item);
}

bool zScene::QueueForDeletion(zMItem* item) {
    if (!item) return false;
    // An item already queued stays queued once; a failed node allocation gives false.
    return LinkItem(zMItem::SceneListDeletion, item);
}

void zScene::FlushDeletionQueue() {
    zMItem* item = nullptr;
    while (auto* node = m_deletionQueue.GetHead()) {
        item = node->value;
        // Listeners get the address of the local pointer, so they see the item being flushed.
        NotifyListeners(SceneEventItemFlushing, &item);
        // Triggers let it exit and constraints let go before its OnDelete.
        ForgetEverywhere(item);
        UnlinkItem(zMItem::SceneListDeletion, item);
        delete item;
    }
    NotifyListeners(SceneEventFlushDone, &item);
}

bool zScene::SetItemActive(zMItem* item, bool active) {
    if (!item) return false;
    // Joining the active list also makes the item busy and, with a body, lists it for copying
    // back.
    if (active) {
        LinkItem(zMItem::SceneListActive, item);
    } else {
        UnlinkItem(zMItem::SceneListActive, item);
    }
    // The body's collision follows the item's activity.
    if (zPhysicItem* body = item->GetPhysicItem()) body->CollisionActivate(active);
    return true;
}

void zScene::QueueActivation(zMItem* item, bool on) {
    if (!item) return;
    // Joining one queue leaves the other, so the last call wins: activate then deactivate in one
    // frame leaves only the deactivation.
    LinkItem(on ? zMItem::SceneListActivation : zMItem::SceneListDeactivation, item);
    UnlinkItem(on ? zMItem::SceneListDeactivation : zMItem::SceneListActivation, item);
}

void zScene::RecordLocation() {
    // Records every item's place for Reset, which restores it through RestoreLocation.
    ForEachItem(m_allItems, [](zMItem* item) { item->RecordLocation(); });
}

void zScene::DeleteContent(bool keepScripts) {
    // The scene's own units get OnDelete before any item or group goes.
    NotifyListeners(SceneEventContentDeleting, nullptr);
    m_dispatcher->OnDelete(GetScriptUnits());
    ClearItems(m_activationQueue, zMItem::SceneListActivation);
    ClearItems(m_deactivationQueue, zMItem::SceneListDeactivation);
    ClearItems(m_deletionQueue, zMItem::SceneListDeletion);
    m_name.Clear();
    m_fileName.Clear();
    // No instance holds a group that is about to go.
    ForEachItem(m_kindLists[ManagedKindInstance], [](zMItem* item) {
        if (auto* instance = dynamic_cast<zInstance*>(item)) instance->UnloadTemplate();
    });
    // Scripts may hold the groups: their handles die with them.
    for (auto* node = m_groups.GetHead(); node; node = node->next)
        InvalidateGroupHandles(node->value.get());
    for (auto* node = m_removedGroups.GetHead(); node; node = node->next)
        InvalidateGroupHandles(node->value.get());
    m_groups.Clear();
    m_removedGroups.Clear();
    // Every list except all and moved is emptied without deleting items; the items themselves go
    // in the loop below.
    ClearItems(m_activeItems, zMItem::SceneListActive);
    ClearItems(m_busyItems, zMItem::SceneListBusy);
    ClearItems(m_bodyItems, zMItem::SceneListBodies);
    for (zList<zMItem*>& list : m_kindLists)
        ClearItems(list, zMItem::SceneListKind);
    ClearItems(m_skinnedItems, zMItem::SceneListSkinned);
    // Each item leaves the all list before it is deleted, which also takes it off the moved list
    // and the units count.
    while (auto* node = m_allItems.GetHead()) {
        zMItem* item = node->value;
        m_uidIndexValid = false;
        UnlinkItem(zMItem::SceneListAll, item);
        delete item;
    }
    ClearItems(m_movedItems, zMItem::SceneListMoved);
    if (m_ui) m_ui->Clear();
    DeleteAIPaths();
    if (!keepScripts) DeleteScriptUnits();
    // Uids restart at 0, the fog becomes black with alpha 1 and no distance, and no camera is
    // current.
    m_nextUid = 0;
    fogColor[0] = fogColor[1] = fogColor[2] = 0.0f;
    fogColor[3] = 1.0f;
    m_currentCamera = nullptr;
    fogNear = fogFar = 0.0f;
    NotifyListeners(SceneEventContentDeleted, nullptr);
}

// Groups

namespace {

// The node of list holding group, or null.
zList<std::unique_ptr<zGroup>>::Node* FindGroupNode(const zList<std::unique_ptr<zGroup>>& list, const zGroup* group) {
    // A linear search by address; a group listed twice gives its first node.
    for (auto* node = list.GetHead(); node; node = node->next)
        if (node->value.get() == group) return node;
    return nullptr;
}

} // namespace

zGroup* zScene::AddGroup(const char* name) {
    zScopedAllocCategory category(AllocCategoryScene);
    NotifyListeners(SceneEventGroupAdding, nullptr);
    // The pointer is kept before the move so it can be returned and passed to listeners once the
    // list owns the group.
    std::unique_ptr<zGroup> group(new (std::nothrow) zGroup(m_engine, name));
    zGroup* added = group.get();
    if (!group || !m_groups.Add(std::move(group))) {
        GetLog() << "[!] Could not allocate new group.\n";
        return nullptr;
    }
    NotifyListeners(SceneEventGroupAdded, &added);
    return added;
}

void zScene::RemoveGroup(zGroup* group) {
    zScopedAllocCategory category(AllocCategoryScene);
    NotifyListeners(SceneEventGroupRemoving, &group);
    if (auto* node = FindGroupNode(m_groups, group)) {
        // The group leaves the live list and stays alive in the removed list, so pointers to it
        // remain valid until DeleteContent.
        std::unique_ptr<zGroup> removed = m_groups.Take(node);
        // Kept until DeleteContent; when even that node cannot be made the
        // group goes now, and nothing may point at it any more.
        if (!m_removedGroups.Add(std::move(removed))) {
            InvalidateGroupHandles(group);
            ForEachItem(m_kindLists[ManagedKindInstance], [group](zMItem* item) {
                if (auto* instance = dynamic_cast<zInstance*>(item)) instance->ForgetGroup(group);
            });
        }
        // Each group is asked again until it reports nothing removed, so every entry naming the
        // group is gone.
        for (auto* other = m_groups.GetHead(); other; other = other->next)
            while (other->value->RemoveGroup(group)) {
            }
        for (auto* other = m_removedGroups.GetHead(); other; other = other->next)
            while (other->value->RemoveGroup(group)) {
            }
    }
    NotifyListeners(SceneEventGroupRemoved, &group);
}

void zScene::InvalidateGroupHandles(zGroup* group) {
    if (m_vm) m_vm->InvalidateScriptObjects(group);
}

void zScene::DeleteGroup(zGroup* group) {
    if (!group) return;
    // Items are only queued; they are deleted by the next FlushDeletionQueue, after the group is
    // already removed.
    for (auto* node = group->GetItems().GetHead(); node; node = node->next)
        QueueForDeletion(node->value);
    RemoveGroup(group);
}

zGroup* zScene::FindGroup(const char* name) const {
    for (auto* node = m_groups.GetHead(); node; node = node->next)
        if (node->value->GetName() == (name ? name : "")) return node->value.get();
    return nullptr;
}

// Lookups

namespace {

u32 UidHash(i32 uid) {
    // Multiplication wraps modulo 2^32; callers mask the product down to the table size.
    return static_cast<u32>(uid) * 0x9E3779B1u;
}

} // namespace

bool zScene::BuildUidIndex() const {
    // The table size is a power of two, at least 16 and at least twice the item count, so at least
    // half the slots stay empty. Example: 20 items: 16 < 40, 32 < 40, size 64.
    u32 size = 16;
    while (size < m_allItems.GetCount() * 2)
        size *= 2;
    // The table is reallocated only when the wanted size changes; a failed allocation leaves no
    // index and a mask of 0, and lookups fall back to a list scan.
    if (!m_uidIndex || m_uidIndexMask + 1 != size) {
        m_uidIndex.reset(new (std::nothrow) zUidSlot[size]);
        m_uidIndexMask = m_uidIndex ? size - 1 : 0;
        if (!m_uidIndex) return false;
    }
    for (u32 i = 0; i < size; ++i)
        m_uidIndex[i] = zUidSlot{-1, nullptr};
    // The first item holding a uid keeps its slot.
    for (auto* node = m_allItems.GetHead(); node; node = node->next) {
        zMItem* item = node->value;
        if (item->GetUid() == -1) continue;
        for (u32 slot = UidHash(item->GetUid()) & m_uidIndexMask;; slot = (slot + 1) & m_uidIndexMask) {
            CountWork(WorkSceneSearch, 1);
            // Linear probing: an occupied slot of another uid moves on; a slot already holding the
            // same uid is left alone, so the earliest item keeps it.
            if (m_uidIndex[slot].item && m_uidIndex[slot].uid != item->GetUid()) continue;
            if (!m_uidIndex[slot].item) m_uidIndex[slot] = zUidSlot{item->GetUid(), item};
            break;
        }
    }
    m_uidIndexValid = true;
    return true;
}

zMItem* zScene::GetManagedItemByUid(i32 uid) const {
    if (uid == -1) return nullptr;
    if (m_uidIndexValid || BuildUidIndex()) {
        // Probing stops at the first empty slot, which exists because at least half the table is
        // empty.
        for (u32 slot = UidHash(uid) & m_uidIndexMask; m_uidIndex[slot].item; slot = (slot + 1) & m_uidIndexMask) {
            CountWork(WorkSceneSearch, 1);
            if (m_uidIndex[slot].uid == uid) return m_uidIndex[slot].item;
        }
    } else {
        for (auto* node = m_allItems.GetHead(); node; node = node->next) {
            CountWork(WorkSceneSearch, 1);
            if (node->value->GetUid() == uid) return node->value;
        }
    }
    GetLog() << "[*] No managed item with UID (" << uid << ").\n";
    return nullptr;
}

zMItem* zScene::GetOwnerInKindList(const zItem* item) const {
    // Kinds are tested by bit; the kind is checked below 32 first so the shift stays defined.
    static constexpr u32 LinkKinds = (1u << ManagedKindObject) | (1u << ManagedKindLight) |
                                     (1u << ManagedKindCamera) | (1u << ManagedKindTrigger) |
                                     (1u << ManagedKindEmitter) | (1u << ManagedKindTerrain) |
                                     (1u << ManagedKindInstance);
    zMItem* owner = zItem::GetManagedItem(item);
    // The item's managed owner must belong to this scene, have this very item as its main item, be
    // of a listed kind and still be in its kind list.
    if (!owner || owner->GetScene() != this || owner->GetItem() != item || owner->GetKind() >= 32 ||
        !(LinkKinds & (1u << owner->GetKind())) || !owner->IsInSceneList(zMItem::SceneListKind))
        return nullptr;
    return owner;
}

u32 zScene::FindManagedItemOfItem(const zItem* item, zMItem** out) const {
    if (zMItem* owner = GetOwnerInKindList(item)) {
        // out is written only on success; on failure it keeps whatever the caller put there.
        if (out) *out = owner;
        return owner->GetKind();
    }
    GetLog() << "[*] Could not locate any instance of the provided item.\n";
    return ManagedKindNone;
}

zMItem* zScene::FindByName(u32 kind, const char* name) const {
    // A kind out of range or a null name gives null; otherwise the first item of that kind with
    // that name, in kind list order.
    if (kind >= ManagedKindCount || !name) return nullptr;
    for (auto* node = m_kindLists[kind].GetHead(); node; node = node->next)
        if (node->value->GetName() == name) return node->value;
    return nullptr;
}

zMItem* zScene::FindItem(const char* path, zItem* context) const {
    if (!path) return nullptr;
    // The path is split at slashes; the first component is looked up differently from the rest.
    const char* slash = std::strchr(path, '/');
    zString first;
    first.SetRange(path, slash ? slash : path + std::strlen(path));
    zMItem* found = nullptr;
    // With a context, only its direct children are searched; without one, the kinds are tried in
    // the order below and the first match wins.
    if (context) {
        for (auto* node = context->GetChildren().GetHead(); node && !found; node = node->next) {
            zMItem* child = zItem::GetManagedItem(node->value);
            if (child && child->GetName() == first) found = child;
        }
    } else {
        static constexpr u32 Order[] = {ManagedKindInstance, ManagedKindCamera,  ManagedKindLight,
                                        ManagedKindObject,   ManagedKindTrigger, ManagedKindEmitter};
        for (u32 kind : Order)
            if (!found) found = FindByName(kind, first.CStr());
    }
    if (!found) {
        GetLog() << "[*] No item named '" << path << "' in scene '" << m_name << "'.\n";
        return nullptr;
    }
    if (!slash) return found;
    // Further components are solved in the group of the instance found so
    // far; an instance without one gives nothing.
    for (const char* rest = slash + 1; found;) {
        const char* next = std::strchr(rest, '/');
        zString component;
        component.SetRange(rest, next ? next : rest + std::strlen(rest));
        if (found->GetKind() != ManagedKindInstance) {
            GetLog() << "[*] Cannot solve sub-path '" << component << "' on item '" << found->GetName() << "'.\n";
            return nullptr;
        }
        auto* instance = dynamic_cast<zInstance*>(found);
        zGroup* group = instance ? instance->GetGroup() : nullptr;
        if (!group) return nullptr;
        found = group->FindItem(component.CStr());
        if (!next) return found;
        rest = next + 1;
    }
    return nullptr;
}

zMItem* zScene::RaytraceTriggerList(const zVector& direction, const zVector& start, f32 length,
                                    zVector* hitPoint) {
    // Each trigger is tested as the unit cube from -0.5 to 0.5 in its own space; its matrix
    // carries its size and place.
    const zMinMax box{zVector(-0.5f, -0.5f, -0.5f, 1.0f), zVector(0.5f, 0.5f, 0.5f, 1.0f)};
    for (auto* node = m_kindLists[ManagedKindTrigger].GetHead(); node; node = node->next) {
        zMItem* trigger = node->value;
        zItem* item = trigger->GetItem();
        if (!item) continue;
        const zMatrix4 inverse = *item->GetInverseMatrix();
        // The direction takes w 0 and is only rotated; the start takes w 1 and is fully
        // transformed.
        zVector localDirection(direction.x, direction.y, direction.z, 0.0f);
        inverse.RotateArray(&localDirection, &localDirection, 1);
        zVector localStart(start.x, start.y, start.z, 1.0f);
        inverse.TransformPoints(&localStart, &localStart, 1);
        zVector hit;
        bool touched = false;
        // A length of -1 means an endless ray; any other length makes a segment of length times
        // the direction, so a direction that is not unit length scales it.
        if (length == -1.0f) {
            touched = box.IntersectRay(localStart, localDirection, hit);
        } else {
            const zVector end(localStart.x + localDirection.x * length, localStart.y + localDirection.y * length,
                              localStart.z + localDirection.z * length, 1.0f);
            touched = box.IntersectSegment(localStart, end, hit);
        }
        if (!touched) continue;
        if (hitPoint) {
            hit.w = 1.0f;
            item->GetWorldMatrix()->TransformPoints(hitPoint, &hit, 1);
        }
        // The first trigger hit in kind list order is returned, not the nearest one.
        return trigger;
    }
    return nullptr;
}

void zScene::GetBounds(zMinMax& out) {
    // Only objects with a geometry box count; when none does, out is left untouched.
    bool first = true;
    ForEachItem(m_allItems, [&](zMItem* item) {
        zMinMax box;
        if (item->GetKind() != ManagedKindObject || !item->GetItem() || !item->GetGeometryBox(box)) return;
        // The local box is turned into an oriented box and transformed, then its axis-aligned
        // bounds are taken, so a rotated object gets a box enclosing its rotated corners.
        zOrientedBox oriented = OrientedBoxFromMinMax(box);
        oriented.Transform(*item->GetItem()->GetWorldMatrix());
        const zMinMax world = oriented.ToMinMax();
        if (first) {
            out = world;
            first = false;
        } else {
            out.AddBox(world);
        }
    });
}

void zScene::GetAmbient(zVector& out) {
    // The intensity scales all four components, alpha included.
    out = zVector(ambientColor[0] * ambientIntensity, ambientColor[1] * ambientIntensity,
                  ambientColor[2] * ambientIntensity, ambientColor[3] * ambientIntensity);
}

namespace {

bool SphereTouchesBox(const zVector& center, f32 radius, const zMinMax& box) {
    const f32 c[3] = {center.x, center.y, center.z};
    const f32 low[3] = {box.min.x, box.min.y, box.min.z};
    const f32 high[3] = {box.max.x, box.max.y, box.max.z};
    f32 distance2 = 0.0f;
    // Adds up, per axis, the square of the distance from the centre to the box. Example: centre
    // (3, 0, 0), box from -1 to 1, radius 2: x is 2 outside, 4 <= 4, so it touches.
    for (int axis = 0; axis < 3; ++axis) {
        const f32 outside = c[axis] < low[axis] ? low[axis] - c[axis] : (c[axis] > high[axis] ? c[axis] - high[axis] : 0.0f);
        distance2 += outside * outside;
    }
    return distance2 <= radius * radius;
}

} // namespace

void zScene::CollectLights(const zVector& /*position*/, const zMinMax& bounds, zList<zRenderLight*>& out,
                           u32 maxCount) {
    out.Clear();
    // Lights are taken in kind list order, which Setup sorts by light key, until maxCount are
    // collected.
    for (auto* node = m_kindLists[ManagedKindLight].GetHead(); node && out.GetCount() < maxCount;
         node = node->next) {
        auto* light = static_cast<zMLight*>(node->value);
        if (!light->IsActive()) continue;
        // A light reaches what lies inside its volume wherever the camera
        // stands: only a volume outside the view drops it.
        if (light->range != 0.0f) {
            zVector place, axis;
            light->GetRenderAxes(place, axis);
            if (light->type == LightTypePoint && !SphereTouchesBox(place, light->range, bounds)) continue;
            if (light->type == LightTypeSpot && light->frustum.ClassifyMinMax(bounds) == ClassifyOutside) continue;
        }
        out.Add(light);
    }
}

void zScene::SortLights(const zVector& position, zList<zRenderLight*>& out, u32 maxCount) {
    out.Clear();
    // One slot more than the light count, so the allocation is never of zero elements.
    const u32 capacity = m_kindLists[ManagedKindLight].GetCount();
    std::unique_ptr<zSortPair[]> pairs(new (std::nothrow) zSortPair[capacity + 1]);
    std::unique_ptr<zMLight*[]> lights(new (std::nothrow) zMLight*[capacity + 1]);
    if (!pairs || !lights) {
        GetLog() << "[!] Failed to allocated sort structure.\n";
        return;
    }
    u32 count = 0;
    for (auto* node = m_kindLists[ManagedKindLight].GetHead(); node; node = node->next) {
        auto* light = static_cast<zMLight*>(node->value);
        if (!light->IsActive()) continue;
        zVector place, axis;
        light->GetRenderAxes(place, axis);
        const zVector offset(place.x - position.x, place.y - position.y, place.z - position.z, 0.0f);
        // The key is the squared distance; the value indexes lights, so sorting the pairs orders
        // the lights nearest first.
        pairs[count] = zSortPair{offset.Length2(), count};
        lights[count++] = light;
    }
    // The sort takes inclusive first and last indices.
    if (count > 1) SortPairsByKey(pairs.get(), 0, i32(count) - 1);
    for (u32 i = 0; i < count && out.GetCount() < maxCount; ++i)
        out.Add(lights[pairs[i].value]);
}

void zScene::SetMotion(const char* motionName, std::unique_ptr<zAnimationSourceList>* sources, f32 fadeTime,
                       bool keepOthers, f32 weight) {
    zAnimationSourceList* list = nullptr;
    if (sources) {
        // A fresh source list replaces whatever the caller's pointer held; if it cannot be made,
        // the motions start without a list.
        sources->reset(new (std::nothrow) zAnimationSourceList);
        list = sources->get();
    }
    ForEachItem(m_activeItems, [&](zMItem* item) {
        // Only active items with a motion of that name start it; the others are untouched.
        if (const zMotion* motion = item->FindMotion(motionName))
            item->zAnimationPlayer::SetMotion(motion, list, fadeTime, keepOthers, weight);
    });
}

// Life

void zScene::Setup(bool runOptimisation, u32 optimisationParameter) {
    GetLog() << "[H] Setup scene '" << m_name << "'\n";
    // The scene's OnPreSetup runs before any template loads.
    const bool scripts = RunsScripts();
    if (scripts) m_dispatcher->OnPreSetup(GetScriptUnits());
    // Instances a template brings in are appended while this walks, and are
    // set up in the same pass: nested templates load at the first setup
    // (each instance refuses a template already in its loading chain). A
    // template load only adds instances, so the current node stays.
    // A stop request ends the set-up between two items.
    auto stopped = [this] { return m_engine && m_engine->IsStopRequested(); };
    for (auto* node = m_kindLists[ManagedKindInstance].GetHead(); node && !stopped(); node = node->next)
        node->value->SetupTemplate();
    // Geometry optimisation runs after the templates, so it also sees the items the templates
    // bring in.
    if (runOptimisation && !stopped()) OptimizeGeometries(optimisationParameter);
    if (scripts && !stopped()) {
        // Every item's script is set up before the scene's OnSetup, and both before the items' own
        // Setup and the constraints.
        ForEachItem(m_allItems, [&stopped](zMItem* item) {
            if (!stopped()) item->SetupScript();
        });
        if (!stopped()) m_dispatcher->OnSetup(GetScriptUnits());
    }
    ForEachItem(m_allItems, [&stopped](zMItem* item) {
        if (!stopped()) item->Setup();
    });
    ForEachItem(m_kindLists[ManagedKindConstraint], [&stopped](zMItem* constraint) {
        if (!stopped()) constraint->SetupConstraint();
    });
    if (scripts && !stopped()) m_dispatcher->OnSetupDone(GetScriptUnits());
    // Runs even after a stop request, so the light order used by CollectLights holds after any
    // set-up.
    SortLightsByKey();
}

void zScene::SortLightsByKey() {
    zList<zMItem*>& lights = m_kindLists[ManagedKindLight];
    // Adjacent pairs swap only on a strictly smaller key, so equal keys keep
    // their order.
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (auto* node = lights.GetHead(); node && node->next; node = node->next) {
            if (node->next->value->GetLightSortKey() < node->value->GetLightSortKey()) {
                // The values swap, not the nodes, so each item's kind-list slot must be pointed at
                // its new node.
                std::swap(node->value, node->next->value);
                node->value->SceneNode(zMItem::SceneListKind) = node;
                node->next->value->SceneNode(zMItem::SceneListKind) = node->next;
                swapped = true;
            }
        }
    }
}

void zScene::Reset() {
    GetLog() << "[H] Scene reset\n";
    // Every location is restored before any item resets, so resets see the recorded places.
    ForEachItem(m_allItems, [](zMItem* item) { item->RestoreLocation(); });
    ForEachItem(m_allItems, [](zMItem* item) { item->Reset(); });
    if (RunsScripts()) ForEachItem(m_allItems, [](zMItem* item) { item->ResetScript(); });
    m_dispatcher->OnReset(GetScriptUnits());
    // Timers are cleared and the engine clock restarted and stepped once, then the end request is
    // dropped.
    for (zPerfCounter& counter : m_counters)
        counter.Reset();
    if (m_engine) {
        m_engine->ResetClock();
        m_engine->StepClock();
    }
    m_flags &= ~SceneEndRequested;
}

// The frame

f32 zScene::GetClampedStep() const { return ClampStep(m_engine ? m_engine->GetFrameTime() : 0); }

f32 zScene::ClampStep(i32 frameTimeUnits) {
    // Frame time units become seconds; zero, negative and NaN give 0, and the step is capped.
    // Example: 250 units give 0.025.
    const f32 step = static_cast<f32>(frameTimeUnits) / 10000.0f;
    if (!(step > 0.0f)) return 0.0f;
    return step > SceneMaximumStep ? SceneMaximumStep : step;
}

void zScene::ApplyActivationQueues() {
    // Activations run first, then deactivations; QueueActivation keeps an item in at most one of
    // the two queues.
    while (auto* node = m_activationQueue.GetHead()) {
        zMItem* item = node->value;
        UnlinkItem(zMItem::SceneListActivation, item);
        SetItemActive(item, true);
    }
    while (auto* node = m_deactivationQueue.GetHead()) {
        zMItem* item = node->value;
        UnlinkItem(zMItem::SceneListDeactivation, item);
        // The same effect as SetItemActive(item, false).
        UnlinkItem(zMItem::SceneListActive, item);
        if (zPhysicItem* body = item->GetPhysicItem()) body->CollisionActivate(false);
    }
}

void zScene::DetectTriggers() {
    // Each active trigger checks every active item that asks to be detected, between
    // BeginDetection and EndDetection.
    ForEachItem(m_kindLists[ManagedKindTrigger], [this](zMItem* trigger) {
        if (!trigger->IsActive()) return;
        trigger->BeginDetection();
        ForEachItem(m_activeItems, [trigger](zMItem* item) {
            if ((item->GetBehaviour() & BehaviourTriggerDetected) && item->IsActive())
                trigger->DetectItem(item);
        });
        trigger->EndDetection();
    });
}

void zScene::UpdateLogicRate(f32 step) {
    // Only the logic step itself is timed on the logic counter.
    m_counters[SceneCounterLogic].Begin();
    ForEachBusyItem([step](zMItem* item) {
        if (HasLogicUpdate(item)) item->StepLogic(step);
    });
    m_counters[SceneCounterLogic].End();
    ForEachBusyItem([](zMItem* item) {
        // Items with a body or no node, and items without a logic handler, keep the matrix they
        // have.
        if (item->GetPhysicItem() || !item->GetItem() || !HasLogicUpdate(item)) return;
        // In [0, 1] for any frequency the logic rate accepts; a negative or
        // non-finite one must not carry the item off or make it NaN.
        f32 factor = item->GetLogicCountdown() * item->GetScriptLogicFrequency();
        if (!(factor >= 0.0f)) factor = 0.0f;
        if (factor > 1.0f) factor = 1.0f;
        const zMatrix4 shown = zMatrix4::Interpolate(item->GetLogicTransformation(),
                                                     item->GetPreviousLogicTransformation(), factor, false);
        item->GetItem()->SnapshotMatrix(shown, false, true);
    });
}

void zScene::FaceView(zMItem* managed) {
    // Position and scale are taken in world terms through the parent's matrix; the rotation
    // becomes the camera's rotation followed by the item's own roll about Z, so the item faces the
    // view.
    zItem* item = managed->GetItem();
    zVector position = *item->GetPosition();
    zVector scale = *item->GetScale();
    if (zItem* parent = item->GetParent()) {
        const zMatrix4 parentWorld = *parent->GetWorldMatrix();
        position.w = 1.0f;
        parentWorld.TransformPoints(&position, &position, 1);
        zVector parentScale;
        parentWorld.Decompose(nullptr, &parentScale, nullptr);
        scale = zVector(parentScale.x * scale.x, parentScale.y * scale.y, parentScale.z * scale.z, 1.0f);
    }
    zMatrix3 view;
    if (m_currentCamera) view = zMatrix3::FromMatrix4(*m_currentCamera->GetWorldMatrix());
    const zMatrix3 rotation = zMatrix3::Multiply(view, zMatrix3::RotationZ(item->GetRotation()->z));
    item->SnapshotMatrix(zMatrix4::ComposeFromMatrix3(position, rotation, scale, zVector(0.0f, 0.0f, 0.0f, 1.0f)),
                         false, true);
}

void zScene::Update(u32 mask) {
    zScopedAllocCategory category(AllocCategoryScene);
    m_counters[SceneCounterUpdate].Begin();
    ApplyActivationQueues();
    // With manual deletion the queue waits for the caller's own FlushDeletionQueue.
    if (!m_manualDeletion) FlushDeletionQueue();
    // A settled node of a kind without frame hooks would keep nothing new.
    SortOwnList(zMItem::SceneListMoved);
    // Items without frame hooks whose node has settled drop out; the rest keep their previous
    // matrix for this frame.
    ForEachItem(m_movedItems, [this](zMItem* item) {
        zItem* node = item->GetItem();
        if (!item->HasFrameHooks() && (!node || node->IsSettled())) {
            UnlinkItem(zMItem::SceneListMoved, item);
        } else if (node) {
            node->KeepPreviousMatrix();
        }
    });
    m_counters[SceneCounterScripts].Tick();
    const bool scripts = (mask & UpdateScripts) != 0;
    if (scripts) {
        m_counters[SceneCounterScripts].Begin(true);
        m_dispatcher->OnUpdate(GetScriptUnits());
        m_counters[SceneCounterScripts].End();
    }
    const f32 step = GetClampedStep();
    if ((mask & UpdatePhysics) && m_physicWorld) {
        m_counters[SceneCounterPhysics].Begin();
        // While stepping without scripts, the physics callback raises no events; the flag goes
        // back to true afterwards.
        m_scriptsInUpdate = scripts;
        m_physicWorld->Step(step);
        m_scriptsInUpdate = true;
        SortOwnList(zMItem::SceneListBodies);
        // Items whose body gave nothing to copy leave the bodies list until NoteBodyItem relists
        // them.
        ForEachItem(m_bodyItems, [this](zMItem* item) {
            if (!CopyBodyBack(item)) UnlinkItem(zMItem::SceneListBodies, item);
        });
        m_counters[SceneCounterPhysics].End();
    }
    if (mask & UpdateTriggers) DetectTriggers();
    // Only busy items are updated, after physics and triggers, so their units see this frame's
    // places.
    ForEachBusyItem([this, step](zMItem* item) { UpdateUnit(*item, step); });
    if (scripts) {
        m_counters[SceneCounterScripts].Begin(true);
        ForEachBusyItem([](zMItem* item) {
            if (item->HearsEvents()) item->GetDispatcher()->OnUpdate(item->GetScriptUnits());
        });
        UpdateLogicRate(step);
        m_counters[SceneCounterScripts].End();
    }
    // Refresh runs on every busy item before any animation or update pass.
    ForEachBusyItem([](zMItem* item) { item->Refresh(); });
    ForEachBusyItem([this, mask](zMItem* item) {
        if (mask & UpdateAnimation) item->UpdateAnimation();
        if (mask & UpdateItems) {
            if ((item->GetBehaviour() & BehaviourBillboard) && item->GetItem()) FaceView(item);
            item->Update();
        }
    });
    SortOwnList(zMItem::SceneListSkinned);
    // Objects that lost their skin drop out; skins are updated only for active objects, after
    // every item update.
    ForEachItem(m_skinnedItems, [this](zMItem* object) {
        if (!object->HasSkin()) {
            UnlinkItem(zMItem::SceneListSkinned, object);
        } else if (object->IsInSceneList(zMItem::SceneListActive)) {
            object->UpdateSkin();
        }
    });
    m_counters[SceneCounterUpdate].End();
}

zRenderer* zScene::GetDrawingRenderer() const {
    // A renderer given by RegisterAsPropertyCallback takes precedence over the engine's.
    if (m_renderer) return m_renderer;
    return m_engine ? m_engine->GetRenderer() : nullptr;
}

void zScene::RenderSetup(u32 flags) {
    zRenderer* renderer = GetDrawingRenderer();
    // A renderless scene or a missing renderer sets up nothing.
    if ((m_flags & SceneRenderless) || !renderer) return;
    if (flags & RenderClear)
        renderer->ClearFrame(backgroundColor[0], backgroundColor[1], backgroundColor[2], 1.0f, 0.0f, ClearAll);
    renderer->SetExposureTarget(targetExposure);
    // Fog is on only when its far distance is above 0.
    renderer->SetFog(fogFar > 0.0f, fogColor, fogNear, fogFar);
    if (m_currentCamera) {
        renderer->SetViewItem(m_currentCamera);
        renderer->ApplyView();
    }
}

void zScene::RenderToQueue(u32 /*flags*/) {
    zScopedCounter timing(m_counters[SceneCounterRender]);
    zRenderer* renderer = GetDrawingRenderer();
    if ((m_flags & SceneRenderless) || !renderer) return;
    const bool toolMode = m_engine && m_engine->GetToolMode() == 1;
    // The cached list is reused while the active list has not changed and tool mode is the same as
    // when it was built.
    if (m_renderListValid && m_renderListToolMode == toolMode) {
        renderer->QueueRenderables(m_renderList);
        return;
    }
    m_renderList.clear();
    // A change during the walk clears it again.
    m_renderListValid = true;
    m_renderListToolMode = toolMode;
    bool complete = true;
    ForEachItem(m_activeItems, [&](zMItem* item) {
        const u32 kind = item->GetKind();
        if (kind != ManagedKindObject && kind != ManagedKindEmitter && kind != ManagedKindTerrain) return;
        if (toolMode && (item->GetBehaviour() & BehaviourToolHidden)) return;
        zRenderable* renderable = item->GetRenderable();
        if (!renderable) return;
        // Each renderable is queued whether or not it fits in the cache; a failed push only forces
        // a rebuild next frame.
        renderer->QueueRenderable(renderable);
        try {
            m_renderList.push_back(renderable);
        } catch (const std::bad_alloc&) {
            complete = false;
        }
    });
    if (!complete) m_renderListValid = false;
}

void zScene::RenderDone(u32 flags) {
    zScopedCounter timing(m_counters[SceneCounterRender]);
    // RenderNoScripts skips every event; a renderless scene skips the items' events but still
    // sends the scene's own.
    if (flags & RenderNoScripts) return;
    if (!(m_flags & SceneRenderless)) {
        ForEachBusyItem([](zMItem* item) {
            if (item->HearsEvents()) item->GetDispatcher()->OnRenderDone(item->GetScriptUnits());
        });
    }
    m_dispatcher->OnRenderDone(GetScriptUnits());
}

void zScene::RenderUI(u32 flags) {
    zScopedCounter timing(m_counters[SceneCounterInterface]);
    // The interface draws unless the scene is renderless, and learns whether scripts are off; the
    // scene's OnRenderUI runs only with scripts on.
    if (m_ui && !(m_flags & SceneRenderless)) m_ui->Render((flags & RenderNoScripts) != 0);
    if (!(flags & RenderNoScripts)) m_dispatcher->OnRenderUI(GetScriptUnits());
}
