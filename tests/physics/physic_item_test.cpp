// Physic items and point constraints over a real Bullet world.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <BulletCollision/CollisionShapes/btCompoundShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletDynamics/ConstraintSolver/btPoint2PointConstraint.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>
#include <LinearMath/btDefaultMotionState.h>

#include "engine/engine.h"
#include "markup/meta_tag.h"
#include "physics/bullet_world.h"
#include "tests/support/log_capture.h"

namespace {

// Single-precision pi/2, used for a 90 degree turn about y.
constexpr f32 HalfPi = 1.5707964f;

// Owns the engine, the Bullet world built on it, and every item created through Add. Each item
// reads its world matrix from matrices[index] through a lambda that holds the index, not a
// pointer, so the vector may grow. A test moves an item by writing its entry, as
// KinematicBodyFollowsItsItemAndPushes does with matrices[0].
struct ItemWorld {
    zEngine engine;
    // Declared after engine, so the engine exists when the world is constructed with its address.
    zBulletWorld world{&engine};
    std::vector<std::unique_ptr<zPhysicItem>> items;
    std::vector<zMatrix4> matrices;

    ItemWorld() {
        // A world that fails to build fails the test here, before any item is made.
        EXPECT_TRUE(world.Create());
        items.reserve(16);
        matrices.reserve(16);
    }
    // Members are destroyed in reverse order, which would free matrices before items. Clearing
    // items first keeps every item's matrix source valid while it is torn down, and ends the items
    // before the world.
    ~ItemWorld() { items.clear(); }

    // An item of that mode placed by matrix; shapes are added by the caller.
    zBulletPhysicItem* Add(u32 mode, const zMatrix4& matrix = zMatrix4()) {
        // The cast assumes the world's factory makes zBulletPhysicItem objects.
        auto* item = static_cast<zBulletPhysicItem*>(world.CreatePhysicItem());
        items.emplace_back(item);
        matrices.push_back(matrix);
        // items and matrices are pushed together, so this index is also the item's index in items,
        // as long as every item comes through Add.
        const size_t index = matrices.size() - 1;
        item->SetWorldMatrixSource([this, index] { return matrices[index]; });
        item->SetMode(mode);
        return item;
    }
    // Static, so it also serves items not made by Add. A mass of 0 gives massless shapes such as
    // floors.
    static zPhysicShape* AddShape(zPhysicItem* item, u32 type, const zVector& size, f32 mass,
                                  const zVector& position = zVector(0, 0, 0, 1)) {
        zPhysicShape* shape = item->AddCollisionShape();
        shape->SetPrimitive(type, size);
        shape->mass = mass;
        shape->position = position;
        return shape;
    }
    // Adds one sphere and builds the body at once, so the returned item already has a rigid body
    // when its mode and mass allow.
    zBulletPhysicItem* Sphere(u32 mode, const zVector& at, f32 radius = 1.0f, f32 mass = 1.0f) {
        zBulletPhysicItem* item = Add(mode, zMatrix4::Translation(at));
        AddShape(item, PhysicShapeSphere, zVector(radius, radius, radius, 1), mass);
        item->UpdateInertiaTensorFromCollision();
        return item;
    }
    // Counts constraints in Bullet's own world, which shows whether a zPhysicConstraint has
    // actually been added there.
    int ConstraintCount() const { return world.GetDynamicsWorld()->getNumConstraints(); }
    // Fixed steps of 1/60 s, so 60 steps make one simulated second.
    void Steps(int count) {
        for (int i = 0; i < count; ++i) world.Step(1.0f / 60.0f);
    }
};

void ExpectNear(const zVector& actual, f32 x, f32 y, f32 z, f32 tolerance = 1e-4f) {
    EXPECT_NEAR(actual.x, x, tolerance);
    EXPECT_NEAR(actual.y, y, tolerance);
    EXPECT_NEAR(actual.z, z, tolerance);
}

// With no shapes, the body gets mass 1 and unit inertia, shown by inverse values of 1. Its filter
// group and mask of 0 mean nothing collides with it.
TEST(PhysicItem, DynamicWithoutShapesGetsAUnitBodyThatCollidesWithNothing) {
    ItemWorld w;
    zBulletPhysicItem* item = w.Add(PhysicModeDynamic);
    EXPECT_TRUE(item->UpdateInertiaTensorFromCollision());
    btRigidBody* body = item->GetRigidBody();
    ASSERT_NE(body, nullptr);
    EXPECT_FLOAT_EQ(body->getInvMass(), 1.0f);
    EXPECT_FLOAT_EQ(body->getInvInertiaDiagLocal().x(), 1.0f);
    EXPECT_FLOAT_EQ(body->getInvInertiaDiagLocal().z(), 1.0f);
    EXPECT_EQ(body->getBroadphaseHandle()->m_collisionFilterGroup, 0);
    EXPECT_EQ(body->getBroadphaseHandle()->m_collisionFilterMask, 0);
}

TEST(PhysicItem, ShapesThatBuildNothingLeaveNoBodyAndModeNone) {
    ItemWorld w;
    struct Case {
        u32 mode;
        u32 shapeType;
    };
    // Type 0, a heightmap without samples, a convex without a geometry
    // loader, and a static item with no shape.
    const Case cases[] = {{PhysicModeDynamic, PhysicShapeNone},
                          {PhysicModeStatic, PhysicShapeHeightmap},
                          {PhysicModeDynamic, PhysicShapeConvex},
                          {PhysicModeStatic, 99}};
    // Each case builds no body, and the item's mode is reset to None rather than kept as asked.
    for (const Case& c : cases) {
        zBulletPhysicItem* item = w.Add(c.mode);
        ItemWorld::AddShape(item, c.shapeType, zVector(1, 1, 1, 1), 1.0f);
        item->UpdateInertiaTensorFromCollision();
        EXPECT_EQ(item->GetRigidBody(), nullptr) << c.shapeType;
        EXPECT_EQ(item->GetMode(), PhysicModeNone) << c.shapeType;
    }
    // An item of mode None builds no body even with a valid box.
    zBulletPhysicItem* none = w.Add(PhysicModeNone);
    ItemWorld::AddShape(none, PhysicShapeBox, zVector(1, 1, 1, 1), 1.0f);
    none->UpdateInertiaTensorFromCollision();
    EXPECT_EQ(none->GetRigidBody(), nullptr);
}

TEST(PhysicItem, CentreOfMassOffsetPlacesChildrenAndTheBody) {
    ItemWorld w;
    const zMatrix4 turned = zMatrix4::Compose(zVector(0, 0, 0, 1), zVector(0, HalfPi, 0, 1), zVector(1, 1, 1, 1),
                                              zVector(0, 0, 0, 1));
    zBulletPhysicItem* item = w.Add(PhysicModeDynamic);
    ItemWorld::AddShape(item, PhysicShapeBox, zVector(1, 1, 1, 1), 1.0f, zVector(0, 0, 0, 1));
    // Unit boxes of mass 1 at x 0 and x 2 put the centre of mass at x 1. The children therefore
    // sit at -1 and +1 in the compound, and the inverse mass is 1/2.
    ItemWorld::AddShape(item, PhysicShapeBox, zVector(1, 1, 1, 1), 1.0f, zVector(2, 0, 0, 1));
    item->UpdateInertiaTensorFromCollision();
    ExpectNear(item->GetCenterOfMassOffset(), 1, 0, 0);
    auto* compound = static_cast<btCompoundShape*>(item->GetCompoundShape());
    ASSERT_EQ(compound->getNumChildShapes(), 2);
    EXPECT_FLOAT_EQ(compound->getChildTransform(0).getOrigin().x(), -1.0f);
    EXPECT_FLOAT_EQ(compound->getChildTransform(1).getOrigin().x(), 1.0f);
    EXPECT_FLOAT_EQ(item->GetRigidBody()->getInvMass(), 0.5f);
    // Turning 90 degrees about y carries the offset (1, 0, 0) to (0, 0, -1), the centre of mass
    // read back.
    item->ResetTransformation(turned);
    ExpectNear(item->GetCenterOfMass(), 0, 0, -1);
    // The motion state gives the item's own place back, without the offset.
    w.world.Step(1.0f / 60.0f);
    zMatrix4 motion;
    item->GetMotionStateMatrix(motion);
    // Row 3 holds the translation. A z near 0 rather than -1 shows the offset removed.
    EXPECT_NEAR(motion.GetRow(3, true).z, 0.0f, 1e-3f);
}

// Two unit cubes of mass 1 in empty space, the same torque for one step: the
// spin is the torque through the inverse inertia.
TEST(PhysicItem, AGivenInertiaTensorSetsHowFastATorqueSpinsTheBody) {
    ItemWorld w;
    const auto cube = [&w](const zVector& at) {
        zBulletPhysicItem* item = w.Add(PhysicModeDynamic, zMatrix4::Translation(at));
        ItemWorld::AddShape(item, PhysicShapeBox, zVector(1, 1, 1, 1), 1.0f);
        item->UpdateInertiaTensorFromCollision();
        // No gravity, so the torque alone sets the spin.
        item->SetGravity(zVector(0, 0, 0, 1));
        return item;
    };
    zBulletPhysicItem* plain = cube(zVector(-5, 0, 0, 1));
    zBulletPhysicItem* heavy = cube(zVector(5, 0, 0, 1));
    // diag(1, 4, 4) turned 45 degrees about z: moment 1 along (1, 1, 0),
    // 4 along (-1, 1, 0) and z.
    zBulletPhysicItem* turned = cube(zVector(0, 5, 0, 1));
    // Inertia 2 on each axis, so a unit torque gives a spin of step / 2.
    EXPECT_TRUE(heavy->SetInertiaTensorAndCenterOfMass(zMatrix3(2, 0, 0, 0, 2, 0, 0, 0, 2), zVector(0, 0, 0, 1)));
    EXPECT_TRUE(turned->SetInertiaTensorAndCenterOfMass(zMatrix3(2.5f, -1.5f, 0, -1.5f, 2.5f, 0, 0, 0, 4),
                                                        zVector(0, 0, 0, 1)));
    const f32 diagonal = std::sqrt(0.5f);
    plain->ApplyTorque(zVector(0, 0, 1, 1));
    heavy->ApplyTorque(zVector(0, 0, 1, 1));
    turned->ApplyTorque(zVector(diagonal, diagonal, 0, 1));
    w.Steps(1);
    const f32 step = 1.0f / 60.0f;
    // A unit cube of mass 1: I = 1/6.
    ExpectNear(plain->GetAngularVelocity(), 0, 0, 6.0f * step, 1e-3f);
    ExpectNear(heavy->GetAngularVelocity(), 0, 0, 0.5f * step, 1e-4f);
    // The torque lies along (1, 1, 0), where the moment is 1, so the spin equals the torque times
    // step.
    ExpectNear(turned->GetAngularVelocity(), diagonal * step, diagonal * step, 0, 1e-4f);
    // Cleared so the second check sees only the new torque.
    turned->ClearVelocities();
    turned->ApplyTorque(zVector(-diagonal, diagonal, 0, 1));
    w.Steps(1);
    // Along (-1, 1, 0) the moment is 4, so the same torque gives a quarter of the spin.
    ExpectNear(turned->GetAngularVelocity(), -0.25f * diagonal * step, 0.25f * diagonal * step, 0, 1e-4f);
}

// A tall box standing on a floor stays up; with its centre of mass past the
// edge of its foot it tips over that edge. The item does not jump when the
// centre moves.
TEST(PhysicItem, ACentreOfMassPastTheFootTipsTheBody) {
    const auto standAfterTwoSeconds = [](const zVector& centre) {
        ItemWorld w;
        zBulletPhysicItem* floor = w.Add(PhysicModeStatic);
        // The floor, 1 thick and centred at -0.5, has its top at 0. The post, 4 tall and centred
        // at 2, has its foot there.
        ItemWorld::AddShape(floor, PhysicShapeBox, zVector(20, 1, 20, 1), 0.0f, zVector(0, -0.5f, 0, 1));
        floor->UpdateInertiaTensorFromCollision();
        zBulletPhysicItem* post = w.Add(PhysicModeDynamic, zMatrix4::Translation(zVector(0, 2, 0, 1)));
        ItemWorld::AddShape(post, PhysicShapeBox, zVector(1, 4, 1, 1), 1.0f);
        post->UpdateInertiaTensorFromCollision();
        // The tensor is replaced together with the centre. A centre at x 1 lies half a unit beyond
        // the edge of the unit foot, which spans -0.5 to 0.5.
        EXPECT_TRUE(post->SetInertiaTensorAndCenterOfMass(zMatrix3(1.4f, 0, 0, 0, 0.2f, 0, 0, 0, 1.4f), centre));
        // The centre of mass is reported in the world, from the item's origin at (0, 2, 0), hence
        // 2 + centre.y.
        ExpectNear(post->GetCenterOfMass(), centre.x, 2 + centre.y, centre.z);
        zMatrix4 placed;
        post->GetTransformation(placed);
        // A row 1 y near 1 shows that setting the centre neither turns nor moves the item; it only
        // shifts where the mass sits.
        EXPECT_NEAR(placed.GetRow(1, false).y, 1.0f, 1e-5f);
        w.Steps(120);
        zMatrix4 motion;
        post->GetMotionStateMatrix(motion);
        // The image of the item's up axis.
        return motion.GetRow(1, false).y;
    };
    // Upright gives a value near 1. A value below 0.5 means the post has turned more than 60
    // degrees.
    EXPECT_GT(standAfterTwoSeconds(zVector(0, 0, 0, 1)), 0.999f);
    EXPECT_LT(standAfterTwoSeconds(zVector(1.0f, 0, 0, 1)), 0.5f);
}

TEST(PhysicItem, ABadInertiaTensorIsRefusedAndTheBodyKeepsItsOwn) {
    ItemWorld w;
    zBulletPhysicItem* ball = w.Sphere(PhysicModeDynamic, zVector(0, 0, 0, 1));
    // The inverse inertia before any attempt. Every refused case must leave it exactly as it is.
    const btVector3 before = ball->GetRigidBody()->getInvInertiaDiagLocal();
    const f32 nan = std::nanf("");
    struct Case {
        zMatrix3 tensor;
        zVector centre;
        const char* line;
    };
    // A negative moment, and a NaN in the tensor or in the centre, each fail with their own log
    // line.
    const Case cases[] = {
        {zMatrix3(1, 0, 0, 0, -1, 0, 0, 0, 1), zVector(0, 0, 0, 1),
         "[!] Inertia tensor has a negative principal moment; the body keeps its own.\n"},
        {zMatrix3(1, 0, 0, 0, nan, 0, 0, 0, 1), zVector(0, 0, 0, 1),
         "[!] Inertia tensor or centre of mass is not finite; the body keeps its own.\n"},
        {zMatrix3(1, 0, 0, 0, 1, 0, 0, 0, 1), zVector(nan, 0, 0, 1),
         "[!] Inertia tensor or centre of mass is not finite; the body keeps its own.\n"},
    };
    for (const Case& c : cases) {
        LogCapture log;
        EXPECT_FALSE(ball->SetInertiaTensorAndCenterOfMass(c.tensor, c.centre));
        EXPECT_EQ(log.Text(), c.line);
        EXPECT_EQ(ball->GetRigidBody()->getInvInertiaDiagLocal(), before);
        ExpectNear(ball->GetCenterOfMassOffset(), 0, 0, 0);
    }
    zBulletPhysicItem* bodiless = w.Add(PhysicModeDynamic);
    // An item given no shapes and never built has no rigid body, so the call refuses it.
    EXPECT_FALSE(bodiless->SetInertiaTensorAndCenterOfMass(zMatrix3(), zVector(0, 0, 0, 1)));
}

TEST(PhysicItem, DampingIsTheShareOfVelocityKept) {
    ItemWorld w;
    zBulletPhysicItem* item = w.Sphere(PhysicModeDynamic, zVector(0, 0, 0, 1));
    // The argument is the share of velocity kept per second. Bullet's damping is the share lost,
    // so 0.2 becomes 0.8.
    item->SetLinearDamping(0.2f);
    EXPECT_FLOAT_EQ(item->GetRigidBody()->getLinearDamping(), 0.8f);
    item->SetGravity(zVector(0, 0, 0, 1));
    item->SetLinearVelocity(zVector(10, 0, 0, 1));
    // One second with 20% kept: 10 × 0.2 = 2.
    w.Steps(60);
    EXPECT_NEAR(item->GetLinearVelocity().x, 2.0f, 0.01f);
    item->SetLinearDamping(1.0f);
    // Keeping all of the velocity means no Bullet damping.
    EXPECT_FLOAT_EQ(item->GetRigidBody()->getLinearDamping(), 0.0f);
    // Kept across a rebuild.
    item->SetLinearDamping(0.5f);
    // The rebuilt body gets the last value set.
    item->UpdateInertiaTensorFromCollision();
    EXPECT_FLOAT_EQ(item->GetRigidBody()->getLinearDamping(), 0.5f);
}

TEST(PhysicItem, PointImpulseIsTheVelocityChangeOfThePoint) {
    ItemWorld w;
    zBulletPhysicItem* item = w.Sphere(PhysicModeDynamic, zVector(0, 0, 0, 1));
    const zVector point(1, 0, 0, 1);
    // The impulse is given as the wanted velocity change at the point. A sphere of mass 1 and
    // radius 1 has I = 0.4, so an impulse J at distance 1 changes the point's speed by J (1/m +
    // r²/I) = 3.5 J. J = 1/3.5 = 0.2857 gives 1 at the point and 0.2857 at the centre.
    item->ApplyImpulse(zVector(0, 1, 0, 1), &point);
    zVector velocity;
    item->GetWorldPointVelocity(velocity, point);
    ExpectNear(velocity, 0, 1, 0);
    EXPECT_NEAR(item->GetLinearVelocity().y, 0.2857143f, 1e-5f);
    // The item sits at the origin and is not turned, so this point gives the same (0, 1, 0) as the
    // world-point query.
    item->GetPointVelocity(velocity, zVector(1, 0, 0, 1));
    ExpectNear(velocity, 0, 1, 0);

    zBulletPhysicItem* central = w.Sphere(PhysicModeDynamic, zVector(5, 0, 0, 1), 1.0f, 2.0f);
    // With no point, the change is applied at the centre and is already a velocity, so mass 2
    // still ends at speed 1.
    central->ApplyImpulse(zVector(0, 1, 0, 1), nullptr);
    ExpectNear(central->GetLinearVelocity(), 0, 1, 0);
}

TEST(PhysicItem, ForcesOnlyMoveDynamicBodies) {
    ItemWorld w;
    // Static and kinematic bodies gain neither force nor velocity from forces or impulses.
    for (u32 mode : {PhysicModeStatic, PhysicModeKinematic}) {
        zBulletPhysicItem* item = w.Sphere(mode, zVector(0, 0, 0, 1));
        item->Sleep(true);
        item->ApplyForce(zVector(0, 100, 0, 1), nullptr);
        item->ApplyImpulse(zVector(0, 100, 0, 1), nullptr);
        EXPECT_EQ(item->GetRigidBody()->getTotalForce().length(), 0.0f) << mode;
        EXPECT_EQ(item->GetLinearVelocity().y, 0.0f) << mode;
    }
    zBulletPhysicItem* dynamic = w.Sphere(PhysicModeDynamic, zVector(10, 0, 0, 1));
    // A sleeping dynamic body takes the force and is woken by it.
    dynamic->Sleep(true);
    dynamic->ApplyForce(zVector(0, 5, 0, 1), nullptr);
    EXPECT_FLOAT_EQ(dynamic->GetRigidBody()->getTotalForce().y(), 5.0f);
    EXPECT_FALSE(dynamic->IsSleeping());
}

TEST(PhysicItem, KinematicBodyFollowsItsItemAndPushes) {
    ItemWorld w;
    zBulletPhysicItem* pusher = w.Add(PhysicModeKinematic);
    // Mass 0 on a kinematic item, so the body moves only through its matrix source.
    ItemWorld::AddShape(pusher, PhysicShapeBox, zVector(1, 1, 1, 1), 0.0f);
    pusher->UpdateInertiaTensorFromCollision();
    // At x 1.05 the unit crate is 0.05 from the pusher. Moving the pusher to 0.5 makes them
    // overlap by 0.45, so the crate is pushed past 1.1.
    zBulletPhysicItem* crate = w.Add(PhysicModeDynamic, zMatrix4::Translation(zVector(1.05f, 0, 0, 1)));
    ItemWorld::AddShape(crate, PhysicShapeBox, zVector(1, 1, 1, 1), 1.0f);
    crate->UpdateInertiaTensorFromCollision();
    crate->SetGravity(zVector(0, 0, 0, 1));
    EXPECT_TRUE(pusher->GetRigidBody()->isKinematicObject());
    // matrices[0] belongs to the pusher, the first item added.
    w.matrices[0] = zMatrix4::Translation(zVector(0.5f, 0, 0, 1));
    w.Steps(10);
    // The body follows the new matrix exactly.
    EXPECT_NEAR(pusher->GetCenterOfMass().x, 0.5f, 1e-5f);
    EXPECT_GT(crate->GetCenterOfMass().x, 1.1f);
}

TEST(PhysicItem, CollisionSwitchAndMasks) {
    ItemWorld w;
    zBulletPhysicItem* item = w.Sphere(PhysicModeDynamic, zVector(0, 0, 0, 1));
    // Only 3 of 0x10003 reaches the broadphase group, while GetSelfMask still returns the full
    // value.
    item->SetSelfMask(0x10003);
    item->SetCollisionMask(6);
    btBroadphaseProxy* handle = item->GetRigidBody()->getBroadphaseHandle();
    EXPECT_EQ(handle->m_collisionFilterGroup, 3);
    EXPECT_EQ(handle->m_collisionFilterMask, 6);
    EXPECT_EQ(item->GetSelfMask(), 0x10003u);
    EXPECT_TRUE(item->IsCollisionActive());
    // Deactivation zeroes the group, and reactivation restores the mask as it was.
    item->CollisionActivate(false);
    EXPECT_FALSE(item->IsCollisionActive());
    EXPECT_EQ(handle->m_collisionFilterGroup, 0);
    item->CollisionActivate(true);
    EXPECT_TRUE(item->IsCollisionActive());
    EXPECT_EQ(handle->m_collisionFilterMask, 6);
    // A ray of a group the mask misses passes through.
    zPhysicRayResult hit;
    // Group 1 shares no bit with mask 6 and misses; group 2 does (2 & 6 = 2) and hits.
    EXPECT_FALSE(w.world.Raytrace(zVector(0, 5, 0, 1), zVector(0, -1, 0, 1), hit, 1, 0, 10));
    EXPECT_TRUE(w.world.Raytrace(zVector(0, 5, 0, 1), zVector(0, -1, 0, 1), hit, 2, 0, 10));
    EXPECT_EQ(hit.item, item);
}

TEST(PhysicItem, HeightfieldRaysHitTheSampleHeights) {
    ItemWorld w;
    // 4 columns x 3 rows, row r at z = -r * 2.
    std::unique_ptr<i16[]> samples(new i16[12]{0, 20, 40, 60, 100, 80, 60, 40, -20, 0, 200, 20});
    zBulletPhysicItem* ground = w.Add(PhysicModeStatic);
    zPhysicShape* shape = ground->AddCollisionShape();
    shape->SetHeightmap(samples.get(), 4, 3, 2.0f);
    ground->UpdateInertiaTensorFromCollision();
    ASSERT_NE(ground->GetRigidBody(), nullptr);
    // The body keeps its own copy.
    const std::vector<i16> kept(samples.get(), samples.get() + 12);
    samples.reset();
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) {
            zPhysicRayResult hit;
            // Rays on the field's border are nudged inside; cells slope by
            // at most 5 per unit there.
            const f32 x = f32(column) * 2.0f + (column == 0 ? 1e-3f : column == 3 ? -1e-3f : 0.0f);
            const f32 z = -f32(row) * 2.0f + (row == 0 ? -1e-3f : row == 2 ? 1e-3f : 0.0f);
            ASSERT_TRUE(w.world.Raytrace(zVector(x, 50, z, 1), zVector(0, -1, 0, 1), hit, 1, 0, 100))
                << row << "," << column;
            // Sample (row, column) is index row × 4 + column. For row 2, column 2 that is 200, so
            // the hit height is 200 times PhysicHeightScale.
            EXPECT_NEAR(hit.position.y, f32(kept[size_t(row * 4 + column)]) * PhysicHeightScale, 1e-2f)
                << row << "," << column;
        }
    }
}

// The shape used to keep a pointer to the caller's samples, so a body built
// after they were freed (a terrain's new heightmap) read freed memory.
TEST(PhysicItem, HeightfieldShapeKeepsItsOwnSamplesUntilTheBodyIsBuilt) {
    ItemWorld w;
    std::unique_ptr<i16[]> samples(new i16[9]{40, 40, 40, 40, 40, 40, 40, 40, 40});
    zBulletPhysicItem* ground = w.Add(PhysicModeStatic);
    zPhysicShape* shape = ground->AddCollisionShape();
    ASSERT_TRUE(shape->SetHeightmap(samples.get(), 3, 3, 1.0f));
    // The shape holds a copy, not the caller's pointer.
    EXPECT_NE(shape->heightmapSamples.get(), samples.get());
    samples.reset();
    // The body is built only after the caller's samples were freed, so it can only use the shape's
    // copy.
    ground->UpdateInertiaTensorFromCollision();
    ASSERT_NE(ground->GetRigidBody(), nullptr);
    zPhysicRayResult hit;
    ASSERT_TRUE(w.world.Raytrace(zVector(1, 50, -1, 1), zVector(0, -1, 0, 1), hit, 1, 0, 100));
    // All nine samples are 40, a flat field, so the ray meets it at 40 times PhysicHeightScale,
    // which is 2.0.
    EXPECT_NEAR(hit.position.y, 2.0f, 1e-3f);

    // No samples: a heightmap shape without any, which builds no body part.
    ASSERT_TRUE(shape->SetHeightmap(nullptr, 3, 3, 1.0f));
    EXPECT_EQ(shape->type, PhysicShapeHeightmap);
    EXPECT_EQ(shape->heightmapSamples, nullptr);
    // The column count is reset with the samples, so no stale size remains.
    EXPECT_EQ(shape->heightmapColumns, 0);
}

TEST(PhysicItem, SphereComesToRestInAHeightfieldBowl) {
    ItemWorld w;
    // 3 x 3 samples, the middle one lowest.
    const i16 samples[9] = {100, 100, 100, 100, 0, 100, 100, 100, 100};
    zBulletPhysicItem* ground = w.Add(PhysicModeStatic);
    ground->AddCollisionShape()->SetHeightmap(samples, 3, 3, 2.0f);
    ground->UpdateInertiaTensorFromCollision();
    // The ball starts above the lowest sample, at column 1, row 1, which is x 2, z -2.
    zBulletPhysicItem* ball = w.Sphere(PhysicModeDynamic, zVector(2, 8, -2, 1), 0.5f);
    w.Steps(240);
    // Resting on the faces around (2, 0, -2), which slope by 2.5.
    const zVector centre = ball->GetCenterOfMass();
    EXPECT_NEAR(centre.x, 2.0f, 0.05f);
    EXPECT_NEAR(centre.z, -2.0f, 0.05f);
    // The lowest sample is at height 0, so a centre above 0.5 means the ball of radius 0.5 rests
    // on the faces rather than sinking through.
    EXPECT_GT(centre.y, 0.5f);
    EXPECT_LT(centre.y, 2.5f);
    // A vertical speed near 0 shows the ball has come to rest rather than still bouncing.
    EXPECT_NEAR(ball->GetLinearVelocity().y, 0.0f, 0.05f);
}

TEST(PhysicShapeTag, ReadsAndWritesTheShape) {
    LogCapture log;
    zMetaTag tag("PhysicShape");
    // Cuboid is read as a box and Radius as the first dimension. Mesh and Damping are known tags
    // and draw no notice, while Bogus does.
    tag.AddChild(new zMetaTag("Type", "Cuboid"));
    tag.AddChild(new zMetaTag("Radius", 3.0f));
    tag.AddChild(new zMetaTag("Mesh", "rock.zge"));
    tag.AddChild(new zMetaTag("Bogus", 1));
    tag.AddChild(new zMetaTag("Damping", 1.0f));
    zPhysicShape shape;
    ASSERT_TRUE(shape.ParseTag(&tag));
    EXPECT_EQ(shape.type, PhysicShapeBox);
    // No mass was given, so the shape keeps mass 1.
    EXPECT_EQ(shape.mass, 1.0f);
    EXPECT_EQ(shape.dimensions.x, 3.0f);
    EXPECT_EQ(log.Text(), "[*] Unknown tag 'Bogus' in <PhysicShape>.\n");
    std::unique_ptr<zMetaTag> written(shape.SerializeTag());
    ASSERT_TRUE(written);
    const char* text = nullptr;
    ASSERT_TRUE(written->GetTag("Type")->GetValue().GetString(text));
    // The box is written back under the name Box, not Cuboid.
    EXPECT_STREQ(text, "Box");
    // Not a convex or mesh: no "Mesh".
    EXPECT_EQ(written->GetTag("Mesh"), nullptr);
    // A massless shape stays massless through a round trip.
    shape.mass = 0.0f;
    // A shape of type None writes no Type tag, yet its zero mass is written, so the reread shape
    // does not fall back to 1.
    shape.type = PhysicShapeNone;
    written.reset(shape.SerializeTag());
    EXPECT_EQ(written->GetTag("Type"), nullptr);
    zPhysicShape reread;
    ASSERT_TRUE(reread.ParseTag(written.get()));
    EXPECT_EQ(reread.mass, 0.0f);
    // Restitution is written even though the tag read had none.
    EXPECT_NE(written->GetTag("Restitution"), nullptr);

    // PolyMesh is written back as Mesh, Heightmap as itself, and an unknown type leaves no Type
    // tag. Each parse goes into the same shape, and the GColShape root name is accepted too.
    const char* types[][2] = {{"PolyMesh", "Mesh"}, {"Heightmap", "Heightmap"}, {"Other", nullptr}};
    for (auto& pair : types) {
        zMetaTag typed("GColShape");
        typed.AddChild(new zMetaTag("Type", pair[0]));
        ASSERT_TRUE(shape.ParseTag(&typed));
        written.reset(shape.SerializeTag());
        zMetaTag* type = written->GetTag("Type");
        if (!pair[1]) {
            EXPECT_EQ(type, nullptr);
            continue;
        }
        ASSERT_TRUE(type && type->GetValue().GetString(text));
        EXPECT_STREQ(text, pair[1]);
    }
    zMetaTag wrong("Shape");
    log.Reset();
    EXPECT_FALSE(shape.ParseTag(&wrong));
    // Any other root name is refused and named in the log.
    EXPECT_EQ(log.Text(), "[!] Could not parse physic shape. Root tag id is incorrect (Shape).\n");
}

TEST(PhysicItemTag, RoundTripAndErrors) {
    ItemWorld w;
    LogCapture log;
    zBulletPhysicItem* item = w.Add(PhysicModeNone);
    // GColItem is accepted as a root name, though the item writes itself as PhysicItem.
    zMetaTag tag("GColItem");
    tag.AddChild(new zMetaTag("SelfMask", 4));
    tag.AddChild(new zMetaTag("Mode", "Kinematic"));
    tag.AddChild(new zMetaTag("LinearDamping", 0.25f));
    tag.AddChild(new zMetaTag("AngularDamping_v2", 0.75f));
    tag.AddChild(new zMetaTag("Flag", 1));
    // Shapes holds one valid PhysicShape and one unknown child, and only the valid one is kept.
    auto* shapes = new zMetaTag("Shapes");
    auto* good = new zMetaTag("PhysicShape");
    good->AddChild(new zMetaTag("Type", "Sphere"));
    shapes->AddChild(good);
    shapes->AddChild(new zMetaTag("NotAShape"));
    tag.AddChild(shapes);
    tag.AddChild(new zMetaTag("Extra"));
    ASSERT_TRUE(item->ParseTag(&w.engine, 0, &tag));
    EXPECT_EQ(item->GetMode(), PhysicModeKinematic);
    EXPECT_EQ(item->GetSelfMask(), 4u);
    // No collision mask was given, so it stays 1.
    EXPECT_EQ(item->GetCollisionMask(), 1u);
    EXPECT_EQ(item->GetLinearDamping(), 0.25f);
    EXPECT_EQ(item->GetAngularDamping(), 0.75f);
    ASSERT_EQ(item->GetShapes().GetCount(), 1u);
    // Extra is reported as unknown. Other lines may be logged too, so only this one is searched
    // for.
    EXPECT_NE(log.Text().find("[*] Unknown tag 'Extra' in <zPhysicItem>.\n"), std::string::npos);
    std::unique_ptr<zMetaTag> written(item->SerializeTag());
    ASSERT_TRUE(written);
    EXPECT_EQ(written->GetName(), "PhysicItem");
    // The written tag parses into a fresh item with the same mode, mask and shape.
    zBulletPhysicItem* copy = w.Add(PhysicModeNone);
    ASSERT_TRUE(copy->ParseTag(&w.engine, 0, written.get()));
    EXPECT_EQ(copy->GetMode(), PhysicModeKinematic);
    EXPECT_EQ(copy->GetSelfMask(), 4u);
    EXPECT_EQ(copy->GetShapes().GetCount(), 1u);
    EXPECT_EQ(copy->GetShapes().GetHead()->value->type, PhysicShapeSphere);
    zMetaTag wrong("Item");
    log.Reset();
    EXPECT_FALSE(copy->ParseTag(&w.engine, 0, &wrong));
    EXPECT_EQ(log.Text(), "[!] Could not parse physic item. Root tag id is incorrect (Item).\n");
}

TEST(PhysicConstraint, HangsABodyFromTheWorld) {
    ItemWorld w;
    // A ball of radius 0.25 at the origin, two units below the pivot.
    zBulletPhysicItem* ball = w.Sphere(PhysicModeDynamic, zVector(0, 0, 0, 1), 0.25f);
    std::unique_ptr<zPhysicConstraint> joint(w.world.CreateConstraint());
    // Held 2 units below the pivot and pushed, so it swings.
    joint->SetPivotA(zMatrix4::Translation(zVector(0, 2, 0, 1)));
    joint->SetItemA(ball);
    EXPECT_EQ(w.ConstraintCount(), 1);
    // Pushed sideways, the ball swings, and at every step its distance to (0, 2, 0) must stay 2
    // within 0.01.
    ball->SetLinearVelocity(zVector(1, 0, 0, 1));
    for (int i = 0; i < 120; ++i) {
        w.world.Step(1.0f / 60.0f);
        const zVector centre = ball->GetCenterOfMass();
        const f32 distance =
            std::sqrt(centre.x * centre.x + (centre.y - 2) * (centre.y - 2) + centre.z * centre.z);
        ASSERT_NEAR(distance, 2.0f, 1e-2f) << i;
    }
}

TEST(PhysicConstraint, SetupNeedsABodyOnSideA) {
    ItemWorld w;
    zBulletPhysicItem* ball = w.Sphere(PhysicModeDynamic, zVector(0, 0, 0, 1));
    zBulletPhysicItem* bare = w.Add(PhysicModeNone);
    std::unique_ptr<zPhysicConstraint> joint(w.world.CreateConstraint());
    // Only side B is set, so nothing is added to Bullet, yet Setup reports success.
    joint->SetItemB(ball);
    EXPECT_EQ(w.ConstraintCount(), 0);
    EXPECT_TRUE(joint->Setup());
    std::unique_ptr<zPhysicConstraint> loose(w.world.CreateConstraint());
    // A bodiless item on side A makes Setup fail.
    loose->SetItemA(bare);
    EXPECT_FALSE(loose->Setup());
    EXPECT_EQ(w.ConstraintCount(), 0);
    // A hinge is kept but builds nothing.
    std::unique_ptr<zPhysicConstraint> hinge(w.world.CreateConstraint());
    hinge->SetType(PhysicConstraintHinge);
    hinge->SetItemA(ball);
    EXPECT_TRUE(hinge->Setup());
    EXPECT_EQ(w.ConstraintCount(), 0);
}

TEST(PhysicConstraint, PivotMovesAtOnceByTheCentreOfMassOffset) {
    ItemWorld w;
    zBulletPhysicItem* item = w.Add(PhysicModeDynamic);
    // A single box at (2, 0, 0) puts the centre of mass offset there. A pivot given at (3, 1, 0)
    // therefore lies at (1, 1, 0) from the body's centre.
    ItemWorld::AddShape(item, PhysicShapeBox, zVector(1, 1, 1, 1), 1.0f, zVector(2, 0, 0, 1));
    item->UpdateInertiaTensorFromCollision();
    auto joint = std::unique_ptr<zBulletConstraint>(static_cast<zBulletConstraint*>(w.world.CreateConstraint()));
    joint->SetItemA(item);
    joint->SetPivotA(zMatrix4::Translation(zVector(3, 1, 0, 1)));
    // The Bullet constraint is read straight after SetPivotA, with no step in between.
    auto* point = static_cast<btPoint2PointConstraint*>(joint->GetBulletConstraint());
    ASSERT_NE(point, nullptr);
    EXPECT_FLOAT_EQ(point->getPivotInA().x(), 1.0f);
    EXPECT_FLOAT_EQ(point->getPivotInA().y(), 1.0f);
}

// The faults: a body freed or rebuilt under a constraint.
TEST(PhysicConstraint, OutlivesNoBody) {
    // Each scenario uses a fresh world, and afterwards five steps must run with what is left.
    for (int scenario = 0; scenario < 4; ++scenario) {
        ItemWorld w;
        zBulletPhysicItem* a = w.Sphere(PhysicModeDynamic, zVector(0, 0, 0, 1));
        zBulletPhysicItem* b = w.Sphere(PhysicModeDynamic, zVector(3, 0, 0, 1));
        std::unique_ptr<zPhysicConstraint> joint(w.world.CreateConstraint());
        joint->SetItemA(a);
        joint->SetItemB(b);
        ASSERT_EQ(w.ConstraintCount(), 1);
        switch (scenario) {
        case 0: // A dies: B hangs alone (B only builds nothing).
            // items[0] is a, so resetting the unique_ptr frees it.
            w.items[0].reset();
            EXPECT_EQ(joint->GetItemA(), nullptr);
            EXPECT_EQ(w.ConstraintCount(), 0);
            break;
        case 1: // B dies: A is held to the world.
            w.items[1].reset();
            EXPECT_EQ(joint->GetItemB(), nullptr);
            EXPECT_EQ(w.ConstraintCount(), 1);
            break;
        case 2: // A rebuilt in another mode: the constraint follows the new body.
            // The static rebuild swaps the body. The count stays 1, so the constraint is remade on
            // the new body.
            a->SetMode(PhysicModeStatic);
            a->UpdateInertiaTensorFromCollision();
            EXPECT_EQ(w.ConstraintCount(), 1);
            break;
        case 3: // The constraint dies first.
            joint.reset();
            // The item no longer counts the constraint once the constraint is freed.
            EXPECT_EQ(a->GetConstraintCount(), 0u);
            EXPECT_EQ(w.ConstraintCount(), 0);
            break;
        }
        w.Steps(5);
    }
}

// Compares raw bits, so even -0 against 0 counts as a change.
bool SameBits(const zMatrix4& a, const zMatrix4& b) {
    return std::memcmp(a.e, b.e, sizeof a.e) == 0;
}

TEST(PhysicItem, MotionStampChangesWithTheMotionStateMatrixOnly) {
    ItemWorld w;
    // A ball of radius 0.5 at 1.2 over a box whose top is at 0.5, so it falls 0.2 before landing.
    zBulletPhysicItem* ball = w.Sphere(PhysicModeDynamic, zVector(0, 1.2f, 0, 1), 0.5f);
    zBulletPhysicItem* ground = w.Add(PhysicModeStatic);
    ItemWorld::AddShape(ground, PhysicShapeBox, zVector(20, 1, 20, 1), 0.0f);
    ground->UpdateInertiaTensorFromCollision();
    // Falling, landing and falling asleep: an unchanged stamp always means
    // the same matrix, and a moving body changes it.
    zMatrix4 matrix;
    ball->GetMotionStateMatrix(matrix);
    // The stamp is read together with the matrix it belongs to.
    u64 stamp = ball->GetMotionStamp();
    int changes = 0;
    for (int step = 0; step < 600; ++step) {
        w.Steps(1);
        zMatrix4 now;
        ball->GetMotionStateMatrix(now);
        if (ball->GetMotionStamp() == stamp) {
            EXPECT_TRUE(SameBits(now, matrix)) << "step " << step;
        } else {
            EXPECT_FALSE(SameBits(now, matrix)) << "step " << step;
            ++changes;
        }
        // Both are updated after every step, so each check compares with the previous step only.
        matrix = now;
        stamp = ball->GetMotionStamp();
    }
    // More than ten changes show the stamp moves with the ball, and the sleeping state shows it
    // has stopped by the end.
    EXPECT_GT(changes, 10);
    ASSERT_EQ(ball->GetRigidBody()->getActivationState(), ISLAND_SLEEPING);
    // A body built by the item has a non-zero stamp; 0 is seen below only for a motion state the
    // item did not make.
    EXPECT_NE(stamp, 0u);

    // The same place again changes nothing; another place, a rebuild or the
    // body's end does.
    ball->ResetTransformation(matrix);
    // Placing the ball where it already is keeps the stamp.
    EXPECT_EQ(ball->GetMotionStamp(), stamp);
    ball->ResetTransformation(zMatrix4::Translation(zVector(3, 4, 5, 1)));
    // A new place, a rebuild and destroying the body each raise the stamp.
    EXPECT_GT(ball->GetMotionStamp(), stamp);
    stamp = ball->GetMotionStamp();
    ball->UpdateInertiaTensorFromCollision();
    EXPECT_GT(ball->GetMotionStamp(), stamp);
    stamp = ball->GetMotionStamp();
    ball->DestroyBody();
    EXPECT_GT(ball->GetMotionStamp(), stamp);

    // A motion state made elsewhere may change at any read: never a stamp.
    auto* adopted = static_cast<zBulletPhysicItem*>(w.world.CreatePhysicItem());
    w.items.emplace_back(adopted);
    auto shape = std::make_unique<btSphereShape>(1.0f);
    auto motion = std::make_unique<btDefaultMotionState>();
    btRigidBody::btRigidBodyConstructionInfo info(1.0f, motion.get(), shape.get());
    // The item takes the body, its motion state and its shape.
    adopted->AdoptBody(std::make_unique<btRigidBody>(info), std::move(motion), std::move(shape));
    // 0 marks a motion state the item cannot track.
    EXPECT_EQ(adopted->GetMotionStamp(), 0u);
    adopted->DestroyBody();
    // Once the adopted body is gone, the stamp is non-zero again.
    EXPECT_NE(adopted->GetMotionStamp(), 0u);
}

TEST(PhysicItem, RebuildInsideAStepWaitsForTheStepToEnd) {
    ItemWorld w;
    zBulletPhysicItem* a = w.Sphere(PhysicModeDynamic, zVector(0, 0, 0, 1));
    // A static sphere 1.5 below a, so the two spheres of radius 1 overlap by 0.5 during the step.
    w.Sphere(PhysicModeStatic, zVector(0, -1.5f, 0, 1));
    struct Rebuilder : zPhysicWorldCallback {
        zBulletPhysicItem* item;
        btRigidBody* during = nullptr;
        // Runs after each tick. The rebuild asked for here is queued, so the body seen straight
        // away is still the old one.
        void OnTick(f32, bool preTick) override {
            if (preTick) return;
            item->SetMode(PhysicModeStatic);
            item->UpdateInertiaTensorFromCollision();
            during = item->GetRigidBody();
        }
    } rebuilder;
    rebuilder.item = a;
    btRigidBody* before = a->GetRigidBody();
    w.world.SetCallback(&rebuilder);
    w.world.Step(1.0f / 60.0f);
    EXPECT_EQ(rebuilder.during, before);
    // After Step returns, the queued rebuild has run and the body is static.
    EXPECT_TRUE(a->GetRigidBody()->isStaticObject());
    // Deleted before the queued rebuild runs: the rebuild is dropped.
    rebuilder.item = w.Sphere(PhysicModeDynamic, zVector(5, 0, 0, 1));
    struct Deleter : zPhysicWorldCallback {
        ItemWorld* w;
        void OnTick(f32, bool preTick) override {
            // Acts only while items[2] exists, so the rebuild is asked for and the item freed in
            // the same tick, just once.
            if (preTick || w->items.size() < 3 || !w->items[2]) return;
            w->items[2]->UpdateInertiaTensorFromCollision();
            // The item is freed with its rebuild still queued, and the step must drop that work.
            w->items[2].reset();
        }
    } deleter;
    deleter.w = &w;
    w.world.SetCallback(&deleter);
    w.world.Step(1.0f / 60.0f);
    EXPECT_FALSE(w.items[2]);
}

} // namespace

// FNV-1a over the bits of every body's motion state matrix and velocities.
u64 HashBodies(const std::vector<zBulletPhysicItem*>& bodies) {
    // The 64-bit FNV-1a offset basis. Each byte is XORed in and then multiplied by the 64-bit FNV
    // prime.
    u64 hash = 14695981039346656037ull;
    const auto add = [&hash](const void* data, size_t size) {
        const auto* bytes = static_cast<const unsigned char*>(data);
        for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
    };
    for (zBulletPhysicItem* body : bodies) {
        zMatrix4 motion;
        body->GetMotionStateMatrix(motion);
        add(motion.e, sizeof motion.e);
        const zVector linear = body->GetLinearVelocity();
        const zVector angular = body->GetAngularVelocity();
        // Only x, y and z of each velocity are hashed.
        add(&linear, 3 * sizeof(f32));
        add(&angular, 3 * sizeof(f32));
    }
    return hash;
}

// Bodies of alike and different shapes fall, stack and roll on a floor; one
// moves its centre of mass while it lies among the others. The state after
// every phase is pinned to the bit: how bodies are built and share their
// library shapes must not change where they go.
TEST(PhysicItem, AlikeBodiesEndWhereTheyAlwaysHave) {
    ItemWorld w;
    zBulletPhysicItem* floor = w.Add(PhysicModeStatic);
    ItemWorld::AddShape(floor, PhysicShapeBox, zVector(40, 1, 40, 1), 0.0f, zVector(0, -0.5f, 0, 1));
    floor->UpdateInertiaTensorFromCollision();
    std::vector<zBulletPhysicItem*> bodies;
    for (int i = 0; i < 14; ++i) {
        // Bodies spread over x -0.7, 0 and 0.7 and z 0 or 0.3, and stand 1.1 apart in height, so
        // they land on one another.
        const zVector at(f32(i % 3) * 0.7f - 0.7f, 1.0f + f32(i) * 1.1f, f32(i % 2) * 0.3f, 1.0f);
        zBulletPhysicItem* body = w.Add(PhysicModeDynamic, zMatrix4::Translation(at));
        // Indices 3 and 10 are spheres, 5 and 12 cylinders, and the rest boxes. Indices 1, 5, 9
        // and 13 use size (1, 0.5, 2).
        const u32 type = i % 7 == 3 ? PhysicShapeSphere : i % 7 == 5 ? PhysicShapeCylinder : PhysicShapeBox;
        ItemWorld::AddShape(body, type, i % 4 == 1 ? zVector(1, 0.5f, 2, 1) : zVector(1, 1, 1, 1), 1.0f);
        // Two bodies of two boxes each, their centre of mass off the origin.
        if (i == 6 || i == 13) ItemWorld::AddShape(body, PhysicShapeBox, zVector(1, 1, 1, 1), 1.0f, zVector(1, 0, 0, 1));
        body->UpdateInertiaTensorFromCollision();
        bodies.push_back(body);
    }
    w.Steps(90);
    const u64 fallen = HashBodies(bodies);
    // The centre is moved after 90 steps, while the body lies among the others.
    EXPECT_TRUE(bodies[4]->SetInertiaTensorAndCenterOfMass(zMatrix3(0.3f, 0, 0, 0, 0.2f, 0, 0, 0, 0.4f),
                                                           zVector(0.25f, 0, 0, 1)));
    w.Steps(150);
    const u64 settled = HashBodies(bodies);
    // Both hashes are fixed values, so any change in how bodies are built, shared or stepped shows
    // up as a different number.
    EXPECT_EQ(fallen, 14817577920918977503ull);
    EXPECT_EQ(settled, 971881442100863710ull);
}

// Bodies with the same shapes in the same places share one compound; one
// that moves its centre of mass gets a compound of its own, and the shapes
// of the others stay where they were.
TEST(PhysicItem, AlikeBodiesShareOneCompoundUntilOneMovesItsShapes) {
    ItemWorld w;
    std::vector<zBulletPhysicItem*> bodies;
    for (const zVector& size : {zVector(1, 1, 1, 1), zVector(1, 1, 1, 1), zVector(1, 2, 1, 1)}) {
        zBulletPhysicItem* body = w.Add(PhysicModeDynamic);
        ItemWorld::AddShape(body, PhysicShapeBox, size, 1.0f);
        body->UpdateInertiaTensorFromCollision();
        bodies.push_back(body);
    }
    // The same box size in the same place gives one compound, and a taller box gets another.
    EXPECT_EQ(bodies[0]->GetCompoundShape(), bodies[1]->GetCompoundShape());
    EXPECT_NE(bodies[0]->GetCompoundShape(), bodies[2]->GetCompoundShape());
    ASSERT_TRUE(bodies[0]->SetInertiaTensorAndCenterOfMass(zMatrix3(1, 0, 0, 0, 1, 0, 0, 0, 1),
                                                           zVector(0.25f, 0, 0, 1)));
    auto* moved = static_cast<btCompoundShape*>(bodies[0]->GetCompoundShape());
    auto* kept = static_cast<btCompoundShape*>(bodies[1]->GetCompoundShape());
    ASSERT_NE(moved, kept);
    EXPECT_EQ(bodies[0]->GetRigidBody()->getCollisionShape(), moved);
    // The moved body's child sits at -0.25, so its centre is at 0.25, while the shared compound
    // still has its child at 0.
    EXPECT_FLOAT_EQ(moved->getChildTransform(0).getOrigin().x(), -0.25f);
    EXPECT_FLOAT_EQ(kept->getChildTransform(0).getOrigin().x(), 0.0f);
    // Rebuilt from its shapes, the body shares again.
    bodies[0]->UpdateInertiaTensorFromCollision();
    // Rebuilding from its shapes drops the moved centre and finds the shared compound again.
    EXPECT_EQ(bodies[0]->GetCompoundShape(), bodies[1]->GetCompoundShape());
}

// Bodies of ever new sizes come and go: the shared shapes no body holds any
// longer leave the caches, which stay bounded.
TEST(PhysicItem, SharedShapesNoBodyHoldsLeaveTheCaches) {
    ItemWorld w;
    for (int i = 0; i < 1000; ++i) {
        zBulletPhysicItem* body = w.Add(PhysicModeDynamic);
        // Each x differs, from 1.000 to 1.999, so no cached shape is reused.
        ItemWorld::AddShape(body, PhysicShapeSphere, zVector(1.0f + 0.001f * f32(i), 1, 1, 1), 1.0f);
        body->UpdateInertiaTensorFromCollision();
        // The body is freed at once with its matrix entry, so no body holds its shapes any longer.
        w.items.pop_back();
        w.matrices.pop_back();
    }
    // Fewer than 200 of the 1000 distinct shapes remain, so released shapes leave both caches.
    EXPECT_LT(w.world.GetPrimitiveCacheCount(), 200u);
    EXPECT_LT(w.world.GetCompoundCacheCount(), 200u);
}
