/*
 * Implements the physics world over Bullet. Create builds the collision configuration, dispatcher,
 * broadphase, solver and discrete world in dependency order, each one only if the previous
 * allocation succeeded, and Destroy frees them in reverse. Step runs stepSimulation in fixed
 * sub-steps; through the world's user pointer, each sub-step calls RaiseTick with true before it
 * and false after it. Items and constraints reach Bullet through the bodies and constraints they
 * wrap. Ray and contact queries map Bullet results back to engine vectors and to items, using each
 * body's user pointer.
 */
#include "physics/bullet_world.h"

#include <new>

#include <BulletCollision/BroadphaseCollision/btDbvtBroadphase.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/ConstraintSolver/btTypedConstraint.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btAlignedAllocator.h>
#include <LinearMath/btIDebugDraw.h>

#include "core/log.h"
#include "render/debug_draw.h"
#include "render/renderer.h"

namespace {

// SIMD and warm-starting.
constexpr int BulletSolverMode = SOLVER_SIMD | SOLVER_USE_WARMSTARTING;
// stepSimulation runs at most this many fixed sub-steps per call. If the fixed step were 1/60 s, a
// 0.1 s frame would need 6 sub-steps but runs only 4, so the simulation falls behind real time.
constexpr int MaxSubSteps = 4;

btVector3 ToBullet(const zVector& value) {
    return btVector3(value.x, value.y, value.z);
}

// Every converted vector gets w = 1, normals included.
zVector FromBullet(const btVector3& value) {
    return zVector(value.x(), value.y(), value.z(), 1.0f);
}

// The closest hit, with where in its shape it lies: the library names a
// compound's child by index (part -1) or a triangle of a concave shape by
// its part and index.
struct ClosestHitWithPart : btCollisionWorld::ClosestRayResultCallback {
    ClosestHitWithPart(const btVector3& from, const btVector3& to) : ClosestRayResultCallback(from, to) {}

    // Both fields become -1 when the hit carries no local shape info, as with a plain convex body;
    // the base class then records the hit.
    btScalar addSingleResult(btCollisionWorld::LocalRayResult& hit, bool normalInWorldSpace) override {
        part = hit.m_localShapeInfo ? hit.m_localShapeInfo->m_shapePart : -1;
        index = hit.m_localShapeInfo ? hit.m_localShapeInfo->m_triangleIndex : -1;
        return ClosestRayResultCallback::addSingleResult(hit, normalInWorldSpace);
    }

    // They stay -1 when nothing is hit.
    int part = -1;
    int index = -1;
};

} // namespace

// Draws through the renderer: lines, and contact points as crosses.
class zBulletDebugDraw : public btIDebugDraw {
  public:
    // The renderer is not owned and must outlive the drawer.
    explicit zBulletDebugDraw(zRenderer* renderer) : m_renderer(renderer) {}

    void drawLine(const btVector3& from, const btVector3& to, const btVector3& color) override {
        const f32 rgba[4] = {color.x(), color.y(), color.z(), 1.0f};
        m_renderer->DrawLine(FromBullet(from), FromBullet(to), rgba);
    }
    // Only the point on B is drawn, as a cross of size 1; the normal, distance and lifetime are
    // ignored.
    void drawContactPoint(const btVector3& pointOnB, const btVector3&, btScalar, int,
                          const btVector3& color) override {
        const f32 rgba[4] = {color.x(), color.y(), color.z(), 1.0f};
        DrawCross(m_renderer, FromBullet(pointOnB), 1.0f, rgba);
    }
    // Warnings and 3D text are dropped.
    void reportErrorWarning(const char*) override {}
    void draw3dText(const btVector3&, const char*) override {}
    // The world sets the mode itself around each drawing.
    void setDebugMode(int) override {}
    // debugDrawWorld reads this to decide what to draw; it is 0 except while DebugDraw runs.
    int getDebugMode() const override { return m_mode; }

    void SetMode(int mode) { m_mode = mode; }

  private:
    int m_mode = 0;
    zRenderer* m_renderer;
};

// The 16-byte alignment matches what Bullet's aligned classes expect from their own new.
void* AllocateBulletObject(size_t size) {
    return btAlignedAlloc(size, 16);
}

zBulletWorld::zBulletWorld(zEngine* engine) : zPhysicWorld(engine) {}

// The world goes before the drawer, so it never holds a pointer to a freed drawer.
zBulletWorld::~zBulletWorld() {
    Destroy();
    m_debugDrawer.reset();
    ClearShapeCaches();
}

void zBulletWorld::ClearShapeCaches() {
    m_compoundCache.clear();
    m_primitiveCache.clear();
    m_convexCache.Clear();
    m_meshCache.Clear();
}

bool zBulletWorld::Create() {
    // Destroying first lets Create be called again on a live world.
    Destroy();
    btDefaultCollisionConstructionInfo info;
    // Null pools make the configuration allocate its own manifold and algorithm pools of 4096
    // entries each.
    info.m_persistentManifoldPool = nullptr;
    info.m_collisionAlgorithmPool = nullptr;
    info.m_defaultMaxPersistentManifoldPoolSize = 4096;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 4096;
    // A zero size means only the built-in algorithms set the pool's element size.
    info.m_customCollisionAlgorithmMaxElementSize = 0;
    info.m_useEpaPenetrationAlgorithm = 1;
    // Classes with Bullet's aligned allocator come from NewBulletObject.
    m_configuration.reset(new (std::nothrow) btDefaultCollisionConfiguration(info));
    // Each allocation runs only when the previous one succeeded, so a single failure leaves every
    // later pointer null and the one check on m_world catches it.
    if (m_configuration) m_dispatcher.reset(new (std::nothrow) btCollisionDispatcher(m_configuration.get()));
    if (m_dispatcher) m_broadphase.reset(new (std::nothrow) btDbvtBroadphase());
    if (m_broadphase) m_solver.reset(NewBulletObject<btSequentialImpulseConstraintSolver>());
    if (m_solver)
        m_world.reset(NewBulletObject<btDiscreteDynamicsWorld>(m_dispatcher.get(), m_broadphase.get(),
                                                               m_solver.get(), m_configuration.get()));
    if (!m_world) {
        GetLog() << "[!] Failed to create the physics world.\n";
        // Frees whatever was built before the failure.
        Destroy();
        return false;
    }
    // Both callbacks get this as the world user info, which the static tick functions cast back.
    m_world->setInternalTickCallback(&zBulletWorld::PreTickCallback, this, true);
    m_world->setInternalTickCallback(&zBulletWorld::TickCallback, this, false);
    m_world->getSolverInfo().m_solverMode = BulletSolverMode;
    m_world->setLatencyMotionStateInterpolation(false);
    return true;
}

void zBulletWorld::Destroy() {
    m_world.reset();
    m_solver.reset();
    m_broadphase.reset();
    m_dispatcher.reset();
    m_configuration.reset();
    ClearShapeCaches();
}

void zBulletWorld::PreTickCallback(btDynamicsWorld* world, float timeStep) {
    static_cast<zBulletWorld*>(world->getWorldUserInfo())->RaiseTick(timeStep, true);
}

void zBulletWorld::TickCallback(btDynamicsWorld* world, float timeStep) {
    static_cast<zBulletWorld*>(world->getWorldUserInfo())->RaiseTick(timeStep, false);
}

void zBulletWorld::Step(f32 timeStep) {
    if (!m_world) return;
    // A step requested from a tick callback would re-enter stepSimulation.
    if (IsStepping()) {
        // Bullet's stepping is not re-entrant.
        GetLog() << "[!] Physics step requested inside a physics step; ignored.\n";
        return;
    }
    // The stepping flag is set before the library steps, so callbacks that call Step see it.
    BeginStep();
    m_world->stepSimulation(timeStep, MaxSubSteps, GetFixedTimeStep());
    EndStep();
}

bool zBulletWorld::Raytrace(const zVector& origin, const zVector& direction, zPhysicRayResult& result,
                            u32 group, u32, f32 maxDistance) {
    if (!m_world) return false;
    // A zero or negative distance falls back to the default length.
    if (maxDistance <= 0.0f) maxDistance = PhysicDefaultRayDistance;
    const btVector3 from = ToBullet(origin);
    // Direction is not normalised, so the ray's length scales with it: a direction of length 2 and
    // maxDistance 10 cast 20 units.
    const btVector3 to = from + ToBullet(direction) * maxDistance;
    ClosestHitWithPart callback(from, to);
    // Only the low 16 bits filter: group 0x10003 becomes 3. With an all-bits mask, a body is hit
    // only when its own mask shares a bit with that group.
    callback.m_collisionFilterGroup = int(group & 0xFFFF);
    callback.m_collisionFilterMask = btBroadphaseProxy::AllFilter;
    m_world->rayTest(from, to, callback);
    if (!callback.hasHit()) return false;
    result.normal = FromBullet(callback.m_hitNormalWorld);
    result.position = FromBullet(callback.m_hitPointWorld);
    // Null for a body whose user pointer was never set.
    result.item = static_cast<zPhysicItem*>(callback.m_collisionObject->getUserPointer());
    // Both are cleared first, so they stay null when no shape can be found for the hit.
    result.shape = nullptr;
    result.material = nullptr;
    // Every item of this world is a Bullet one; a body without an item
    // (added straight to the library's world) tells no shape.
    if (auto* item = dynamic_cast<zBulletPhysicItem*>(result.item))
        item->FindRayHitShape(callback.part, callback.index, FromBullet(from), FromBullet(to), result);
    return true;
}

zPhysicItem* zBulletWorld::CreatePhysicItem() {
    // Null when allocation fails.
    return new (std::nothrow) zBulletPhysicItem(this);
}

void zBulletWorld::AddPhysicItem(zPhysicItem* item) {
    // The cast is unchecked, so items must come from this world's CreatePhysicItem.
    btRigidBody* body = item ? static_cast<zBulletPhysicItem*>(item)->GetRigidBody() : nullptr;
    if (!m_world || !body) return;
    m_world->addRigidBody(body);
    // After adding: addRigidBody gives the body the world's own gravity.
    body->setGravity(ToBullet(GetGravity()));
}

void zBulletWorld::RemovePhysicItem(zPhysicItem* item) {
    btRigidBody* body = item ? static_cast<zBulletPhysicItem*>(item)->GetRigidBody() : nullptr;
    if (!m_world || !body) return;
    m_world->removeRigidBody(body);
}

zPhysicConstraint* zBulletWorld::CreateConstraint() {
    return new (std::nothrow) zBulletConstraint(this);
}

void zBulletWorld::AddConstraint(zPhysicConstraint* constraint) {
    btTypedConstraint* bullet =
        constraint ? static_cast<zBulletConstraint*>(constraint)->GetBulletConstraint() : nullptr;
    if (!m_world || !bullet) return;
    m_world->addConstraint(bullet, false);
}

void zBulletWorld::RemoveConstraint(zPhysicConstraint* constraint) {
    btTypedConstraint* bullet =
        constraint ? static_cast<zBulletConstraint*>(constraint)->GetBulletConstraint() : nullptr;
    if (!m_world || !bullet) return;
    m_world->removeConstraint(bullet);
}

u32 zBulletWorld::GetContactCount() {
    if (!m_world) return 0;
    const int count = m_world->getDispatcher()->getNumManifolds();
    // A negative count from the library reads as zero.
    return count > 0 ? u32(count) : 0;
}

bool zBulletWorld::GetContactItems(u32 index, zPhysicContact& contact) {
    // Also covers a missing world, because the count is then 0.
    if (index >= GetContactCount()) return false;
    const btPersistentManifold* manifold = m_world->getDispatcher()->getManifoldByIndexInternal(int(index));
    // A manifold without points counts as no contact, so callers looping up to GetContactCount
    // must expect false for some indices.
    if (!manifold || manifold->getNumContacts() <= 0) return false;
    contact.itemA = static_cast<zPhysicItem*>(manifold->getBody0()->getUserPointer());
    contact.itemB = static_cast<zPhysicItem*>(manifold->getBody1()->getUserPointer());
    return true;
}

bool zBulletWorld::GetContact(u32 index, zPhysicContact& contact) {
    if (!GetContactItems(index, contact)) return false;
    // Non-null here, because GetContactItems has already checked the index and the manifold.
    const btPersistentManifold* manifold = m_world->getDispatcher()->getManifoldByIndexInternal(int(index));
    u32 count = u32(manifold->getNumContacts());
    // Extra points beyond the engine's limit are dropped; the first ones are kept in the
    // manifold's order.
    if (count > PhysicContactMaxPoints) count = PhysicContactMaxPoints;
    contact.pointCount = count;
    for (u32 i = 0; i < count; ++i) {
        const btManifoldPoint& point = manifold->getContactPoint(int(i));
        contact.positions[i] = FromBullet(point.getPositionWorldOnB());
        contact.normals[i] = FromBullet(point.m_normalWorldOnB);
    }
    return true;
}

void zBulletWorld::SetDebugDrawer(zRenderer* renderer) {
    if (!m_world || !renderer) return;
    // On allocation failure the previous drawer stays in use.
    std::unique_ptr<zBulletDebugDraw> drawer(new (std::nothrow) zBulletDebugDraw(renderer));
    if (!drawer) {
        GetLog() << "[!] Failed to allocate the physics debug drawer.\n";
        return;
    }
    // The world takes the new drawer before the old one is freed, so it never points at freed
    // memory.
    m_world->setDebugDrawer(drawer.get());
    m_debugDrawer = std::move(drawer);
}

i32 zBulletWorld::GetDebugDrawMode() const {
    return m_debugDrawer ? m_debugDrawer->getDebugMode() : -1;
}

void zBulletWorld::DebugDraw(u32) {
    if (!m_world || !m_debugDrawer) return;
    // The mode is set only for this draw; the u32 argument is not used.
    m_debugDrawer->SetMode(BulletDebugDrawMode);
    m_world->debugDrawWorld();
    m_debugDrawer->SetMode(0);
}
