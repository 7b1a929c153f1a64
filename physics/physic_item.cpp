/*
 * Reads and writes physics shapes, items and constraints as meta tags, sets up shape geometry, and
 * keeps the links between items and the constraints that hold them. Name tables turn tag strings
 * into mode and type numbers and back. Each ParseTag checks the root id, resets some fields, then
 * reads the known children in tag order and logs the unknown ones. Each SerializeTag builds the
 * tree one attach at a time and stops at the first failure, returning null. A constraint attaches
 * itself to every item it holds through StoreItem, and an item that goes makes its constraints
 * forget it.
 */
#include "physics/physic_item.h"

#include <algorithm>
#include <new>

#include "core/log.h"
#include "markup/math_tags.h"
#include "markup/meta_tag.h"
#include "physics/physic_constraint.h"
#include "physics/physic_world.h"

namespace {

// Euler order shared by SetMatrix's decomposition and the Orientation tag, so angles read one way
// are written back the same way.
constexpr int ShapeRotationOrder = 4;

struct NamedValue {
    const char* name;
    u32 value;
};

// Read by any of these names; written by the first name of a value.
constexpr NamedValue ShapeTypeNames[] = {
    {"None", PhysicShapeNone},         {"Box", PhysicShapeBox},         {"Sphere", PhysicShapeSphere},
    {"Convex", PhysicShapeConvex},     {"Cylinder", PhysicShapeCylinder}, {"Cone", PhysicShapeCone},
    {"Capsule", PhysicShapeCapsule},   {"Mesh", PhysicShapeMesh},       {"Heightmap", PhysicShapeHeightmap},
    {"Cuboid", PhysicShapeBox},        {"PolyMesh", PhysicShapeMesh},
};

constexpr NamedValue ModeNames[] = {
    {"None", PhysicModeNone},
    {"Static", PhysicModeStatic},
    {"Kinematic", PhysicModeKinematic},
    {"Dynamic", PhysicModeDynamic},
};

constexpr NamedValue ConstraintTypeNames[] = {
    {"Point", PhysicConstraintPoint},
    {"Hinge", PhysicConstraintHinge},
};

// Null when no entry has the value; callers then write "None".
const char* NameOf(const NamedValue* table, size_t count, u32 value) {
    for (size_t i = 0; i < count; ++i)
        if (table[i].value == value) return table[i].name;
    return nullptr;
}

// False when the tag holds no string or the name is unknown.
bool ValueOf(const NamedValue* table, size_t count, const zMetaTag* tag, u32& out) {
    const char* text = nullptr;
    // A value that is not a string fails, and out keeps what it held.
    if (!tag->GetValue().GetString(text)) return false;
    const zString name(text);
    for (size_t i = 0; i < count; ++i) {
        if (name == table[i].name) {
            out = table[i].value;
            return true;
        }
    }
    // Out is untouched on failure, so each caller picks its own fallback.
    return false;
}


// The tag holds a signed int, reinterpreted here: -1 reads as 0xFFFFFFFF, every bit set.
// SerializeTag writes i32(mask), so the bits survive a round trip.
bool ReadMask(const zMetaTag* tag, u32& out) {
    i32 value = 0;
    if (!tag->GetValue().GetInt(value)) return false;
    out = u32(value);
    return true;
}

// Only for log messages: a null tag prints as an empty id.
const char* IdOf(const zMetaTag* tag) {
    return tag ? tag->GetName().CStr() : "";
}

} // namespace

const char* PhysicModeName(u32 mode) {
    return NameOf(ModeNames, std::size(ModeNames), mode);
}

// zPhysicShape

zMatrix4 zPhysicShape::GetMatrix() const {
    return zMatrix4::Compose(position, rotation, scale, zVector(0.0f, 0.0f, 0.0f, 1.0f));
}

void zPhysicShape::SetMatrix(const zMatrix4& matrix) {
    matrix.DecomposeEuler(&position, &scale, &rotation, ShapeRotationOrder);
    // Decomposition may leave any w; reset to 1 to match these vectors' defaults.
    position.w = rotation.w = scale.w = 1.0f;
}

void zPhysicShape::SetPrimitive(u32 shapeType, const zVector& size) {
    type = shapeType;
    dimensions = size;
}

void zPhysicShape::SetMesh(u32 shapeType, const char* name) {
    type = shapeType;
    // A null name stores an empty one.
    geometryName.Set(name ? name : "");
}

bool zPhysicShape::SetHeightmap(const i16* samples, i32 columns, i32 rows, f32 spacing) {
    type = PhysicShapeHeightmap;
    // Old samples and counts are cleared first, so every early return leaves a shape with no
    // samples rather than stale ones.
    heightmapSamples.reset();
    heightmapColumns = heightmapRows = 0;
    // The spacing is kept even when no samples are stored.
    heightmapSpacing = spacing;
    // Null samples or a non-positive size is not an error: the shape stays type 8 with no grid.
    if (!samples || columns <= 0 || rows <= 0) return true;
    // Multiplied as size_t so large grids do not overflow i32; 65536 x 65536 would.
    const size_t count = size_t(columns) * size_t(rows);
    heightmapSamples.reset(new (std::nothrow) i16[count]);
    if (!heightmapSamples) {
        GetLog() << "[!] Failed to allocate heightmap collision samples.\n";
        return false;
    }
    // The caller must supply at least columns * rows samples.
    std::copy(samples, samples + count, heightmapSamples.get());
    // The counts are set only after the copy, so they never describe samples that are not there.
    heightmapColumns = columns;
    heightmapRows = rows;
    return true;
}

bool zPhysicShape::ParseTag(const zMetaTag* tag) {
    if (!tag || (tag->GetName() != "PhysicShape" && tag->GetName() != "GColShape")) {
        GetLog() << "[!] Could not parse physic shape. Root tag id is incorrect (" << IdOf(tag) << ").\n";
        return false;
    }
    // Only mass and type are reset; position, rotation, scale, dimensions, friction and
    // restitution keep their values when their tags are absent.
    mass = 1.0f;
    type = PhysicShapeNone;
    zLinkedListIterator iterator{};
    while (const zMetaTag* child = tag->GetNextChild(iterator)) {
        const zString& name = child->GetName();
        const char* text = nullptr;
        if (name == "Type") {
            // An unknown or non-string type gives None rather than the previous type.
            if (!ValueOf(ShapeTypeNames, std::size(ShapeTypeNames), child, type)) type = PhysicShapeNone;
        } else if (name == "Position") {
            ParseVector(child, position);
        } else if (name == "Rotation") {
            ParseVector(child, rotation);
        } else if (name == "Scale") {
            ParseVector(child, scale);
        } else if (name == "Dimensions") {
            ParseVector(child, dimensions);
        } else if (name == "Orientation") {
            zMatrix3 orientation;
            // This replaces any earlier Rotation tag, and a later Rotation replaces it: the last
            // of the two in tag order wins.
            if (ParseMatrix3(child, orientation)) rotation = orientation.AsEuler(ShapeRotationOrder);
            // The w is reset even when the matrix could not be read.
            rotation.w = 1.0f;
        } else if (name == "Radius") {
            // Radius and Dimensions both write dimensions.x, so whichever comes later wins.
            child->GetValue().GetNumber(dimensions.x);
        } else if (name == "Mesh" || name == "Polymesh") {
            if (child->GetValue().GetString(text)) geometryName.Set(text);
        } else if (name == "Mass") {
            child->GetValue().GetNumber(mass);
        } else if (name == "StaticFriction") {
            child->GetValue().GetNumber(staticFriction);
        } else if (name == "DynamicFriction") {
            child->GetValue().GetNumber(dynamicFriction);
        } else if (name == "Restitution") {
            child->GetValue().GetNumber(restitution);
        } else if (name == "Active" || name == "Damping" || name == "AnisotropicFriction" ||
                   name == "VStaticFriction" || name == "VDynamicFriction") {
            // Known, but the shape keeps nothing of them.
        } else {
            GetLog() << "[*] Unknown tag '" << name << "' in <PhysicShape>.\n";
        }
    }
    return true;
}

zMetaTag* zPhysicShape::SerializeTag() const {
    std::unique_ptr<zMetaTag> root(new (std::nothrow) zMetaTag("PhysicShape"));
    bool complete = root != nullptr;
    // A None type is left out; on reading, a missing Type gives None again.
    if (complete && type != PhysicShapeNone) {
        // An alias read in, such as "Cuboid", is written back under its value's first name, "Box".
        const char* name = NameOf(ShapeTypeNames, std::size(ShapeTypeNames), type);
        complete = AttachTag(root.get(), new (std::nothrow) zMetaTag("Type", name ? name : "None"));
    }
    if (complete) complete = AttachTag(root.get(), SerializeVector(position, "Position"));
    if (complete) complete = AttachTag(root.get(), SerializeVector(rotation, "Rotation"));
    if (complete) complete = AttachTag(root.get(), SerializeVector(scale, "Scale"));
    if (complete) complete = AttachTag(root.get(), SerializeVector(dimensions, "Dimensions"));
    // The geometry name is written only for convex and mesh shapes, and only when it is not empty.
    if (complete && (type == PhysicShapeConvex || type == PhysicShapeMesh) && geometryName.GetLength() > 0)
        complete = AttachTag(root.get(), new (std::nothrow) zMetaTag("Mesh", geometryName.CStr()));
    // Always written: the reader takes a missing "Mass" as 1, so leaving out
    // a zero would give a massless shape mass on the next load.
    if (complete) complete = AttachTag(root.get(), new (std::nothrow) zMetaTag("Mass", mass));
    if (complete) complete = AttachTag(root.get(), new (std::nothrow) zMetaTag("StaticFriction", staticFriction));
    if (complete)
        complete = AttachTag(root.get(), new (std::nothrow) zMetaTag("DynamicFriction", dynamicFriction));
    if (complete) complete = AttachTag(root.get(), new (std::nothrow) zMetaTag("Restitution", restitution));
    // On failure the partial root is destroyed with its unique_ptr.
    if (!complete) {
        GetLog() << "[!] Could not create collision shape root tag to serialize.\n";
        return nullptr;
    }
    return root.release();
}

// zPhysicItem

zPhysicItem::zPhysicItem(zPhysicWorld* world) : m_world(world) {}

void zPhysicItem::NoteBodyChanged() {
    // Nothing is sent while silenced or while the scene already has the owner listed for copying.
    if (m_world && !m_silent && !m_ownerListed) m_world->RaiseBodyChanged(this);
}

zPhysicItem::~zPhysicItem() {
    ForgetConstraints();
}

void zPhysicItem::ForgetConstraints() {
    // ForgetItem detaches, so the head changes every round.
    while (auto* node = m_constraints.GetHead()) {
        zPhysicConstraint* constraint = node->value;
        constraint->ForgetItem(this);
        // Removing here as well makes every round drop the head, so the loop ends whatever
        // ForgetItem did.
        m_constraints.Remove(constraint);
    }
}

zPhysicShape* zPhysicItem::AddCollisionShape() {
    std::unique_ptr<zPhysicShape> shape(new (std::nothrow) zPhysicShape);
    // Taken before the move, since shape no longer holds the pointer afterwards.
    zPhysicShape* raw = shape.get();
    if (!shape || !m_shapes.Add(std::move(shape))) {
        GetLog() << "[!] Failed to allocate collision shape.\n";
        return nullptr;
    }
    return raw;
}

bool zPhysicItem::RemoveCollisionShape(zPhysicShape* shape) {
    for (auto* node = m_shapes.GetHead(); node; node = node->next) {
        if (node->value.get() != shape) continue;
        // The shape leaves the list and is destroyed when owned goes out of scope at the return.
        std::unique_ptr<zPhysicShape> owned = m_shapes.Take(node);
        return true;
    }
    // A pointer this item does not own is left alone.
    return false;
}

void zPhysicItem::ClearCollisionShapes() {
    m_shapes.Clear();
}

f32 zPhysicItem::GetMass() const {
    // No shapes gives 0. Two parsed shapes without Mass tags give 2, since ParseTag starts each at
    // 1.
    f32 mass = 0.0f;
    for (auto* node = m_shapes.GetHead(); node; node = node->next)
        mass += node->value->mass;
    return mass;
}

zMatrix4 zPhysicItem::GetOwnerWorldMatrix() const {
    return m_worldMatrixSource ? m_worldMatrixSource() : zMatrix4();
}

bool zPhysicItem::AttachConstraint(zPhysicConstraint* constraint) {
    // Null, or a constraint already linked, succeeds without a second link, so a constraint
    // holding this item on both sides is listed once.
    if (!constraint || m_constraints.Find(constraint)) return true;
    if (m_constraints.Add(constraint)) return true;
    GetLog() << "[!] Failed to allocate constraint link.\n";
    return false;
}

void zPhysicItem::DetachConstraint(zPhysicConstraint* constraint) {
    m_constraints.Remove(constraint);
}

void zPhysicItem::ReleaseConstraints() {
    for (auto* node = m_constraints.GetHead(); node; node = node->next)
        node->value->Release();
}

void zPhysicItem::SetupConstraints() {
    for (auto* node = m_constraints.GetHead(); node; node = node->next)
        node->value->Setup();
}

bool zPhysicItem::ParseTag(zEngine* /*engine*/, u32 /*mode*/, const zMetaTag* tag) {
    if (!tag || (tag->GetName() != "PhysicItem" && tag->GetName() != "TauItem" && tag->GetName() != "GColItem")) {
        GetLog() << "[!] Could not parse physic item. Root tag id is incorrect (" << IdOf(tag) << ").\n";
        return false;
    }
    // The shapes dropped are destroyed; a built body keeps its own parts.
    ClearCollisionShapes();
    // Masks start at 1 so missing tags give 1; the mode is not reset and keeps its value without a
    // valid Mode tag.
    SetSelfMask(1);
    SetCollisionMask(1);
    zLinkedListIterator iterator{};
    while (const zMetaTag* child = tag->GetNextChild(iterator)) {
        const zString& name = child->GetName();
        u32 value = 0;
        f32 number = 0.0f;
        if (name == "SelfMask") {
            if (ReadMask(child, value)) SetSelfMask(value);
        } else if (name == "Mask") {
            if (ReadMask(child, value)) SetCollisionMask(value);
        } else if (name == "Mode") {
            if (ValueOf(ModeNames, std::size(ModeNames), child, value)) SetMode(value);
        } else if (name == "Shapes") {
            zLinkedListIterator shapes{};
            while (const zMetaTag* shapeTag = child->GetNextChild(shapes)) {
                zPhysicShape* shape = AddCollisionShape();
                // Shape ParseTag fails only on a wrong root id, so such a child is logged and its
                // new shape removed again.
                if (shape && !shape->ParseTag(shapeTag)) RemoveCollisionShape(shape);
            }
        } else if (name == "LinearDamping_v2" || name == "LinearDamping") {
            // The _v2 and old names set the same value; the later tag wins.
            if (child->GetValue().GetNumber(number)) SetLinearDamping(number);
        } else if (name == "AngularDamping_v2" || name == "AngularDamping") {
            if (child->GetValue().GetNumber(number)) SetAngularDamping(number);
        } else if (name == "Flag" || name == "Active") {
            // Accepted without effect.
        } else {
            GetLog() << "[*] Unknown tag '" << name << "' in <zPhysicItem>.\n";
        }
    }
    return true;
}

zMetaTag* zPhysicItem::SerializeTag() const {
    std::unique_ptr<zMetaTag> root(new (std::nothrow) zMetaTag("PhysicItem"));
    bool complete = root != nullptr;
    // Masks go out as i32 so ReadMask restores the same bits.
    if (complete) complete = AttachTag(root.get(), new (std::nothrow) zMetaTag("SelfMask", i32(GetSelfMask())));
    if (complete) complete = AttachTag(root.get(), new (std::nothrow) zMetaTag("Mask", i32(GetCollisionMask())));
    if (complete)
        complete = AttachTag(root.get(), new (std::nothrow) zMetaTag("LinearDamping_v2", GetLinearDamping()));
    if (complete)
        complete = AttachTag(root.get(), new (std::nothrow) zMetaTag("AngularDamping_v2", GetAngularDamping()));
    if (complete) {
        const char* mode = PhysicModeName(GetMode());
        // An unknown mode is written as "None", which reads back as mode 0.
        complete = AttachTag(root.get(), new (std::nothrow) zMetaTag("Mode", mode ? mode : "None"));
    }
    zMetaTag* shapes = nullptr;
    if (complete) {
        shapes = new (std::nothrow) zMetaTag("Shapes");
        // The Shapes tag is attached before it is filled, so root owns it and each shape's tag
        // goes under it.
        complete = AttachTag(root.get(), shapes);
    }
    // The loop stops at the first attach that reports failure.
    for (auto* node = m_shapes.GetHead(); complete && node; node = node->next)
        complete = AttachTag(shapes, node->value->SerializeTag());
    if (!complete) {
        GetLog() << "[!] Could not create collision item root tag to serialize.\n";
        return nullptr;
    }
    return root.release();
}

// zPhysicConstraint

zPhysicConstraint::~zPhysicConstraint() {
    if (m_itemA) m_itemA->DetachConstraint(this);
    // An item on both sides is detached once.
    if (m_itemB && m_itemB != m_itemA) m_itemB->DetachConstraint(this);
}

bool zPhysicConstraint::StoreItem(zPhysicItem*& side, zPhysicItem* item) {
    // Storing the item already there does nothing, so no duplicate link and no detach.
    if (side == item) return true;
    // The new item is linked first, so a failed link leaves this side unchanged.
    if (item && !item->AttachConstraint(this)) return false;
    zPhysicItem* previous = side;
    side = item;
    // The old item stays linked while the other side still holds it.
    if (previous && previous != m_itemA && previous != m_itemB) previous->DetachConstraint(this);
    return true;
}

void zPhysicConstraint::ForgetItem(zPhysicItem* item) {
    if (!item) return;
    if (m_itemA == item) SetItemA(nullptr);
    // An item on both sides is cleared from both.
    if (m_itemB == item) SetItemB(nullptr);
}

bool zPhysicConstraint::ParseTag(const zMetaTag* tag) {
    if (!tag || tag->GetName() != "Constraint") {
        GetLog() << "[!] Could not parse physic constraint. Root tag id is incorrect (" << IdOf(tag) << ").\n";
        return false;
    }
    // The library side is let go before the items are unlinked.
    Release();
    m_type = PhysicConstraintNone;
    // Items are not read from the tag: a parsed constraint holds none until they are stored again.
    StoreItem(m_itemA, nullptr);
    StoreItem(m_itemB, nullptr);
    // Pivots missing from the tag stay default matrices.
    m_pivotA = zMatrix4();
    m_pivotB = zMatrix4();
    zLinkedListIterator iterator{};
    while (const zMetaTag* child = tag->GetNextChild(iterator)) {
        const zString& name = child->GetName();
        if (name == "Type") {
            if (!ValueOf(ConstraintTypeNames, std::size(ConstraintTypeNames), child, m_type))
                m_type = PhysicConstraintNone;
        } else if (name == "PivotA") {
            ParseMatrix4(child, m_pivotA);
        } else if (name == "PivotB") {
            ParseMatrix4(child, m_pivotB);
        } else {
            GetLog() << "[*] Unknown tag '" << name << "' in <PhysicConstraint>.\n";
        }
    }
    return true;
}

zMetaTag* zPhysicConstraint::SerializeTag() const {
    std::unique_ptr<zMetaTag> root(new (std::nothrow) zMetaTag("Constraint"));
    bool complete = root != nullptr;
    // As with shapes, a None type is left out and reads back as None; items are not written.
    if (complete && m_type != PhysicConstraintNone) {
        const char* name = NameOf(ConstraintTypeNames, std::size(ConstraintTypeNames), m_type);
        complete = AttachTag(root.get(), new (std::nothrow) zMetaTag("Type", name ? name : "None"));
    }
    if (complete) complete = AttachTag(root.get(), SerializeMatrix4(m_pivotA, "PivotA"));
    if (complete) complete = AttachTag(root.get(), SerializeMatrix4(m_pivotB, "PivotB"));
    if (!complete) {
        GetLog() << "[!] Could not create physic constraint root tag to serialize.\n";
        return nullptr;
    }
    return root.release();
}
