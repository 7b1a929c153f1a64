/*
 * Keeps an item's local transform both as parts (position, Euler rotation, scale, pivot, rotation
 * order) and as a matrix, and derives the world and inverse matrices lazily behind dirty flags.
 * Setters call DecomposePending so every part matches the current matrix, overwrite one part, then
 * Invalidate, which marks the item dirty and marks all descendants world-dirty. Getters call
 * UpdateMatrices, which rebuilds the local matrix from the parts, brings dirty ancestors up to
 * date topmost first, and composes the world matrix from the parent's. SetMatrix goes the other
 * way: it stores a matrix and marks the parts pending, so they are decomposed only when next read
 * or changed. Parents hold children in a linked list, and each child keeps its own node for
 * unlinking; Revise bumps a revision and tells the owner of each change, and ParseTag and
 * SerializeTag read and write the parts as meta tags.
 */
#include "scene/item.h"

#include <cstring>
#include <memory>
#include <new>

#include "core/log.h"
#include "markup/math_tags.h"
#include "markup/meta_tag.h"
#include "scene/managed_item.h"

// Indexed by rotation order value. ParseTag maps a name to its index and SerializeTag writes the
// name at m_rotationOrder, so the entries must stay in the order of the values.
const char* const RotationOrderNames[RotationOrderCount] = {"ZYX", "YZX", "ZXY", "XZY", "YXZ", "XYZ", "XY"};

namespace {

// "ItemFlag" children and their bits.
struct ItemFlagName {
    const char* name;
    u32 bit;
};
// Only these bits have names. ParseTag sets the bit for each matching child, and SerializeTag
// writes one child per set bit.
const ItemFlagName ItemFlagNames[] = {
    {"HasTarget", ItemHasTarget},
    {"Invisible", ItemInvisible},
    {"LinkOnlyPosition", ItemLinkOnlyPosition},
};

// Children of "Item" that older files carry and nothing reads any more.
const char* const IgnoredItemTags[] = {"TargetOffsetRotation", "OrientationQuaternion", "OrientationMatrix"};

// Ancestor chains up to this length are collected on the stack.
constexpr u32 InlineChainLength = 64;

} // namespace

// All dirty bits are set, so the first getter builds the local and world matrices from the default
// parts.
zItem::zItem(zEngine* engine) : m_engine(engine) {
    Invalidate(false);
}

// Children are detached first so none keeps a parent pointer to this item. Unlink then removes and
// deletes this item's node in its own parent's list.
zItem::~zItem() {
    DetachChildren();
    Unlink();
    Invalidate(false);
}

// Every change to parts, matrices or links comes through here. The owner is notified on each bump.
void zItem::Revise() {
    ++m_revision;
    if (m_owner) m_owner->NoteRevised();
}

// Clearing this makes the next KeepPreviousMatrix copy the world matrix again.
void zItem::Unsettle() {
    m_previousIsWorld = false;
    if (m_owner) m_owner->NoteMoved();
}

// Clearing m_flags also clears the dirty bits, so the caller must invalidate afterwards, as
// ParseTag does.
void zItem::ResetParts() {
    // First: the rotation matrix is not reset, and keeps what was pending.
    DecomposePending();
    Revise();
    m_flags = 0;
    m_position = zVector(0.0f, 0.0f, 0.0f, 1.0f);
    m_rotation = zVector(0.0f, 0.0f, 0.0f, 1.0f);
    m_scale = zVector(1.0f, 1.0f, 1.0f, 1.0f);
    m_alpha = 1.0f;
    m_pivot = zMatrix4::Identity;
    m_rotationOrder = DefaultRotationOrder;
    m_registry.Clear();
}

// RebuildLocalMatrix puts the pivot last in the product, so multiplying local by the pivot's
// inverse leaves translation × rotation × scale.
zMatrix4 zItem::LocalWithoutPivot() const {
    // The identity pivot's inverse, the same bits Inverse gives, made once.
    static const zMatrix4 identityInverse = zMatrix4::Identity.Inverse();
    // The comparison is bitwise, so a pivot differing only in a zero's sign takes the full Inverse
    // path.
    const bool identityPivot = std::memcmp(m_pivot.e, zMatrix4::Identity.e, sizeof m_pivot.e) == 0;
    return zMatrix4::Multiply(m_local, identityPivot ? identityInverse : m_pivot.Inverse());
}

// Only the scale is taken from the matrix; every other pending part stays pending.
void zItem::DecomposeScale() const {
    LocalWithoutPivot().Decompose(nullptr, &m_scale, nullptr);
    m_pendingParts &= u8(~PendingScale);
}

void zItem::DecomposeParts() const {
    // A scale already read, or kept by SetRigidMatrix, stays: the same bits,
    // or the item's own.
    zVector scale;
    LocalWithoutPivot().Decompose(&m_position, &scale, &m_rotationMatrix);
    if (m_pendingParts & PendingScale) m_scale = scale;
    // The Euler angles come from the decomposed rotation matrix in the item's current rotation
    // order. Zero pending bits means every part now matches m_local.
    m_rotation = m_rotationMatrix.AsEuler(static_cast<int>(m_rotationOrder));
    m_pendingParts = 0;
}

// Composes local = translation × rotation × (scale × pivot). With a target, the rotation matrix
// that UpdateMatrices set to the look-at rotation is kept instead of being rebuilt from the
// angles.
void zItem::RebuildLocalMatrix() {
    DecomposePending();
    if (!(m_flags & ItemHasTarget))
        m_rotationMatrix =
            zMatrix3::FromEulerAngles(m_rotation.x, m_rotation.y, m_rotation.z, m_rotationOrder);
    zMatrix4 scaled = zMatrix4::Multiply(zMatrix4::Scale(m_scale), m_pivot);
    zMatrix4 rotated = zMatrix4::Multiply(zMatrix4::FromMatrix3(m_rotationMatrix), scaled);
    m_local = zMatrix4::Multiply(zMatrix4::Translation(m_position), rotated);
    m_flags &= ~ItemLocalDirty;
    Revise();
}

void zItem::UpdateAncestors() {
    // An ancestor whose world matrix is current ends the walk: it would look
    // no further up, and the item reads nothing but its world matrix.
    u32 chainLength = 0;
    // Counts consecutive world-dirty ancestors, from the parent upward.
    for (zItem* node = m_parent; node && (node->m_flags & ItemWorldDirty); node = node->m_parent)
        ++chainLength;
    if (chainLength == 0) return;

    zItem* inlineChain[InlineChainLength];
    std::unique_ptr<zItem*[]> heapChain;
    zItem** chain = inlineChain;
    // More than 64 ancestors use a heap array. If that allocation fails, chain is null and the
    // fallback below runs.
    if (chainLength > InlineChainLength) {
        heapChain.reset(new (std::nothrow) zItem*[chainLength]);
        chain = heapChain.get();
    }
    if (!chain) {
        // No memory for the chain: update the topmost dirty ancestor again
        // and again. Slow on deep chains, but it needs nothing.
        while (m_parent && (m_parent->m_flags & ItemWorldDirty)) {
            zItem* topmost = m_parent;
            while (topmost->m_parent && (topmost->m_parent->m_flags & ItemWorldDirty))
                topmost = topmost->m_parent;
            // Each call cleans the topmost dirty ancestor, so the chain shrinks by one per pass.
            // This costs quadratic time on deep chains.
            topmost->UpdateMatrices();
        }
        return;
    }
    u32 index = 0;
    // The parent is stored first, so chain[chainLength - 1] holds the topmost dirty ancestor.
    for (zItem* node = m_parent; index < chainLength; node = node->m_parent)
        chain[index++] = node;
    // Topmost first: each one then finds its parent clean and walks no further.
    while (index > 0)
        chain[--index]->UpdateMatrices();
}

void zItem::UpdateMatrices() {
    // Both read or replace the rotation matrix.
    if (m_flags & (ItemHasTarget | ItemLinkOnlyPosition)) DecomposePending();
    // The local matrix must be current before the world matrix is composed from it.
    const bool localWasDirty = (m_flags & ItemLocalDirty) != 0;
    if (localWasDirty) RebuildLocalMatrix();
    const bool worldWasDirty = (m_flags & ItemWorldDirty) != 0;
    if (worldWasDirty) {
        if (m_parent) {
            // Makes m_parent->m_world current before it is read.
            UpdateAncestors();
            zMatrix4 world = zMatrix4::Multiply(m_parent->m_world, m_local);
            // The item keeps its own rotation matrix, without parent rotation, scale or pivot, and
            // takes only the translation row of the composed world.
            if (m_flags & ItemLinkOnlyPosition) {
                zMatrix4 own = zMatrix4::FromMatrix3(m_rotationMatrix);
                own.SetRow(3, world.GetRow(3, true), true);
                world = own;
            }
            m_world = world;
        } else {
            m_world = m_local;
        }
    }
    // Nothing was rebuilt, so there is no revision bump and no target turn; repeated getters stay
    // cheap.
    if (!localWasDirty && !worldWasDirty) {
        m_flags &= ~ItemWorldDirty;
        return;
    }
    m_previousIsWorld = false;
    Revise();
    // The world is turned from its own rotation to the look-at rotation toward m_target.
    // m_rotationMatrix records that rotation so RebuildLocalMatrix keeps it.
    if (m_flags & ItemHasTarget) {
        zMatrix3 worldRotation;
        m_world.Decompose(nullptr, nullptr, &worldRotation);
        zVector direction = m_target.Sub(m_world.GetRow(3, true));
        zMatrix3 lookAt = zMatrix3::FromDirection(direction);
        zMatrix3 turn = zMatrix3::Multiply(worldRotation.Transpose(), lookAt);
        m_world = zMatrix4::Multiply(m_world, zMatrix4::FromMatrix3(turn));
        m_rotationMatrix = lookAt;
    }
    m_flags &= ~ItemWorldDirty;
}

// Reads m_world as it stands, without calling UpdateMatrices, and gives a zero-size box at the
// world position.
void zItem::GetBounds(zMinMax& out) {
    zVector position = m_world.GetRow(3, true);
    out.Set(position, position);
}

// DecomposePending runs after the update because SetMatrix may have left the rotation only in the
// matrix.
const zMatrix3* zItem::GetRotationMatrix() {
    UpdateMatrices();
    DecomposePending();
    return &m_rotationMatrix;
}

const zMatrix4* zItem::GetLocalMatrix() {
    UpdateMatrices();
    return &m_local;
}

const zMatrix4* zItem::GetWorldMatrix() {
    UpdateMatrices();
    return &m_world;
}

void zItem::UpdateInverseMatrix() {
    // ItemInverseDirty comes from marking the world dirty, and m_inversePending comes from
    // SetMatrix. Either one forces a recompute.
    if (!(m_flags & ItemInverseDirty) && !m_inversePending) return;
    UpdateMatrices();
    m_inverse = m_world.Inverse();
    m_flags &= ~ItemInverseDirty;
    m_inversePending = false;
}

// Scales rows 0 to 2 to unit length, keeping each w. Only m_world changes, so the next rebuild
// from local undoes this.
void zItem::NormalizeWorldAxes() {
    Unsettle();
    Revise();
    for (int axis = 0; axis < 3; ++axis) {
        const zVector row = m_world.GetRow(axis, false);
        zVector unit = row.Normalize();
        unit.w = row.w;
        m_world.SetRow(axis, unit, false);
    }
}

const zMatrix4* zItem::GetInverseMatrix() {
    UpdateInverseMatrix();
    return &m_inverse;
}

// The pivot is set to identity, the world is rebuilt and copied, then the pivot is restored and
// the item invalidated again, so the next getter rebuilds with the real pivot.
zMatrix4& zItem::GetWorldMatrixWithoutPivot(zMatrix4& out) {
    DecomposePending();
    zMatrix4 pivot = m_pivot;
    m_pivot = zMatrix4::Identity;
    Invalidate(false);
    UpdateMatrices();
    out = m_world;
    m_pivot = pivot;
    Invalidate(false);
    return out;
}

void zItem::SetPreviousMatrix(const f32 values[16]) {
    std::memcpy(m_previous.e, values, sizeof m_previous.e);
    Unsettle();
}

// After the first copy this does nothing until an Unsettle, meaning any move, clears
// m_previousIsWorld.
void zItem::KeepPreviousMatrix() {
    const zMatrix4* world = GetWorldMatrix();
    if (m_previousIsWorld) return;
    SetPreviousMatrix(world->e);
    m_previousIsWorld = true;
}

// As in each part setter below, DecomposePending first brings the other parts up to date with the
// current matrix, so a pending SetMatrix is not lost.
void zItem::SetPosition(const zVector& position) {
    DecomposePending();
    m_position = position;
    Invalidate(false);
}

void zItem::SetRotation(const zVector& rotation) {
    DecomposePending();
    m_rotation = rotation;
    Invalidate(false);
}

void zItem::SetScale(const zVector& scale) {
    DecomposePending();
    m_scale = scale;
    Invalidate(false);
}

void zItem::SetRotationQuaternion(const zQuaternion& rotation) {
    SetRotationMatrix(rotation.ToMatrix3());
}

// The rotation is stored only as Euler angles in the current order, and rebuilding converts it
// back to a matrix.
void zItem::SetRotationMatrix(const zMatrix3& rotation) {
    DecomposePending();
    m_rotation = rotation.AsEuler(static_cast<int>(m_rotationOrder));
    Invalidate(false);
}

void zItem::SetPivot(const zMatrix4& pivot) {
    DecomposePending();
    m_pivot = pivot;
    Invalidate(false);
}

// The existing angles keep their values, so the same angles now describe a different rotation.
void zItem::SetRotationOrder(u32 order) {
    DecomposePending();
    m_rotationOrder = order;
    Invalidate(false);
}

// With a parent, both end points of the world offset are mapped through the parent's inverse and
// subtracted, so the parent's translation cancels out. For example, if the parent scales by 2, a
// world offset of (2,0,0) moves m_position by (1,0,0).
void zItem::TranslateWorld(const zVector& offset) {
    DecomposePending();
    if (m_parent) {
        zVector from = m_world.GetRow(3, true);
        zVector to = from.Add(offset);
        const zMatrix4& parentInverse = *m_parent->GetInverseMatrix();
        zVector change = to.ApplyMatrix(parentInverse).Sub(from.ApplyMatrix(parentInverse));
        m_position =
            zVector(m_position.x + change.x, m_position.y + change.y, m_position.z + change.z, m_position.w);
    } else {
        m_position =
            zVector(m_position.x + offset.x, m_position.y + offset.y, m_position.z + offset.z, m_position.w);
    }
    Invalidate(false);
}

void zItem::SetTarget(const zVector* target) {
    // A null target clears only the flag. m_target keeps its last value, and SerializeTag still
    // writes it.
    if (!target) {
        m_flags &= ~ItemHasTarget;
    } else {
        m_flags |= ItemHasTarget;
        m_target = *target;
    }
    Invalidate(false);
}

void zItem::SnapshotMatrix(const zMatrix4& m, bool local, bool keepParts) {
    // Kept parts are those of the matrix being replaced.
    if (keepParts) DecomposePending();
    Revise();
    // A world matrix becomes local through the parent's inverse. For example, with the parent at
    // (5,0,0) and m at (7,0,0), the local translation is (2,0,0).
    if (m_parent && !local) {
        m_local = zMatrix4::Multiply(*m_parent->GetInverseMatrix(), m);
    } else {
        m_local = m;
    }
    m_flags &= ~ItemLocalDirty;
    // The parts, scale included, will be decomposed from the new local matrix only when one is
    // read or set.
    if (!keepParts) m_pendingParts = PendingScale | PendingAllParts;
    MarkWorldDirty();
}

// The world matrix is stored directly and marked clean, so no recompose happens. SnapshotMatrix
// has already marked the descendants dirty.
void zItem::SetMatrix(const zMatrix4& m) {
    SnapshotMatrix(m, false, false);
    m_world = m;
    Unsettle();
    // The inverse waits for its first reader (most bodies' never comes); the
    // flag word says it is up to date, as scripts see it.
    m_flags &= ~(ItemWorldDirty | ItemInverseDirty);
    m_inversePending = true;
    for (auto* node = m_children.GetHead(); node; node = node->next)
        node->value->MarkWorldDirty();
}

void zItem::SetRigidMatrix(const zMatrix4& rigid) {
    // The scale is read, decomposing it if needed, before SetMatrix marks every part pending.
    // Clearing PendingScale afterwards keeps that value instead of decomposing the scale of the
    // new matrix.
    const zVector scale = *GetScale();
    SetMatrix(zMatrix4::Multiply(rigid, zMatrix4::Scale(scale)));
    m_pendingParts &= u8(~PendingScale);
}

// Inclusive: an item counts as its own descendant. A null item gives false.
bool zItem::IsDescendantOf(const zItem* item) const {
    if (!item) return false;
    for (const zItem* node = this; node; node = node->m_parent)
        if (node == item) return true;
    return false;
}

// With childrenOnly true, only descendants are marked world-dirty, and the item's own flags and
// revision are left alone.
void zItem::Invalidate(bool childrenOnly) {
    if (!childrenOnly) {
        m_flags |= ItemAllDirty;
        Unsettle();
        Revise();
    }
    for (auto* node = m_children.GetHead(); node; node = node->next)
        node->value->MarkWorldDirty();
}

void zItem::MarkWorldDirty() {
    m_flags |= ItemWorldDirty | ItemInverseDirty;
    Unsettle();
    Revise();
    // Depth-first over the descendants through the sibling links and the
    // parents' nodes, with no stack.
    auto* node = m_children.GetHead();
    while (node) {
        zItem* item = node->value;
        item->m_flags |= ItemWorldDirty | ItemInverseDirty;
        item->Unsettle();
        item->Revise();
        if (auto* firstChild = item->m_children.GetHead()) {
            node = firstChild;
            continue;
        }
        // With no next sibling, the walk climbs to the parent's node in its own parent's list and
        // tries that node's sibling.
        while (!node->next) {
            zItem* parent = node->value->m_parent;
            // Back at this item's children means the whole subtree has been visited.
            if (parent == this) return;
            node = parent->m_nodeInParent;
        }
        node = node->next;
    }
}

void zItem::DetachChildren() {
    // Each SetParent(nullptr) removes the head node, and the loop ends when the list is empty.
    while (auto* node = m_children.GetHead()) {
        zItem* child = node->value;
        child->SetParent(nullptr);
        // An override that kept the link must not stall the loop.
        if (m_children.GetHead() == node) child->Unlink();
    }
}

void zItem::Unlink() {
    if (m_parent) m_parent->Revise();
    // The list node belongs to this item's link and is deleted here. Both items are revised.
    if (m_parent && m_nodeInParent) delete m_parent->m_children.RemoveNode(m_nodeInParent);
    m_parent = nullptr;
    m_nodeInParent = nullptr;
    Revise();
}

void zItem::LinkUnder(zItem* parent) {
    if (!parent) return;
    auto* node = parent->m_children.Add(this);
    // Without a node the item cannot be found from its parent: it stays unlinked.
    if (!node) return;
    m_parent = parent;
    // The node is kept so Unlink can remove it from the parent's list directly.
    m_nodeInParent = node;
    Revise();
    parent->Revise();
}

void zItem::SetParent(zItem* parent) {
    if (parent == this) {
        GetLog() << "[!] Cannot parent item to itself.\n";
        return;
    }
    // A null parent always goes on, so unparenting still invalidates an item that had no parent.
    if (parent && m_parent == parent) return;
    // Only an item with children can be an ancestor of the new parent; the
    // check keeps linking a long chain from a file linear.
    for (zItem* node = m_children.GetCount() ? parent : nullptr; node; node = node->m_parent) {
        if (node->m_parent == this) {
            node->SetParent(m_parent);
            GetLog() << "[*] Deadlock detected, link chain has been corrected.\n";
            break;
        }
    }
    Unlink();
    LinkUnder(parent);
    Invalidate(false);
}

// Returns false only for a wrong root. Invalid vectors and unknown tags are logged and skipped,
// leaving the reset defaults in place.
bool zItem::ParseTag(const zMetaTag* tag) {
    if (!tag || tag->GetName() != "Item") {
        GetLog() << "[!] Could not parse item. Root tag id is incorrect ("
                 << (tag ? tag->GetName().CStr() : "") << ").\n";
        return false;
    }
    ResetParts();
    zLinkedListIterator iterator;
    while (const zMetaTag* child = tag->GetNextChild(iterator)) {
        const zString& name = child->GetName();
        if (name == "OffsetPosition" || name == "Position" || name == "Rotation" || name == "Scale" ||
            name == "Target") {
            zVector value;
            if (!ParseVector(child, value)) {
                GetLog() << "[*] Invalid vector '" << name << "' in <Item>.\n";
                continue;
            }
            if (name == "OffsetPosition") {
                // Sets only the pivot's translation row. A later OffsetMatrix replaces the whole
                // pivot, so tag order matters.
                m_pivot.SetRow(3, value, true);
            } else if (name == "Position") {
                m_position = value;
            } else if (name == "Rotation") {
                m_rotation = value;
            } else if (name == "Scale") {
                m_scale = value;
            } else {
                m_target = value;
            }
        } else if (name == "OffsetMatrix") {
            if (!ParseMatrix4(child, m_pivot)) GetLog() << "[*] Invalid matrix 'OffsetMatrix' in <Item>.\n";
        } else if (name == "ItemFlag") {
            zLinkedListIterator flagIterator;
            while (const zMetaTag* flag = child->GetNextChild(flagIterator)) {
                bool known = false;
                for (const ItemFlagName& entry : ItemFlagNames) {
                    if (flag->GetName() == entry.name) {
                        m_flags |= entry.bit;
                        known = true;
                    }
                }
                if (!known) GetLog() << "[*] Unknown tag '" << flag->GetName() << "' in <ItemFlag>.\n";
            }
        } else if (name == "RotationOrder") {
            const char* text = nullptr;
            // A value with no string becomes empty, which matches no order name and is logged.
            if (!child->GetValue().GetString(text)) text = "";
            bool known = false;
            for (u32 order = 0; order < RotationOrderCount; ++order) {
                if (std::strcmp(text, RotationOrderNames[order]) == 0) {
                    m_rotationOrder = order;
                    known = true;
                }
            }
            if (!known) GetLog() << "[*] Unknown rotation order '" << text << "'.\n";
        } else if (name == "Registry") {
            zLinkedListIterator registryIterator;
            while (const zMetaTag* entry = child->GetNextChild(registryIterator)) {
                // The clone is deep. An entry that fails to copy is logged and left out.
                zMetaTag* copy = entry->Clone(true);
                if (!copy) {
                    GetLog() << "[!] Could not copy registry tag '" << entry->GetName() << "'.\n";
                    continue;
                }
                m_registry.AddRoot(copy);
            }
        } else {
            bool ignored = false;
            for (const char* ignoredName : IgnoredItemTags)
                if (name == ignoredName) ignored = true;
            if (!ignored) GetLog() << "[*] Unknown tag '" << name << "' in <Item>.\n";
        }
    }
    // ResetParts cleared the dirty bits, so this marks everything dirty for the first getter.
    Invalidate(false);
    return true;
}

// Takes ownership of child. A null child, as from a failed allocation, gives false, and a child
// the parent rejects is deleted.
bool AppendChildTag(zMetaTag* parent, zMetaTag* child) {
    if (!child) return false;
    if (!parent->AddChild(child)) {
        delete child;
        return false;
    }
    return true;
}

namespace {

// Compares against a vector built from the three given components.
bool DiffersFromXYZ(const zVector& value, f32 x, f32 y, f32 z) {
    return value.DiffersFrom(zVector(x, y, z));
}

} // namespace

// Parts at their defaults are left out, while Target and Registry are always written. Any failure
// returns null, and the unique_ptr frees the partial tree.
zMetaTag* zItem::SerializeTag() const {
    DecomposePending();
    std::unique_ptr<zMetaTag> root(new (std::nothrow) zMetaTag("Item"));
    bool complete = root != nullptr;
    if (complete && m_pivot.DiffersFrom(zMatrix4::Identity))
        complete = AppendChildTag(root.get(), SerializeMatrix4(m_pivot, "OffsetMatrix"));
    if (complete && DiffersFromXYZ(m_position, 0.0f, 0.0f, 0.0f))
        complete = AppendChildTag(root.get(), SerializeVector(m_position, "Position"));
    if (complete && DiffersFromXYZ(m_rotation, 0.0f, 0.0f, 0.0f))
        complete = AppendChildTag(root.get(), SerializeVector(m_rotation, "Rotation"));
    if (complete && DiffersFromXYZ(m_scale, 1.0f, 1.0f, 1.0f))
        complete = AppendChildTag(root.get(), SerializeVector(m_scale, "Scale"));
    if (complete && m_flags != 0) {
        // The dirty bits alone are enough to make the (empty) tag appear.
        zMetaTag* flags = new (std::nothrow) zMetaTag("ItemFlag");
        complete = AppendChildTag(root.get(), flags);
        for (const ItemFlagName& entry : ItemFlagNames)
            if (complete && (m_flags & entry.bit))
                complete = AppendChildTag(flags, new (std::nothrow) zMetaTag(entry.name));
    }
    if (complete) complete = AppendChildTag(root.get(), SerializeVector(m_target, "Target", true));
    // An out-of-range order writes no RotationOrder tag, and reading the file back gives the
    // default order.
    if (complete && m_rotationOrder < RotationOrderCount)
        complete = AppendChildTag(root.get(),
                          new (std::nothrow) zMetaTag("RotationOrder", RotationOrderNames[m_rotationOrder]));
    if (complete) {
        zMetaTag* registry = new (std::nothrow) zMetaTag("Registry");
        complete = AppendChildTag(root.get(), registry);
        zLinkedListIterator iterator;
        while (complete) {
            const zMetaTag* entry = m_registry.GetNextRoot(iterator);
            if (!entry) break;
            // A failed clone comes in as null and ends the loop with complete false.
            complete = AppendChildTag(registry, entry->Clone(true));
        }
    }
    if (!complete) {
        GetLog() << "[!] Could not serialize item. Failed to create root tag.\n";
        return nullptr;
    }
    return root.release();
}
