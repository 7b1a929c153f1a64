/*
 * Connects physics items and constraints to Bullet rigid bodies. BuildBody turns an item's shape
 * list into library shapes, mostly taken from the world's shared holders. It places them in a
 * compound around the mass-weighted centre and makes a rigid body whose motion state reads the
 * item's world matrix and reports moves back through MotionChanged. A body's frame sits at the
 * centre of mass, along the principal axes. BodyFrame and its inverse convert item transforms to
 * body transforms in the getters, setters and constraint pivots. A rebuild or frame move asked for
 * during a world step is queued with RunAfterStep, and each one re-runs constraint setup because
 * pivots are held in the body's frame.
 */
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include <BulletCollision/BroadphaseCollision/btBroadphaseInterface.h>
#include <BulletCollision/BroadphaseCollision/btOverlappingPairCache.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btConeShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btCylinderShape.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletDynamics/ConstraintSolver/btPoint2PointConstraint.h>
#include <BulletDynamics/ConstraintSolver/btTypedConstraint.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btDefaultMotionState.h>

#include "core/log.h"
#include "physics/bullet_world.h"

namespace {

// The Euler order code handed to zMatrix3::FromEuler for every shape's rotation in BuildBody.
constexpr int ShapeRotationOrder = 4;
// A point impulse shorter than this acts on the whole body.
constexpr f32 MinimumPointImpulse = 0.0001f;

// The cast assumes any world given here is a zBulletWorld; a null world gives null, which callers
// read as not being in a world.
btDiscreteDynamicsWorld* DynamicsWorldOf(zPhysicWorld* world) {
    return world ? static_cast<zBulletWorld*>(world)->GetDynamicsWorld() : nullptr;
}

// Drops w; Bullet vectors carry three components.
btVector3 ToBullet(const zVector& value) {
    return btVector3(value.x, value.y, value.z);
}

// Exact comparison: a scale of 1.0000001 on any axis counts as scaled, so BuildShape gives that
// shape an owned copy or view.
bool IsUnitScale(const zVector& scale) {
    return scale.x == 1.0f && scale.y == 1.0f && scale.z == 1.0f;
}

// w is set to 1, so results read as points.
zVector FromBullet(const btVector3& value) {
    return zVector(value.x(), value.y(), value.z(), 1.0f);
}

// Rows 0-2 of a matrix are the images of the axes (points are row vectors);
// Bullet's basis holds them as columns.
btMatrix3x3 BasisOf(const zMatrix4& matrix) {
    const zVector x = matrix.GetRow(0, false);
    const zVector y = matrix.GetRow(1, false);
    const zVector z = matrix.GetRow(2, false);
    // Example: rows (1, 0, 0), (0, 0, 1) and (0, -1, 0) become Bullet columns equal to those rows,
    // a quarter turn about x.
    return btMatrix3x3(x.x, y.x, z.x, x.y, y.y, z.y, x.z, y.z, z.z);
}

// Widened to 4x4 so both matrix kinds go through one conversion.
btMatrix3x3 BasisOf(const zMatrix3& rotation) {
    return BasisOf(zMatrix4::FromMatrix3(rotation));
}

// Position and rotation of the matrix; its scale is dropped, since a scaled
// basis gives Bullet wrong collisions.
btTransform ToTransform(const zMatrix4& matrix) {
    // Orthonormalized first, so the basis Bullet sees has unit, perpendicular columns.
    const zMatrix4 rigid = matrix.Orthonormalized();
    return btTransform(BasisOf(rigid), ToBullet(rigid.GetRow(3, true)));
}

// Element 4 * k + axis of the matrix is component k of row axis.
zMatrix4 FromTransform(const btTransform& transform) {
    zMatrix4 matrix;
    const btMatrix3x3& basis = transform.getBasis();
    const btVector3& origin = transform.getOrigin();
    // basis[k][j] is component k of Bullet column j and goes to row j; origin component k goes to
    // row 3. The fourth components of rows 0-2 are then cleared and row 3 gets w = 1.
    for (int k = 0; k < 3; ++k) {
        f32* column = matrix.e + 4 * k;
        column[0] = basis[k].x();
        column[1] = basis[k].y();
        column[2] = basis[k].z();
        column[3] = origin[k];
    }
    matrix.e[12] = matrix.e[13] = matrix.e[14] = 0.0f;
    matrix.e[15] = 1.0f;
    return matrix;
}

// The body's frame in the item's frame: at the centre of mass, along the
// principal axes.
btTransform BodyFrame(const zBulletPhysicItem& item) {
    // Reads the item's current principal axes and centre offset, so the result changes after
    // BuildBody or MoveBodyFrame.
    return btTransform(BasisOf(item.GetPrincipalAxes()), ToBullet(item.GetCenterOfMassOffset()));
}

btTransform BodyTransform(const zMatrix4& itemMatrix, const btTransform& frame) {
    // The frame is applied after the item's transform: a body point p lands at item * (frame * p).
    return ToTransform(itemMatrix) * frame;
}

// The body's world basis turned back to the item's axes.
btMatrix3x3 ItemBasis(const btRigidBody& body, const zBulletPhysicItem& item) {
    // The transpose undoes the principal axes because they form a rotation; with identity axes
    // this is simply the body's basis.
    return body.getWorldTransform().getBasis() * BasisOf(item.GetPrincipalAxes()).transpose();
}

} // namespace

// Reads the owner item's world matrix when the body is made and for
// kinematic bodies; keeps the last transform the simulation reported and
// tells the owner when its bits change. The body's frame, and its inverse
// that every reported transform goes through, are those of the owner when
// the state is made or last told (FrameMoved).
class zBulletMotionState : public btDefaultMotionState {
  public:
    // The owner must outlive the state. The first FrameMoved needs the owner's axes and centre to
    // be set already.
    explicit zBulletMotionState(zBulletPhysicItem* owner)
        : m_owner(owner), m_matrix(owner->GetOwnerWorldMatrix().Orthonormalized()) {
        FrameMoved();
    }

    // Reads the owner's matrix anew on every call rather than m_matrix, so a kinematic item drives
    // its body directly.
    void getWorldTransform(btTransform& out) const override {
        out = BodyTransform(m_owner->GetOwnerWorldMatrix(), m_frame);
    }
    // Removes the body frame again, so m_matrix holds the item's transform, not the centre of mass
    // one.
    void setWorldTransform(const btTransform& transform) override {
        SetMatrix(FromTransform(transform * m_frameInverse));
    }
    // Must run after the owner's axes or centre change; otherwise reported transforms keep the old
    // offset.
    void FrameMoved() {
        m_frame = BodyFrame(*m_owner);
        m_frameInverse = m_frame.inverse();
    }

    const zMatrix4& GetMatrix() const { return m_matrix; }
    void SetMatrix(const zMatrix4& matrix) {
        // A bitwise test, so the owner hears only of real changes. 0 and -0 count as different,
        // and identical NaN bits count as equal.
        if (std::memcmp(m_matrix.e, matrix.e, sizeof m_matrix.e) == 0) return;
        m_matrix = matrix;
        m_owner->MotionChanged();
    }

  private:
    zBulletPhysicItem* m_owner;
    zMatrix4 m_matrix;
    btTransform m_frame;
    btTransform m_frameInverse;
};

// The library shape of one zPhysicShape. Primitives, convex and mesh shapes
// belong to the world's shared holders, which the part keeps alive; scaled
// hulls and meshes and heightfields are owned.
struct zBulletShapePart {
    // Points into the item's shape list; GetLibraryShape and FindRayHitShape match parts by this
    // pointer.
    const zPhysicShape* shape = nullptr;
    zSharedPtr<zBulletPrimitive> primitive;
    zSharedPtr<zBulletConvex> convex;
    zSharedPtr<zBulletMesh> mesh;
    // The heightfield's own samples, rows in reverse order: Bullet reads them
    // in place for the body's whole life.
    std::unique_ptr<i16[]> heights;
    // Declared after what it may read (a shared mesh, the samples): freed
    // before them.
    std::unique_ptr<btCollisionShape> owned;
    // The shape the compound uses: either a holder's shared shape or owned.
    btCollisionShape* used = nullptr;
    // Added to the shape's position in the compound (heightfields).
    zVector extra{0.0f, 0.0f, 0.0f, 1.0f};

    // The holder of a shared shape; null for an owned one.
    zSharedPtr<zSharedObject> Holder() const {
        // An owned shape comes first because a scaled convex or mesh part also holds its shared
        // holder, and only shared shapes may enter a shared compound.
        if (owned) return zSharedPtr<zSharedObject>();
        if (primitive) return primitive;
        if (convex) return convex;
        return mesh;
    }
};

// Destroyed in reverse member order: rigid body, then motion state, adopted shape, compound, and
// finally the parts the compound points into.
struct zBulletBody {
    // Kept in the same order as the compound's children; FindRayHitShape and BuildBody's mass list
    // depend on that.
    zList<std::unique_ptr<zBulletShapePart>> parts;
    zSharedPtr<zBulletCompound> compound;
    // A shape given with AdoptBody.
    std::unique_ptr<btCollisionShape> adoptedShape;
    std::unique_ptr<btMotionState> motionState;
    // motionState when it is the item's own, else null.
    zBulletMotionState* ownState = nullptr;
    // Declared last: freed first, before what it refers to.
    std::unique_ptr<btRigidBody> body;
};

namespace {

// A heightfield over a copy of the samples, or null when there are not at
// least 2 x 2 of them. Bullet centres the field on its extents; extra gets
// the offset that puts sample (0, 0) at the item's origin with row r at
// z = -r * spacing and heights of sample * PhysicHeightScale.
std::unique_ptr<btCollisionShape> BuildHeightfield(const zPhysicShape& shape, zBulletShapePart& part,
                                                   zVector& extra) {
    const i32 columns = shape.heightmapColumns;
    const i32 rows = shape.heightmapRows;
    if (!shape.heightmapSamples || columns < 2 || rows < 2) {
        GetLog() << "[*] Heightmap collision shape without samples; skipped.\n";
        return nullptr;
    }
    // Multiplied in size_t, so large grids do not overflow i32.
    const size_t count = size_t(columns) * size_t(rows);
    part.heights.reset(new (std::nothrow) i16[count]);
    if (!part.heights) {
        GetLog() << "[!] Failed to allocate heightmap collision samples.\n";
        return nullptr;
    }
    i16 low = shape.heightmapSamples[0];
    i16 high = low;
    // Source row r goes to row rows - 1 - r; with 3 rows, row 0 lands in row 2. The same pass
    // tracks the lowest and highest sample.
    for (i32 row = 0; row < rows; ++row) {
        const i16* source = shape.heightmapSamples.get() + size_t(row) * size_t(columns);
        std::copy(source, source + columns, part.heights.get() + size_t(rows - 1 - row) * size_t(columns));
        for (i32 column = 0; column < columns; ++column) {
            low = std::min(low, source[column]);
            high = std::max(high, source[column]);
        }
    }
    // Bullet wants the height range in scaled units to place the field.
    const f32 minimum = f32(low) * PhysicHeightScale;
    const f32 maximum = f32(high) * PhysicHeightScale;
    // Columns, rows, the samples read in place (so part.heights must outlive the shape), height
    // scale, range, up axis 1 and no quad edge flipping.
    std::unique_ptr<btHeightfieldTerrainShape> field(NewBulletObject<btHeightfieldTerrainShape>(
        columns, rows, static_cast<const short*>(part.heights.get()), btScalar(PhysicHeightScale), minimum,
        maximum, 1, false));
    if (!field) return nullptr;
    const f32 spacing = shape.heightmapSpacing;
    // Spacing stretches only x and z; heights already carry PhysicHeightScale.
    field->setLocalScaling(btVector3(spacing, 1.0f, spacing));
    // Example: 5 columns, 3 rows and spacing 2 give extra (4, middle of the height range, -2).
    extra = zVector(0.5f * f32(columns - 1) * spacing, 0.5f * (minimum + maximum),
                    -0.5f * f32(rows - 1) * spacing, 1.0f);
    return field;
}

// Builds the library shape of one shape into part; false when there is none.
// massCentre gets the shape's mass centre in the item's frame.
bool BuildShape(zBulletWorld* world, const zPhysicShape& shape, zBulletShapePart& part, zVector& extra,
                zVector& massCentre) {
    // By default there is no extra offset and the mass centre is the shape's position; convex and
    // mesh shapes replace it with their geometry's centre moved by the shape's matrix.
    extra = zVector(0.0f, 0.0f, 0.0f, 1.0f);
    massCentre = shape.position;
    std::unique_ptr<btCollisionShape> owned;
    switch (shape.type) {
    case PhysicShapeBox:
    case PhysicShapeSphere:
    case PhysicShapeCylinder:
    case PhysicShapeCone:
    case PhysicShapeCapsule:
        // The holder is asked with the scale, so no owned copy or setLocalScaling is needed here.
        part.primitive = world->GetPrimitive(shape.type, shape.dimensions, shape.scale);
        if (!part.primitive) return false;
        part.used = part.primitive->shape.get();
        return true;
    // The holders' shapes are shared by every item of that geometry and keep
    // the unit scale: a scaled shape gets a hull of its own (the points
    // copied) or a scaling view of the shared mesh.
    case PhysicShapeConvex: {
        part.convex = world->GetConvex(shape.geometryName.CStr());
        const btConvexHullShape* hull = part.convex.Get() ? part.convex->shape.get() : nullptr;
        if (!hull) return false;
        shape.GetMatrix().TransformPoints(&massCentre, &part.convex->centre, 1);
        if (IsUnitScale(shape.scale)) {
            part.used = part.convex->shape.get();
            return true;
        }
        // Copied from the unscaled points with a btVector3 stride, so the setLocalScaling below
        // scales the copy and leaves the shared hull alone.
        owned.reset(
            NewBulletObject<btConvexHullShape>(reinterpret_cast<const btScalar*>(hull->getUnscaledPoints()),
                                               hull->getNumPoints(), int(sizeof(btVector3))));
        if (owned) owned->setMargin(hull->getMargin());
        break;
    }
    case PhysicShapeMesh:
        part.mesh = world->GetMesh(shape.geometryName.CStr());
        if (!part.mesh.Get() || !part.mesh->shape) return false;
        shape.GetMatrix().TransformPoints(&massCentre, &part.mesh->centre, 1);
        if (IsUnitScale(shape.scale)) {
            part.used = part.mesh->shape.get();
            return true;
        }
        // Wraps the shared mesh instead of copying it. part.mesh keeps that mesh alive, and owned
        // is freed before it by member order.
        owned.reset(
            NewBulletObject<btScaledBvhTriangleMeshShape>(part.mesh->shape.get(), ToBullet(shape.scale)));
        break;
    case PhysicShapeHeightmap:
        // Heightfields are never shared; extra receives the offset that centres the field.
        owned = BuildHeightfield(shape, part, extra);
        part.owned = std::move(owned);
        part.used = part.owned.get();
        return part.used != nullptr;
    default:
        return false;
    }
    // Reached only by scaled convex and mesh shapes; a failed allocation leaves the shape without
    // a part.
    if (!owned) return false;
    owned->setLocalScaling(ToBullet(shape.scale));
    part.owned = std::move(owned);
    part.used = part.owned.get();
    return true;
}

} // namespace

// zBulletPhysicItem

zBulletPhysicItem::zBulletPhysicItem(zBulletWorld* world) : zPhysicItem(world) {}

zBulletPhysicItem::~zBulletPhysicItem() {
    // Going: nobody is told of the body's end.
    Silence();
    // Uses the same key that the RunAfterStep calls below give; their lambdas capture this, so
    // cancelling keeps them from running on a freed item.
    if (GetWorld()) GetWorld()->CancelAfterStep(this);
    // Runs before ForgetConstraints because DestroyBody releases constraints that still refer to
    // the body.
    DestroyBody();
    ForgetConstraints();
}

// Null until BuildBody or AdoptBody succeeds, and again after DestroyBody.
btRigidBody* zBulletPhysicItem::GetRigidBody() const {
    return m_built ? m_built->body.get() : nullptr;
}

btCollisionShape* zBulletPhysicItem::GetCompoundShape() const {
    return m_built && m_built->compound ? m_built->compound->shape.get() : nullptr;
}

// Linear search; returns null for a shape whose build failed, since no part carries it.
btCollisionShape* zBulletPhysicItem::GetLibraryShape(const zPhysicShape* shape) const {
    if (!m_built) return nullptr;
    for (auto* node = m_built->parts.GetHead(); node; node = node->next)
        if (node->value->shape == shape) return node->value->used;
    return nullptr;
}

// With part negative, index picks a compound child directly. Otherwise index is read as a triangle
// index, and the nearest concave child hit along from-to is chosen. result changes only on a hit.
void zBulletPhysicItem::FindRayHitShape(i32 part, i32 index, const zVector& from, const zVector& to,
                                        zPhysicRayResult& result) const {
    const btCompoundShape* compound = m_built && m_built->compound ? m_built->compound->shape.get() : nullptr;
    if (!compound || !m_built->body) return;
    // The compound's children are the parts, in order.
    const zBulletShapePart* hit = nullptr;
    if (part < 0) {
        auto* node = index >= 0 ? m_built->parts.GetNodeAt(u32(index)) : nullptr;
        hit = node ? node->value.get() : nullptr;
    } else {
        // Only concave children report triangles: the first the ray meets.
        btTransform rayFrom;
        rayFrom.setIdentity();
        rayFrom.setOrigin(ToBullet(from));
        btTransform rayTo;
        rayTo.setIdentity();
        rayTo.setOrigin(ToBullet(to));
        btRigidBody* body = m_built->body.get();
        btScalar nearest = BT_LARGE_FLOAT;
        int child = 0;
        // node and child advance together, which relies on the parts and the children sharing one
        // order.
        for (auto* node = m_built->parts.GetHead(); node && child < compound->getNumChildShapes();
             node = node->next, ++child) {
            const btCollisionShape* shape = compound->getChildShape(child);
            if (!shape->isConcave()) continue;
            // A fresh probe for each child. The smallest hit fraction wins, where 0 is at from and
            // 1 at to.
            btCollisionWorld::ClosestRayResultCallback probe(rayFrom.getOrigin(), rayTo.getOrigin());
            btCollisionWorld::rayTestSingle(rayFrom, rayTo, body, shape,
                                            body->getWorldTransform() * compound->getChildTransform(child), probe);
            if (probe.hasHit() && probe.m_closestHitFraction < nearest) {
                nearest = probe.m_closestHitFraction;
                hit = node->value.get();
            }
        }
    }
    if (!hit) return;
    // Maps the part back to the item's own shape object by pointer.
    for (auto* node = GetShapes().GetHead(); node; node = node->next)
        if (node->value.get() == hit->shape) result.shape = node->value.get();
    // Only mesh parts carry triangle materials; index is then that triangle.
    if (part >= 0 && hit->mesh) result.material = hit->mesh->GetTriangleMaterial(index);
}

void zBulletPhysicItem::AdoptBody(std::unique_ptr<btRigidBody> body, std::unique_ptr<btMotionState> motionState,
                                  std::unique_ptr<btCollisionShape> shape) {
    // Any earlier body goes first, even when the new body is null, which leaves the item without
    // one.
    DestroyBody();
    if (!body) return;
    m_built.reset(new (std::nothrow) zBulletBody);
    if (!m_built) {
        GetLog() << "[!] Failed to allocate physics body.\n";
        return;
    }
    // An adopted motion state is not a zBulletMotionState, so nothing is kept;
    // GetMotionStateMatrix asks the state itself instead.
    SetKeptMotionMatrix(nullptr);
    m_built->adoptedShape = std::move(shape);
    m_built->motionState = std::move(motionState);
    m_built->body = std::move(body);
    // Stored as the zPhysicItem base pointer, so readers of the user pointer must cast to that
    // type.
    m_built->body->setUserPointer(static_cast<zPhysicItem*>(this));
    // Another motion state may give a new matrix at every read.
    MotionChanged(!m_built->motionState);
}

void zBulletPhysicItem::DestroyBody() {
    if (!m_built) return;
    // Constraints refer to the body: out of the world before it goes.
    ReleaseConstraints();
    btDiscreteDynamicsWorld* world = DynamicsWorldOf(GetWorld());
    btRigidBody* body = m_built->body.get();
    // Removed only when it was added; a body that never entered a world is just freed.
    if (body && world && body->isInWorld()) world->removeRigidBody(body);
    // Cleared before m_built goes, because the kept pointer points into its motion state.
    SetKeptMotionMatrix(nullptr);
    m_built.reset();
    // Reported after the reset, when GetRigidBody already returns null.
    MotionChanged();
}

// Always returns true, even when the rebuild is only queued.
bool zBulletPhysicItem::UpdateInertiaTensorFromCollision() {
    // Bullet is walking its bodies and manifolds inside a step.
    if (GetWorld() && GetWorld()->IsStepping()) {
        GetWorld()->RunAfterStep([this] { Rebuild(); }, this);
        return true;
    }
    Rebuild();
    return true;
}

// Returns false with no body, on non-finite input or on a negative moment; otherwise it returns
// what MoveBodyFrame or RunAfterStep gives.
bool zBulletPhysicItem::SetInertiaTensorAndCenterOfMass(const zMatrix3& tensor, const zVector& centre) {
    if (!GetRigidBody()) return false;
    // Element (row, column) is m[3 column + row]; only the symmetric part of
    // a tensor means anything.
    btMatrix3x3 principal;
    // Example: m[1] = 2 and m[3] = 4 both become 3 at (0, 1) and (1, 0).
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            principal[row][column] = 0.5f * (tensor.m[3 * column + row] + tensor.m[3 * row + column]);
    bool finite = std::isfinite(centre.x) && std::isfinite(centre.y) && std::isfinite(centre.z);
    for (int row = 0; row < 3; ++row)
        finite = finite && std::isfinite(principal[row].x()) && std::isfinite(principal[row].y()) &&
                 std::isfinite(principal[row].z());
    if (!finite) {
        GetLog() << "[!] Inertia tensor or centre of mass is not finite; the body keeps its own.\n";
        return false;
    }
    // principal becomes diagonal; the columns of axes are the principal axes
    // in the item's frame.
    btMatrix3x3 axes;
    // Jacobi diagonalization with threshold 1e-7 and at most 64 steps; the moments are left on the
    // diagonal.
    principal.diagonalize(axes, btScalar(1e-7), 64);
    const zVector moments(principal[0][0], principal[1][1], principal[2][2], 1.0f);
    // Written as a negation, so a NaN moment is refused too.
    if (!(moments.x >= 0.0f && moments.y >= 0.0f && moments.z >= 0.0f)) {
        GetLog() << "[!] Inertia tensor has a negative principal moment; the body keeps its own.\n";
        return false;
    }
    // Rows of a zMatrix3 are the images of the axes: Bullet's columns.
    const zMatrix3 rows(axes[0][0], axes[1][0], axes[2][0], axes[0][1], axes[1][1], axes[2][1], axes[0][2],
                        axes[1][2], axes[2][2]);
    if (GetWorld() && GetWorld()->IsStepping()) {
        // Captured by copy, so the values outlive this call until the step ends.
        return GetWorld()->RunAfterStep([this, moments, rows, centre] { MoveBodyFrame(moments, rows, centre); },
                                        this);
    }
    return MoveBodyFrame(moments, rows, centre);
}

// Moves the body's frame to new principal axes and a new centre while the item, its shapes and the
// velocity of every point stay where they were.
bool zBulletPhysicItem::MoveBodyFrame(const zVector& moments, const zMatrix3& axes, const zVector& centre) {
    btRigidBody* body = GetRigidBody();
    if (!body) return false;
    // The shapes move in a compound of the body's own: a shared one is copied
    // first, the copy built as the shared one was.
    if (m_built->compound && m_built->compound->shared) {
        const zBulletCompound& shared = *m_built->compound;
        zSharedPtr<zBulletCompound> own = MakeBulletCompound(shared.children.get(), shared.childCount);
        if (!own) {
            GetLog() << "[!] Failed to allocate physics body.\n";
            return false;
        }
        body->setCollisionShape(own->shape.get());
        m_built->compound = own;
    }
    const btTransform oldFrame = BodyFrame(*this);
    // The item's world transform, recovered before the frame changes.
    const btTransform item = body->getWorldTransform() * oldFrame.inverse();
    m_principalAxes = axes;
    m_centerOfMassOffset = zVector(centre.x, centre.y, centre.z, 1.0f);
    const btTransform newFrame = BodyFrame(*this);
    if (m_built->ownState) m_built->ownState->FrameMoved();
    // The shapes stay where they are in the item's frame.
    if (btCompoundShape* compound = m_built->compound ? m_built->compound->shape.get() : nullptr) {
        // change maps old body coordinates to new ones. Example: with identity axes and the centre
        // moved by +1 on x, each child shifts by -1 on x.
        const btTransform change = newFrame.inverse() * oldFrame;
        for (int child = 0; child < compound->getNumChildShapes(); ++child)
            compound->updateChildTransform(child, change * compound->getChildTransform(child), false);
        compound->recalculateLocalAabb();
    }
    // Every point keeps its velocity: the new centre moves as that point did.
    const btTransform moved = item * newFrame;
    const btVector3 spin = body->getAngularVelocity();
    // Uses the old centre, so this must come before setCenterOfMassTransform. Example: spin (0, 0,
    // 1) and a 1 unit shift on x add (0, 1, 0).
    body->setLinearVelocity(body->getLinearVelocity() + spin.cross(moved.getOrigin() - body->getCenterOfMassPosition()));
    body->setCenterOfMassTransform(moved);
    // Only bodies with mass are changed: an inverse mass of 0.25 gives mass 4 with the new
    // moments. Static and kinematic bodies keep theirs.
    if (body->getInvMass() > btScalar(0)) {
        body->setMassProps(btScalar(1) / body->getInvMass(), ToBullet(moments));
        body->updateInertiaTensor();
    }
    if (btDiscreteDynamicsWorld* world = DynamicsWorldOf(GetWorld()))
        if (body->isInWorld()) world->updateSingleAabb(body);
    // Pivots are held in the body's frame.
    ReleaseConstraints();
    SetupConstraints();
    // Wakes the body so a sleeping one picks up the change.
    body->activate();
    return true;
}

// Also run from the step queue. DestroyBody releases constraints, and SetupConstraints reattaches
// them.
void zBulletPhysicItem::Rebuild() {
    DestroyBody();
    BuildBody();
    // With the new body, or with what the other sides still have.
    SetupConstraints();
}

// Makes nothing in PhysicModeNone. On an allocation failure it logs and returns with m_built still
// null and the pieces made so far freed.
void zBulletPhysicItem::BuildBody() {
    if (GetMode() == PhysicModeNone) return;
    zBulletWorld* world = static_cast<zBulletWorld*>(GetWorld());
    std::unique_ptr<zBulletBody> built(new (std::nothrow) zBulletBody);
    if (!built) {
        GetLog() << "[!] Failed to allocate physics body.\n";
        return;
    }
    const auto& shapes = GetShapes();
    // Library shapes with their placement and mass, in list order.
    zVector centre(0.0f, 0.0f, 0.0f, 1.0f);
    f32 totalMass = 0.0f;
    for (auto* node = shapes.GetHead(); node; node = node->next) {
        const zPhysicShape& shape = *node->value;
        std::unique_ptr<zBulletShapePart> part(new (std::nothrow) zBulletShapePart);
        zVector massCentre = shape.position;
        if (!part) {
            GetLog() << "[!] Failed to allocate physics body.\n";
            return;
        }
        part->shape = &shape;
        // A shape whose build fails gets no part, but its mass and centre still count in the
        // totals below.
        if (world && BuildShape(world, shape, *part, part->extra, massCentre)) {
            if (!built->parts.Add(std::move(part))) {
                GetLog() << "[!] Failed to allocate physics body.\n";
                return;
            }
        }
        // Example: mass 1 at x = 0 and mass 3 at x = 4 put the centre at x = 3; a total mass of 0
        // puts it at the origin.
        centre.x += shape.mass * massCentre.x;
        centre.y += shape.mass * massCentre.y;
        centre.z += shape.mass * massCentre.z;
        totalMass += shape.mass;
    }
    // Axes restart as identity on every build.
    m_principalAxes = zMatrix3::Identity;
    m_centerOfMassOffset = totalMass != 0.0f
                               ? zVector(centre.x / totalMass, centre.y / totalMass, centre.z / totalMass, 1.0f)
                               : zVector(0.0f, 0.0f, 0.0f, 1.0f);
    const u32 childCount = built->parts.GetCount();
    std::unique_ptr<zBulletCompound::Child[]> children(new (std::nothrow) zBulletCompound::Child[childCount + 1]);
    if (!children) {
        GetLog() << "[!] Failed to allocate physics body.\n";
        return;
    }
    // Bodies whose shapes all come from the world's holders share compounds.
    bool shareable = world != nullptr;
    u32 at = 0;
    for (auto* node = built->parts.GetHead(); node; node = node->next, ++at) {
        const zBulletShapePart& part = *node->value;
        const zPhysicShape& shape = *part.shape;
        const zVector& e = part.extra;
        // Child origin in body coordinates: shape position plus the heightfield offset, minus the
        // centre of mass.
        const zVector origin(shape.position.x + e.x - m_centerOfMassOffset.x,
                             shape.position.y + e.y - m_centerOfMassOffset.y,
                             shape.position.z + e.z - m_centerOfMassOffset.z, 1.0f);
        const btMatrix3x3 basis = BasisOf(zMatrix3::FromEuler(shape.rotation, ShapeRotationOrder));
        zBulletCompound::Child& child = children[at];
        child.holder = part.Holder();
        child.shape = part.used;
        // place holds the basis row by row in 0-8 and the origin in 9-11.
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column)
                child.place[3 * row + column] = basis[row][column];
        child.place[9] = origin.x;
        child.place[10] = origin.y;
        child.place[11] = origin.z;
        // A single owned part makes the whole compound private.
        shareable = shareable && child.holder;
    }
    built->compound = shareable ? world->GetCompound(children.get(), childCount)
                                : MakeBulletCompound(children.get(), childCount);
    if (!built->compound) {
        GetLog() << "[!] Failed to allocate physics body.\n";
        return;
    }
    const bool bare = shapes.GetCount() == 0;
    // Shapes that gave nothing to build leave the item without a body; a
    // dynamic item with no shape at all still gets one.
    if (childCount == 0 && !(bare && GetMode() == PhysicModeDynamic)) {
        SetMode(PhysicModeNone);
        return;
    }
    // Mass stays 0 for static and kinematic items, which Bullet treats as immovable.
    f32 mass = 0.0f;
    btVector3 inertia(0.0f, 0.0f, 0.0f);
    if (GetMode() == PhysicModeDynamic) {
        if (bare) {
            mass = 1.0f;
            inertia = btVector3(1.0f, 1.0f, 1.0f);
        } else {
            std::unique_ptr<btScalar[]> masses(new (std::nothrow) btScalar[built->parts.GetCount()]);
            if (!masses) {
                GetLog() << "[!] Failed to allocate physics body.\n";
                return;
            }
            int index = 0;
            for (auto* node = built->parts.GetHead(); node; node = node->next)
                masses[index++] = node->value->shape->mass;
            btTransform principal;
            // Only the inertia is read from this call. The mass is totalMass, summed over every
            // shape, including those that built no part.
            built->compound->shape->calculatePrincipalAxisTransform(masses.get(), principal, inertia);
            mass = totalMass;
        }
    }
    // Made after the centre and axes are set, since its constructor reads BodyFrame.
    built->ownState = NewBulletObject<zBulletMotionState>(this);
    built->motionState.reset(built->ownState);
    if (built->motionState) {
        btRigidBody::btRigidBodyConstructionInfo info(mass, built->motionState.get(),
                                                      built->compound->shape.get(), inertia);
        built->body.reset(NewBulletObject<btRigidBody>(info));
    }
    if (!built->body) {
        GetLog() << "[!] Failed to allocate physics body.\n";
        return;
    }
    btRigidBody* body = built->body.get();
    body->setUserPointer(static_cast<zPhysicItem*>(this));
    if (GetMode() == PhysicModeKinematic) {
        // Flagged before it enters the world, so the world treats it as
        // kinematic from the start.
        body->setCollisionFlags(body->getCollisionFlags() | btCollisionObject::CF_KINEMATIC_OBJECT);
        body->setActivationState(DISABLE_DEACTIVATION);
    }
    // Moved into m_built before the setters below, which reach the body through GetRigidBody.
    m_built = std::move(built);
    SetKeptMotionMatrix(&m_built->ownState->GetMatrix());
    MotionChanged();
    // Added before the filter setters, which need the broadphase handle the body gets on entering
    // the world; without one ApplyFilter does nothing.
    if (GetWorld()) GetWorld()->AddPhysicItem(this);
    SetLinearFactor(m_linearFactor);
    SetAngularFactor(m_angularFactor);
    SetLinearDamping(m_linearDamping);
    SetAngularDamping(m_angularDamping);
    SetCollisionMask(m_collisionMask);
    SetSelfMask(m_selfMask);
    // An item without shapes gets group and mask 0, so under Bullet's default pair test it
    // collides with nothing.
    if (bare) ApplyFilter(0, 0);
    // Friction and restitution come from the first shape only.
    if (auto* first = GetShapes().GetHead()) {
        body->setFriction(first->value->staticFriction);
        body->setRestitution(first->value->restitution);
    }
}

// Writes the proxy only and stores nothing on the item; values keep their low 16 bits, so 0x12345
// becomes 0x2345.
void zBulletPhysicItem::ApplyFilter(u32 group, u32 mask) {
    btRigidBody* body = GetRigidBody();
    btBroadphaseProxy* handle = body ? body->getBroadphaseHandle() : nullptr;
    if (!handle) return;
    handle->m_collisionFilterGroup = int(group & 0xFFFF);
    handle->m_collisionFilterMask = int(mask & 0xFFFF);
    // Cached pairs involving the proxy are dropped so the new filter applies from the next
    // broadphase pass.
    if (btDiscreteDynamicsWorld* world = DynamicsWorldOf(GetWorld()))
        world->getBroadphase()->getOverlappingPairCache()->cleanProxyFromPairs(handle, world->getDispatcher());
}

// Stored even without a body so BuildBody can reapply it; the mask half is read back from the
// proxy.
void zBulletPhysicItem::SetSelfMask(u32 mask) {
    m_selfMask = mask;
    btRigidBody* body = GetRigidBody();
    if (body && body->getBroadphaseHandle()) ApplyFilter(mask, u32(body->getBroadphaseHandle()->m_collisionFilterMask));
}

void zBulletPhysicItem::SetCollisionMask(u32 mask) {
    m_collisionMask = mask;
    btRigidBody* body = GetRigidBody();
    // The group half is read back from the proxy, so only the mask changes.
    if (body && body->getBroadphaseHandle())
        ApplyFilter(u32(body->getBroadphaseHandle()->m_collisionFilterGroup), mask);
}

void zBulletPhysicItem::SetLinearFactor(const zVector& factor) {
    m_linearFactor = factor;
    if (btRigidBody* body = GetRigidBody()) body->setLinearFactor(ToBullet(factor));
}

void zBulletPhysicItem::SetAngularFactor(const zVector& factor) {
    m_angularFactor = factor;
    if (btRigidBody* body = GetRigidBody()) body->setAngularFactor(ToBullet(factor));
}

void zBulletPhysicItem::SetGravity(const zVector& gravity) {
    if (btRigidBody* body = GetRigidBody()) body->setGravity(ToBullet(gravity));
}

zVector zBulletPhysicItem::GetGravity() const {
    const btRigidBody* body = GetRigidBody();
    return body ? FromBullet(body->getGravity()) : zVector(0.0f, 0.0f, 0.0f, 1.0f);
}

// Acts only on dynamic bodies and wakes them first.
void zBulletPhysicItem::ApplyImpulse(const zVector& impulse, const zVector* point) {
    btRigidBody* body = GetRigidBody();
    if (!body || GetMode() != PhysicModeDynamic) return;
    Sleep(false);
    const btVector3 change = ToBullet(impulse);
    // impulse is read as a velocity change. Lengths at or below MinimumPointImpulse fall through
    // to the central path.
    if (point && change.length() > MinimumPointImpulse) {
        // The impulse that gives the point that velocity change along n.
        const btVector3 n = change.normalized();
        const btVector3 r = ToBullet(*point) - body->getCenterOfMassPosition();
        // The inverse effective mass along n at r; at r = 0 it is just the inverse mass.
        const btScalar denominator =
            body->getInvMass() + n.dot((body->getInvInertiaTensorWorld() * r.cross(n)).cross(r));
        if (denominator > btScalar(0)) body->applyImpulse(change / denominator, r);
        return;
    }
    // Example: inverse mass 0.5 and change (1, 0, 0) apply the impulse (2, 0, 0).
    if (body->getInvMass() > btScalar(0)) body->applyCentralImpulse(change / body->getInvMass());
}

void zBulletPhysicItem::ApplyForce(const zVector& force, const zVector* point) {
    btRigidBody* body = GetRigidBody();
    if (!body || GetMode() != PhysicModeDynamic) return;
    Sleep(false);
    if (point) {
        // point is in world coordinates; Bullet wants it relative to the centre of mass.
        body->applyForce(ToBullet(force), ToBullet(*point) - body->getCenterOfMassPosition());
    } else {
        body->applyCentralForce(ToBullet(force));
    }
}

void zBulletPhysicItem::ApplyTorque(const zVector& torque) {
    btRigidBody* body = GetRigidBody();
    if (!body || GetMode() != PhysicModeDynamic) return;
    // torque is given in the item's axes and turned to world axes. Unlike the impulse and force
    // calls, this one does not wake the body.
    body->applyTorque(ItemBasis(*body, *this) * ToBullet(torque));
}

void zBulletPhysicItem::SetAngularVelocity(const zVector& velocity) {
    if (btRigidBody* body = GetRigidBody()) body->setAngularVelocity(ToBullet(velocity));
}

zVector zBulletPhysicItem::GetAngularVelocity() const {
    const btRigidBody* body = GetRigidBody();
    return body ? FromBullet(body->getAngularVelocity()) : zVector(0.0f, 0.0f, 0.0f, 1.0f);
}

void zBulletPhysicItem::SetLinearVelocity(const zVector& velocity) {
    if (btRigidBody* body = GetRigidBody()) body->setLinearVelocity(ToBullet(velocity));
}

zVector zBulletPhysicItem::GetLinearVelocity() const {
    const btRigidBody* body = GetRigidBody();
    return body ? FromBullet(body->getLinearVelocity()) : zVector(0.0f, 0.0f, 0.0f, 1.0f);
}

void zBulletPhysicItem::GetPointVelocity(zVector& out, const zVector& localPoint) const {
    const btRigidBody* body = GetRigidBody();
    // localPoint is an offset from the centre of mass in the item's axes: it is rotated to world
    // axes, not moved.
    out = body ? FromBullet(body->getVelocityInLocalPoint(ItemBasis(*body, *this) * ToBullet(localPoint)))
               : zVector(0.0f, 0.0f, 0.0f, 1.0f);
}

void zBulletPhysicItem::GetWorldPointVelocity(zVector& out, const zVector& worldPoint) const {
    const btRigidBody* body = GetRigidBody();
    out = body ? FromBullet(body->getVelocityInLocalPoint(ToBullet(worldPoint) - body->getCenterOfMassPosition()))
               : zVector(0.0f, 0.0f, 0.0f, 1.0f);
}

void zBulletPhysicItem::SetLinearDamping(f32 damping) {
    m_linearDamping = damping;
    // Bullet gets one minus each stored value, so 0.9 gives 0.1; both are sent because Bullet sets
    // them together.
    if (btRigidBody* body = GetRigidBody()) body->setDamping(1.0f - m_linearDamping, 1.0f - m_angularDamping);
}

void zBulletPhysicItem::SetAngularDamping(f32 damping) {
    m_angularDamping = damping;
    if (btRigidBody* body = GetRigidBody()) body->setDamping(1.0f - m_linearDamping, 1.0f - m_angularDamping);
}

zVector zBulletPhysicItem::GetCenterOfMass() const {
    const btRigidBody* body = GetRigidBody();
    return body ? FromBullet(body->getCenterOfMassPosition()) : zVector(0.0f, 0.0f, 0.0f, 1.0f);
}

void zBulletPhysicItem::GetMotionStateMatrix(zMatrix4& out) const {
    // Leaves out unchanged when there is no body.
    if (!m_built || !m_built->motionState) return;
    // The item's own state keeps a matrix; an adopted state is queried below.
    if (const zMatrix4* kept = GetKeptMotionMatrix()) {
        out = *kept;
        return;
    }
    // A motion state given with AdoptBody.
    btTransform transform;
    m_built->motionState->getWorldTransform(transform);
    out = FromTransform(transform);
}

void zBulletPhysicItem::GetTransformation(zMatrix4& out) const {
    if (!m_built || !m_built->motionState || !m_built->body) return;
    const btRigidBody& body = *m_built->body;
    // Item axes with the body's origin, which is the centre of mass in world space, not the item's
    // origin.
    out = FromTransform(btTransform(ItemBasis(body, *this), body.getWorldTransform().getOrigin()));
}

void zBulletPhysicItem::ResetTransformation(const zMatrix4& matrix) {
    btRigidBody* body = GetRigidBody();
    if (!body) return;
    const btTransform transform = BodyTransform(matrix, BodyFrame(*this));
    // Both transforms are set so interpolation does not blend from the old place; velocities are
    // left untouched.
    body->setWorldTransform(transform);
    body->setInterpolationWorldTransform(transform);
    // Orthonormalized as the state's reports are; the owner is told only if the matrix differs.
    if (m_built->ownState) m_built->ownState->SetMatrix(matrix.Orthonormalized());
}

void zBulletPhysicItem::ClearVelocities() {
    btRigidBody* body = GetRigidBody();
    if (!body) return;
    body->setLinearVelocity(btVector3(0.0f, 0.0f, 0.0f));
    body->setAngularVelocity(btVector3(0.0f, 0.0f, 0.0f));
    body->clearForces();
}

void zBulletPhysicItem::Sleep(bool sleep) {
    btRigidBody* body = GetRigidBody();
    if (!body) return;
    if (sleep) {
        // Asks to sleep; Bullet decides when the body actually deactivates.
        body->setActivationState(WANTS_DEACTIVATION);
    } else {
        body->activate();
    }
}

bool zBulletPhysicItem::IsSleeping() const {
    btRigidBody* body = GetRigidBody();
    return body && body->wantsSleeping();
}

void zBulletPhysicItem::CollisionActivate(bool active) {
    btRigidBody* body = GetRigidBody();
    if (!body) return;
    if (active) {
        // Forced because setActivationState leaves a body in DISABLE_SIMULATION or
        // DISABLE_DEACTIVATION unchanged.
        body->forceActivationState(ACTIVE_TAG);
        body->activate();
        // A kinematic body must never fall asleep under its item.
        if (GetMode() == PhysicModeKinematic) body->setActivationState(DISABLE_DEACTIVATION);
        // Reapplies the stored masks that the inactive branch zeroed in the proxy.
        SetSelfMask(m_selfMask);
        SetCollisionMask(m_collisionMask);
    } else {
        body->setActivationState(DISABLE_SIMULATION);
        // The filter is zeroed too, so the body also drops out of broadphase pairing.
        ApplyFilter(0, 0);
    }
}

bool zBulletPhysicItem::IsCollisionActive() const {
    const btRigidBody* body = GetRigidBody();
    // A body that wants to sleep counts as inactive.
    return body && !IsSleeping() && body->getActivationState() != DISABLE_SIMULATION;
}

// zBulletConstraint

zBulletConstraint::zBulletConstraint(zBulletWorld* world) : zPhysicConstraint(world) {}

zBulletConstraint::~zBulletConstraint() {
    Release();
}

void zBulletConstraint::AdoptConstraint(std::unique_ptr<btTypedConstraint> constraint) {
    Release();
    m_constraint = std::move(constraint);
    if (m_constraint) m_constraint->setUserConstraintPtr(static_cast<zPhysicConstraint*>(this));
}

void zBulletConstraint::Release() {
    // Taken out of the world only when a constraint exists, and a world must be set by then.
    if (m_constraint) GetWorld()->RemoveConstraint(this);
    m_constraint.reset();
}

void zBulletConstraint::SetItemA(zPhysicItem* item) {
    // Set up again only when StoreItem returns true.
    if (StoreItem(m_itemA, item)) Setup();
}

void zBulletConstraint::SetItemB(zPhysicItem* item) {
    if (StoreItem(m_itemB, item)) Setup();
}

namespace {

btRigidBody* BodyOf(zPhysicItem* item) {
    return item ? static_cast<zBulletPhysicItem*>(item)->GetRigidBody() : nullptr;
}

// The pivot's translation in the body's frame.
btVector3 BodyPivot(const zMatrix4& pivot, zPhysicItem* item) {
    const btVector3 point = ToBullet(pivot.GetRow(3, true));
    // With an item, the translation row is moved into the body frame: a pivot at (1, 0, 0) with
    // centre offset (1, 0, 0) and identity axes gives (0, 0, 0). Without one, it stays a world
    // point.
    return item ? BodyFrame(*static_cast<zBulletPhysicItem*>(item)).invXform(point) : point;
}

} // namespace

const zMatrix4& zBulletConstraint::SetPivotA(const zMatrix4& pivot) {
    m_pivotA = pivot;
    // A live point constraint is moved at once; other types only store the pivot.
    if (m_constraint && m_type == PhysicConstraintPoint)
        static_cast<btPoint2PointConstraint*>(m_constraint.get())->setPivotA(BodyPivot(m_pivotA, m_itemA));
    return m_pivotA;
}

const zMatrix4& zBulletConstraint::SetPivotB(const zMatrix4& pivot) {
    m_pivotB = pivot;
    if (m_constraint && m_type == PhysicConstraintPoint)
        static_cast<btPoint2PointConstraint*>(m_constraint.get())->setPivotB(BodyPivot(m_pivotB, m_itemB));
    return m_pivotB;
}

bool zBulletConstraint::Setup() {
    // Any previous constraint goes first, so each Setup leaves at most one.
    Release();
    btRigidBody* bodyA = BodyOf(m_itemA);
    btRigidBody* bodyB = BodyOf(m_itemB);
    // False only when neither side has a body.
    if (!bodyA && !bodyB) return false;
    // Other types are stored but get no library constraint here.
    if (m_type != PhysicConstraintPoint) return true;
    const btVector3 pivotA = BodyPivot(m_pivotA, m_itemA);
    const btVector3 pivotB = BodyPivot(m_pivotB, m_itemB);
    btPoint2PointConstraint* made = nullptr;
    if (bodyA && bodyB) {
        made = NewBulletObject<btPoint2PointConstraint>(*bodyA, *bodyB, pivotA, pivotB);
    } else if (bodyA) {
        // With only A, A is pinned to the world at its pivot; with only B, nothing is made.
        made = NewBulletObject<btPoint2PointConstraint>(*bodyA, pivotA);
    } else {
        return true;
    }
    if (!made) {
        GetLog() << "[!] Failed to allocate constraint.\n";
        // An allocation failure still returns true and leaves no constraint.
        return true;
    }
    // Tagged before it enters the world so Bullet callbacks can find the owner.
    made->setUserConstraintPtr(static_cast<zPhysicConstraint*>(this));
    m_constraint.reset(made);
    GetWorld()->AddConstraint(this);
    return true;
}
