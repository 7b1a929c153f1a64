/*
 * Tests of zItem, the transform node: its local matrix is built from a pivot, scale, rotation and
 * position, and its world matrix is composed through its parents. Dirty flags show which cached
 * matrices must be rebuilt, and the getters rebuild and clear them. A revision counter moves on
 * every change that SetMatrix depends on. SetParent guards against cycles and self-links and keeps
 * sibling order. The markup tag reader and writer are checked for round trips, defaults and log
 * messages. The two helpers list children in order and compose expected matrices from parts.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "markup/meta_tag.h"
#include "scene/item.h"
#include "tests/core/math_expect.h"
#include "tests/scene/scene_fixtures.h"
#include "tests/support/log_capture.h"

namespace {

// A quarter turn in radians, as a float.
constexpr f32 QuarterTurn = 1.5707964f;

// Walks the child list from head to tail, so tests can compare both the members and their order.
std::vector<zItem*> Children(const zItem& item) {
    std::vector<zItem*> out;
    for (auto* node = item.GetChildren().GetHead(); node; node = node->next)
        out.push_back(node->value);
    return out;
}

// Composes position, Euler rotation in the given order and scale into one matrix, the same way the
// tests expect an item to combine its stored parts; used both for expected values and to rebuild a
// matrix from parts read back.
zMatrix4 Compose(const zVector& position, const zVector& euler, const zVector& scale, u32 order) {
    zMatrix4 rotation = zMatrix4::FromMatrix3(zMatrix3::FromEulerAngles(euler.x, euler.y, euler.z, order));
    return zMatrix4::Multiply(zMatrix4::Translation(position),
                              zMatrix4::Multiply(rotation, zMatrix4::Scale(scale)));
}

} // namespace

// Trace: the parent sits at x=10 and is turned a quarter turn about Y, so the child's local
// (1,0,0) turns to (0,0,-1) and moves to (10,0,-1); those three values must appear in elements 3,
// 7 and 11, with 1 in element 15.
TEST(Item, ChildWorldTranslationSitsAtElements3_7_11) {
    zItem parent;
    zItem child;
    child.SetParent(&parent);
    parent.SetPosition(zVector(10.0f, 0.0f, 0.0f));
    parent.SetRotation(zVector(0.0f, QuarterTurn, 0.0f)); // order 4; turns Z toward X, so X toward -Z
    child.SetPosition(zVector(1.0f, 0.0f, 0.0f));

    const zMatrix4& world = *child.GetWorldMatrix();
    EXPECT_NEAR(world.e[3], 10.0f, 1e-5f);
    EXPECT_NEAR(world.e[7], 0.0f, 1e-5f);
    EXPECT_NEAR(world.e[11], -1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(world.e[15], 1.0f);
}

// A fresh item and one just moved carry the same flag value. GetWorldMatrix updates the ancestor
// too and clears every bit but the inverse one on both; only GetInverseMatrix clears that last
// bit.
TEST(Item, DirtyBitsFollowTheSettersAndTheUpdates) {
    zItem parent;
    zItem child;
    EXPECT_EQ(parent.GetFlags(), 56u);
    child.SetParent(&parent);

    child.GetWorldMatrix();
    EXPECT_EQ(parent.GetFlags(), u32{ItemInverseDirty}) << "the ancestor is updated too";
    EXPECT_EQ(child.GetFlags(), u32{ItemInverseDirty});
    child.GetInverseMatrix();
    EXPECT_EQ(child.GetFlags(), 0u);

    parent.SetPosition(zVector(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(parent.GetFlags(), 56u);
    EXPECT_EQ(child.GetFlags(), u32{ItemWorldDirty | ItemInverseDirty})
        << "the child's local matrix stays valid";

    child.GetInverseMatrix();
    parent.GetInverseMatrix();
    // Invalidate(true) on a clean parent leaves the parent's own flags at 0 yet marks the child's
    // world and inverse bits. With the parent at (1,2,3) and the child at the origin, the child's
    // world translation is (1,2,3) and its inverse is the negated translation.
    parent.Invalidate(true);
    EXPECT_EQ(parent.GetFlags(), 0u);
    EXPECT_EQ(child.GetFlags(), u32{ItemWorldDirty | ItemInverseDirty});
    EXPECT_TRUE(VectorNear(child.GetWorldMatrix()->GetRow(3, true), zVector(1.0f, 2.0f, 3.0f)));
    EXPECT_TRUE(MatrixNear(*child.GetInverseMatrix(), zMatrix4::Translation(zVector(-1.0f, -2.0f, -3.0f))));
}

TEST(Item, LocalMatrixAppliesPivotScaleRotationThenTranslation) {
    zItem item;
    item.SetPosition(zVector(5.0f, 0.0f, 0.0f));
    item.SetRotation(zVector(0.0f, 0.0f, QuarterTurn)); // X toward Y
    item.SetScale(zVector(2.0f, 2.0f, 2.0f));
    item.SetPivot(zMatrix4::Translation(zVector(1.0f, 0.0f, 0.0f)));
    // (0,0,0) -> pivot (1,0,0) -> scale (2,0,0) -> rotate (0,2,0) -> move (5,2,0)
    EXPECT_TRUE(VectorNear(zVector().ApplyMatrix(*item.GetWorldMatrix()), zVector(5.0f, 2.0f, 0.0f)));

    // Without the pivot the origin is not shifted before the turn, so only the move to (5,0,0)
    // remains; the second check shows the call leaves the pivoted world matrix as it was.
    zMatrix4 withoutPivot;
    item.GetWorldMatrixWithoutPivot(withoutPivot);
    EXPECT_TRUE(VectorNear(withoutPivot.GetRow(3, true), zVector(5.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(VectorNear(zVector().ApplyMatrix(*item.GetWorldMatrix()), zVector(5.0f, 2.0f, 0.0f)))
        << "the pivot is restored";
}

TEST(Item, LinkOnlyPositionKeepsOwnRotationAndUnitScale) {
    zItem parent;
    parent.SetPosition(zVector(3.0f, 0.0f, 0.0f));
    parent.SetRotation(zVector(0.0f, QuarterTurn, 0.0f));
    parent.SetScale(zVector(2.0f, 2.0f, 2.0f));
    zItem child;
    child.SetParent(&parent);
    child.SetPosition(zVector(1.0f, 0.0f, 0.0f));
    child.SetRotation(zVector(0.0f, 0.0f, QuarterTurn));
    child.SetScale(zVector(5.0f, 5.0f, 5.0f));
    zItem linked;
    linked.SetParent(&parent);
    linked.SetPosition(zVector(1.0f, 0.0f, 0.0f));
    linked.SetRotation(zVector(0.0f, 0.0f, QuarterTurn));
    linked.SetScale(zVector(5.0f, 5.0f, 5.0f));
    linked.SetFlags(linked.GetFlags() | ItemLinkOnlyPosition);

    const zMatrix4& world = *linked.GetWorldMatrix();
    // Only the item's own Z quarter turn appears, at the parent-transformed position; the parent's
    // turn and scale and the item's own scale of 5 are all left out.
    zMatrix4 expected = zMatrix4::FromMatrix3(zMatrix3::RotationZ(QuarterTurn));
    // The parent's transformed position: (1,0,0) scaled by 2, turned to (0,0,-2), moved to (3,0,-2).
    expected.SetRow(3, zVector(3.0f, 0.0f, -2.0f), true);
    EXPECT_TRUE(MatrixNear(world, expected));
    // The translation equals that of the normally linked child with the same local position.
    EXPECT_TRUE(VectorNear(world.GetRow(3, true), child.GetWorldMatrix()->GetRow(3, true)));
    zVector scale;
    world.Decompose(nullptr, &scale, nullptr);
    EXPECT_TRUE(VectorNear(scale, zVector(1.0f, 1.0f, 1.0f)));
}

TEST(Item, TargetTurnsZTowardItAndKeepsTheTranslation) {
    zItem item;
    // The world Z axis must point at the target from the origin, along +X, with the translation
    // kept at the origin; the rotation matrix getter reports the same axis.
    item.SetRotation(zVector(0.3f, 1.1f, -0.4f)); // ignored while looking at a target
    zVector target(1.0f, 0.0f, 0.0f);
    item.SetTarget(&target);
    const zMatrix4& world = *item.GetWorldMatrix();
    EXPECT_TRUE(VectorNear(world.GetRow(2, true), zVector(1.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(VectorNear(world.GetRow(3, true), zVector(0.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(VectorNear(item.GetRotationMatrix()->GetRow(2), zVector(1.0f, 0.0f, 0.0f)));

    zItem moved;
    moved.SetPosition(zVector(0.0f, 5.0f, 0.0f));
    moved.SetScale(zVector(2.0f, 2.0f, 2.0f));
    // From (0,5,0) the origin lies along -Y, so Z becomes (0,-1,0) times the uniform scale 2.
    zVector below(0.0f, 0.0f, 0.0f);
    moved.SetTarget(&below);
    EXPECT_TRUE(VectorNear(moved.GetWorldMatrix()->GetRow(2, true), zVector(0.0f, -2.0f, 0.0f)))
        << "the uniform scale stays on the turned axes";
    EXPECT_TRUE(VectorNear(moved.GetWorldMatrix()->GetRow(3, true), zVector(0.0f, 5.0f, 0.0f)));

    // Clearing the target drops the flag, and Z goes back to the unturned axis, still scaled by 2.
    moved.SetTarget(nullptr);
    EXPECT_EQ(moved.GetFlags() & ItemHasTarget, 0u);
    EXPECT_TRUE(VectorNear(moved.GetWorldMatrix()->GetRow(2, true), zVector(0.0f, 0.0f, 2.0f)));
}

TEST(Item, TargetAtTheItemsOwnPositionGivesNoNaN) {
    // A target at the item's own position gives no direction; the world matrix is then the plain
    // translation, with no NaN in any element.
    zItem item;
    item.SetPosition(zVector(2.0f, 3.0f, 4.0f));
    zVector target(2.0f, 3.0f, 4.0f);
    item.SetTarget(&target);
    const zMatrix4& world = *item.GetWorldMatrix();
    for (f32 value : world.e)
        EXPECT_FALSE(std::isnan(value));
    EXPECT_TRUE(MatrixNear(world, zMatrix4::Translation(zVector(2.0f, 3.0f, 4.0f))));
}

// a is parented under its own child b. The chain is corrected by moving b up to a's old parent, a
// then goes under b, and a warning is logged.
TEST(Item, ParentingUnderADescendantRelinksIt) {
    zItem root, a, b;
    a.SetParent(&root);
    b.SetParent(&a);
    LogCapture capture;
    a.SetParent(&b);
    EXPECT_EQ(capture.Text(), "[*] Deadlock detected, link chain has been corrected.\n");
    EXPECT_EQ(b.GetParent(), &root);
    EXPECT_EQ(a.GetParent(), &b);
    EXPECT_EQ(Children(root), std::vector<zItem*>{&b});
    EXPECT_EQ(Children(b), std::vector<zItem*>{&a});
    EXPECT_TRUE(Children(a).empty());
    EXPECT_TRUE(a.IsDescendantOf(&root));
    EXPECT_FALSE(b.IsDescendantOf(&a));
}

// Both items are cleaned first, so the 0 flags after the refused self-link show that nothing was
// invalidated and that the old parent was kept.
TEST(Item, ParentingToItselfChangesNothing) {
    zItem parent, item;
    item.SetParent(&parent);
    item.GetInverseMatrix();
    parent.GetInverseMatrix();
    LogCapture capture;
    item.SetParent(&item);
    EXPECT_EQ(capture.Text(), "[!] Cannot parent item to itself.\n");
    EXPECT_EQ(item.GetParent(), &parent);
    EXPECT_EQ(item.GetFlags(), 0u);
}

// Linking to the current parent again keeps the flags clean and does not move the item to the end
// of the child list.
TEST(Item, TheSameParentTwiceDoesNotInvalidate) {
    zItem parent, item, other;
    item.SetParent(&parent);
    other.SetParent(&parent);
    item.GetInverseMatrix();
    item.SetParent(&parent);
    EXPECT_EQ(item.GetFlags(), 0u);
    EXPECT_EQ(Children(parent), (std::vector<zItem*>{&item, &other}));
}

// Destroying the middle item removes it from its parent's list and leaves the grandchild
// parentless with every dirty bit set.
TEST(Item, DestructionUnlinksBothWays) {
    zItem parent;
    zItem grandchild;
    auto middle = std::make_unique<zItem>();
    middle->SetParent(&parent);
    grandchild.SetParent(middle.get());
    middle.reset();
    EXPECT_TRUE(Children(parent).empty());
    EXPECT_EQ(grandchild.GetParent(), nullptr);
    EXPECT_EQ(grandchild.GetFlags() & ItemAllDirty, u32{ItemAllDirty});
}

// Removing b keeps a and c in their order; DetachChildren then unlinks every remaining child from
// both sides.
TEST(Item, SetParentNullUnlinksAndKeepsSiblingsInOrder) {
    zItem parent, a, b, c;
    a.SetParent(&parent);
    b.SetParent(&parent);
    c.SetParent(&parent);
    b.SetParent(nullptr);
    EXPECT_EQ(Children(parent), (std::vector<zItem*>{&a, &c}));
    parent.DetachChildren();
    EXPECT_TRUE(Children(parent).empty());
    EXPECT_EQ(a.GetParent(), nullptr);
    EXPECT_EQ(c.GetParent(), nullptr);
}

// A crafted file can nest items as deep as it likes: neither the update nor
// the dirty marking may need stack per level.
TEST(Item, AHundredThousandLevelsDeep) {
    constexpr u32 Depth = 100000;
    std::vector<std::unique_ptr<zItem>> chain;
    chain.reserve(Depth);
    for (u32 i = 0; i < Depth; ++i) {
        chain.push_back(std::make_unique<zItem>());
        chain.back()->SetPosition(zVector(1.0f, 0.0f, 0.0f));
        if (i > 0) chain.back()->SetParent(chain[i - 1].get());
    }
    // Trace: each level adds 1 on X, so the deepest item sits at x = Depth; moving the root from 1
    // to 2 must reach the leaf's dirty bit and shift it to Depth + 1.
    EXPECT_FLOAT_EQ(chain.back()->GetWorldMatrix()->GetRow(3, true).x, static_cast<f32>(Depth));
    chain.front()->SetPosition(zVector(2.0f, 0.0f, 0.0f));
    EXPECT_NE(chain.back()->GetFlags() & ItemWorldDirty, 0u);
    EXPECT_FLOAT_EQ(chain.back()->GetWorldMatrix()->GetRow(3, true).x, static_cast<f32>(Depth + 1));
    // Leaves first: each destruction then has no subtree left to mark.
    while (!chain.empty())
        chain.pop_back();
}

// Every item is cleaned first, so only a, a1 and a2 may show world and inverse bits afterwards.
// The check treats a as below itself, which means IsDescendantOf counts the item itself.
TEST(Item, MarkWorldDirtyReachesEveryDescendant) {
    zItem root, a, a1, a2, b, b1;
    a.SetParent(&root);
    a1.SetParent(&a);
    a2.SetParent(&a);
    b.SetParent(&root);
    b1.SetParent(&b);
    zItem* all[] = {&root, &a, &a1, &a2, &b, &b1};
    for (zItem* item : all)
        item->GetInverseMatrix();
    a.MarkWorldDirty();
    for (zItem* item : all) {
        bool below = item->IsDescendantOf(&a);
        EXPECT_EQ(item->GetFlags(), below ? u32{ItemWorldDirty | ItemInverseDirty} : 0u);
    }
}

// For each order, a world matrix with non-uniform scale is set on a child under a turned, scaled
// parent. The world matrix must match with clean flags, and the stored parts must recompose to the
// local matrix in that order.
TEST(Item, SetMatrixUnderAParentForEveryRotationOrder) {
    zItem parent;
    parent.SetPosition(zVector(1.0f, -2.0f, 3.0f));
    parent.SetRotation(zVector(0.2f, 0.5f, -0.3f));
    parent.SetScale(zVector(2.0f, 2.0f, 2.0f));
    for (u32 order = 0; order < RotationOrderCount; ++order) {
        SCOPED_TRACE(order);
        // Order 6 has no z angle and cannot tell the sign of y: keep both away.
        zVector euler = order == 6 ? zVector(0.4f, 0.7f, 0.0f) : zVector(0.4f, -0.7f, 0.25f);
        zMatrix4 m = Compose(zVector(4.0f, 5.0f, -6.0f), euler, zVector(3.0f, 1.5f, 0.5f), order);
        m = zMatrix4::Multiply(*parent.GetWorldMatrix(), m);

        zItem child;
        child.SetRotationOrder(order);
        child.SetParent(&parent);
        child.SetMatrix(m);
        EXPECT_TRUE(MatrixNear(*child.GetWorldMatrix(), m, 1e-5f));
        EXPECT_EQ(child.GetFlags(), 0u);

        zMatrix4 local = zMatrix4::Multiply(parent.GetWorldMatrix()->Inverse(), m);
        zMatrix4 recomposed = Compose(*child.GetPosition(), *child.GetRotation(), *child.GetScale(), order);
        EXPECT_TRUE(MatrixNear(recomposed, local, 1e-4f));
        child.Invalidate(false); // rebuilt from the stored parts
        EXPECT_TRUE(MatrixNear(*child.GetWorldMatrix(), m, 1e-4f));
    }
}

// With both arguments true, the snapshot becomes the local matrix while the stored parts stay and
// the local bit is cleared. The next setter rebuilds from the parts, so (1,1,1) comes back; with
// the last argument false, the parts are taken from the matrix.
TEST(Item, SnapshotKeepsTheStoredLocalMatrixUntilASetter) {
    zItem item;
    item.SetPosition(zVector(1.0f, 1.0f, 1.0f));
    zMatrix4 m = zMatrix4::Translation(zVector(7.0f, 0.0f, 0.0f));
    item.SnapshotMatrix(m, true, true);
    EXPECT_EQ(item.GetFlags() & ItemLocalDirty, 0u);
    EXPECT_TRUE(VectorNear(*item.GetPosition(), zVector(1.0f, 1.0f, 1.0f))) << "parts kept";
    EXPECT_TRUE(MatrixNear(*item.GetWorldMatrix(), m)) << "the snapshot, not the parts";
    item.SetScale(zVector(1.0f, 1.0f, 1.0f));
    EXPECT_TRUE(VectorNear(item.GetWorldMatrix()->GetRow(3, true), zVector(1.0f, 1.0f, 1.0f)));

    item.SnapshotMatrix(m, true, false);
    EXPECT_TRUE(VectorNear(*item.GetPosition(), zVector(7.0f, 0.0f, 0.0f)));
}

// The parts SetMatrix takes back out of a matrix, read after each kind of
// later change: the bits the decomposition gives at the time of SetMatrix
// (the Euler angles in the order then), or what the change itself stores.
TEST(Item, PartsOfASetMatrixKeepTheirBitsAcrossLaterChanges) {
    const zMatrix4 pivot = zMatrix4::Translation(zVector(0.25f, -1.0f, 0.5f));
    const zMatrix4 m = Compose(zVector(1.5f, -2.0f, 3.0f), zVector(0.3f, 1.1f, -0.4f),
                               zVector(1.25f, 0.75f, 2.0f), DefaultRotationOrder);
    struct Case {
        const char* name;
        std::function<void(zItem&)> change;
        // What the change leaves in the parts it writes, null for none.
        const zVector* position;
        const zVector* rotation;
        const zVector* scale;
    };
    const zVector moved(7.0f, 8.0f, 9.0f, 1.0f);
    const zVector turned(0.1f, 0.2f, 0.3f, 1.0f);
    const zVector grown(3.0f, 3.0f, 3.0f, 1.0f);
    zVector target(0.0f, 0.0f, 10.0f, 1.0f);
    // Only the three setters replace a part. A change of order, a zero move, a snapshot keeping
    // the parts, an update and a target must all leave the decomposed bits as they were.
    const Case cases[] = {
        {"nothing", [](zItem&) {}, nullptr, nullptr, nullptr},
        {"scale read first", [](zItem& i) { i.GetScale(); }, nullptr, nullptr, nullptr},
        {"rotation order", [](zItem& i) { i.SetRotationOrder(1); }, nullptr, nullptr, nullptr},
        {"pivot", [&](zItem& i) { i.SetPivot(pivot); }, nullptr, nullptr, nullptr},
        {"position", [&](zItem& i) { i.SetPosition(moved); }, &moved, nullptr, nullptr},
        {"rotation", [&](zItem& i) { i.SetRotation(turned); }, nullptr, &turned, nullptr},
        {"scale", [&](zItem& i) { i.SetScale(grown); }, nullptr, nullptr, &grown},
        {"translate", [](zItem& i) { i.TranslateWorld(zVector(0.0f, 0.0f, 0.0f, 1.0f)); }, nullptr, nullptr,
         nullptr},
        {"snapshot keeping parts", [](zItem& i) { i.SnapshotMatrix(zMatrix4(), true, true); }, nullptr, nullptr,
         nullptr},
        {"invalidate and update",
         [](zItem& i) {
             i.Invalidate(false);
             i.GetWorldMatrix();
         },
         nullptr, nullptr, nullptr},
        {"target and update",
         [&](zItem& i) {
             i.SetTarget(&target);
             i.GetWorldMatrix();
         },
         nullptr, nullptr, nullptr},
    };
    // Each case runs without a pivot and with one set before SetMatrix.
    for (const bool pivoted : {false, true}) {
        for (const Case& c : cases) {
            zItem item;
            if (pivoted) item.SetPivot(pivot);
            item.SetMatrix(m);
            // Expected parts come from m with the pivot removed, decomposed, and given as Euler
            // angles in the default order, which is the order in effect at SetMatrix.
            zMatrix4 withoutPivot = zMatrix4::Multiply(m, item.GetPivot()->Inverse());
            zVector position, scale;
            zMatrix3 rotation;
            withoutPivot.Decompose(&position, &scale, &rotation);
            const zVector euler = rotation.AsEuler(DefaultRotationOrder);
            c.change(item);
            const std::string label = std::string(c.name) + (pivoted ? ", pivoted" : "");
            // memcmp compares exact bits, so any recomputation that rounds differently fails even
            // when the values are nearly equal.
            auto same = [](const zVector* a, const zVector& b) { return std::memcmp(a, &b, sizeof b) == 0; };
            EXPECT_TRUE(same(item.GetPosition(), c.position ? *c.position : position)) << label;
            EXPECT_TRUE(same(item.GetRotation(), c.rotation ? *c.rotation : euler)) << label;
            EXPECT_TRUE(same(item.GetScale(), c.scale ? *c.scale : scale)) << label;
        }
    }
}

TEST(Item, TranslateWorldUnderATurnedParent) {
    zItem parent;
    // Trace: the parent is turned a quarter about Y and scaled by 2, so the world offset (0,0,-2)
    // is local (1,0,0) in the parent, and the child's world translation ends at (0,0,-2); with no
    // parent the offset is stored as given.
    parent.SetRotation(zVector(0.0f, QuarterTurn, 0.0f));
    parent.SetScale(zVector(2.0f, 2.0f, 2.0f));
    zItem child;
    child.SetParent(&parent);
    child.GetWorldMatrix();
    parent.GetInverseMatrix();
    child.TranslateWorld(zVector(0.0f, 0.0f, -2.0f));
    // World -Z is the parent's local +X, at half length.
    EXPECT_TRUE(VectorNear(*child.GetPosition(), zVector(1.0f, 0.0f, 0.0f)));
    EXPECT_TRUE(VectorNear(child.GetWorldMatrix()->GetRow(3, true), zVector(0.0f, 0.0f, -2.0f)));

    zItem alone;
    alone.TranslateWorld(zVector(1.0f, 2.0f, 3.0f));
    EXPECT_TRUE(VectorNear(*alone.GetPosition(), zVector(1.0f, 2.0f, 3.0f)));
}

TEST(Item, RotationSettersStoreEulerAnglesInTheItemsOrder) {
    // Both the item's order and the order of the source angles are 0, so the quaternion reads back
    // as (0.1,0.2,0.3); a matrix setter likewise stores its angles and returns the same matrix.
    zItem item;
    item.SetRotationOrder(0);
    zMatrix3 rotation = zMatrix3::FromEulerAngles(0.1f, 0.2f, 0.3f, 0);
    item.SetRotationQuaternion(zQuaternion::FromMatrix3(rotation));
    EXPECT_TRUE(VectorNear(*item.GetRotation(), zVector(0.1f, 0.2f, 0.3f)));
    item.SetRotationMatrix(zMatrix3::RotationX(0.5f));
    EXPECT_TRUE(VectorNear(*item.GetRotation(), zVector(0.5f, 0.0f, 0.0f)));
    EXPECT_TRUE(MatrixNear(*item.GetRotationMatrix(), zMatrix3::RotationX(0.5f)));
}

TEST(Item, BoundsAreTheLastComputedPosition) {
    // Bounds are a single point at the last computed world position: the later SetPosition is not
    // reflected, and it leaves the world bit set.
    zItem item;
    item.SetPosition(zVector(1.0f, 2.0f, 3.0f));
    item.GetWorldMatrix();
    item.SetPosition(zVector(9.0f, 9.0f, 9.0f));
    zMinMax bounds;
    item.GetBounds(bounds);
    EXPECT_TRUE(VectorNear(bounds.min, zVector(1.0f, 2.0f, 3.0f)));
    EXPECT_TRUE(VectorNear(bounds.max, zVector(1.0f, 2.0f, 3.0f)));
    EXPECT_NE(item.GetFlags() & ItemWorldDirty, 0u);
}

TEST(Item, PreviousMatrixIsCopiedWithoutInvalidation) {
    // The item is cleaned first, so 0 flags show that storing a previous matrix invalidates
    // nothing.
    zItem item;
    item.GetInverseMatrix();
    zMatrix4 previous = zMatrix4::Translation(zVector(1.0f, 2.0f, 3.0f));
    item.SetPreviousMatrix(previous.e);
    EXPECT_TRUE(MatrixNear(*item.GetPreviousWorldPosition(), previous));
    EXPECT_EQ(item.GetFlags(), 0u);
}

// Each change to what SetMatrix reads or writes moves the revision; reads,
// the previous matrix, the alpha and the inverse (a cache of the world
// matrix) do not.
TEST(Item, RevisionCountsEveryChangeSetMatrixDependsOn) {
    const zVector v(0.5f, 1.5f, 2.5f, 1.0f);
    struct Case {
        const char* name;
        bool changes;
        std::function<void(zItem& item, zItem& other)> act;
    } const cases[] = {
        {"SetPosition", true, [&](zItem& i, zItem&) { i.SetPosition(v); }},
        {"SetRotation", true, [&](zItem& i, zItem&) { i.SetRotation(v); }},
        {"SetScale", true, [&](zItem& i, zItem&) { i.SetScale(v); }},
        {"SetRotationMatrix", true, [](zItem& i, zItem&) { i.SetRotationMatrix(zMatrix3()); }},
        {"SetPivot", true, [](zItem& i, zItem&) { i.SetPivot(zMatrix4()); }},
        {"SetRotationOrder", true, [](zItem& i, zItem&) { i.SetRotationOrder(2); }},
        {"SetFlags", true, [](zItem& i, zItem&) { i.SetFlags(i.GetFlags()); }},
        {"SetTarget", true, [&](zItem& i, zItem&) { i.SetTarget(&v); }},
        {"TranslateWorld", true, [&](zItem& i, zItem&) { i.TranslateWorld(v); }},
        {"SetParent", true, [](zItem& i, zItem& o) { i.SetParent(&o); }},
        {"child linked", true, [](zItem& i, zItem& o) { o.SetParent(&i); }},
        {"child unlinked", true,
         [](zItem& i, zItem& o) {
             o.SetParent(&i);
             const u32 before = i.GetRevision();
             o.SetParent(nullptr);
             EXPECT_NE(i.GetRevision(), before);
         }},
        {"parent moved", true,
         [&](zItem& i, zItem& o) {
             i.SetParent(&o);
             i.GetWorldMatrix();
             const u32 before = i.GetRevision();
             o.SetPosition(v);
             EXPECT_NE(i.GetRevision(), before);
         }},
        {"SnapshotMatrix", true, [](zItem& i, zItem&) { i.SnapshotMatrix(zMatrix4(), true, true); }},
        {"SetMatrix", true, [](zItem& i, zItem&) { i.SetMatrix(zMatrix4()); }},
        {"GetWorldMatrixWithoutPivot", true,
         [](zItem& i, zItem&) {
             zMatrix4 out;
             i.GetWorldMatrixWithoutPivot(out);
         }},
        {"ParseTag", true,
         [](zItem& i, zItem&) {
             zMetaTag tag("Item");
             i.ParseTag(&tag);
         }},
        {"GetWorldMatrix", false, [](zItem& i, zItem&) { i.GetWorldMatrix(); }},
        {"GetInverseMatrix", false, [](zItem& i, zItem&) { i.GetInverseMatrix(); }},
        {"SetPreviousMatrix", false, [](zItem& i, zItem&) { i.SetPreviousMatrix(zMatrix4().e); }},
        {"SetAlpha", false, [](zItem& i, zItem&) { i.SetAlpha(0.5f); }},
    };
    // Each case starts from an item built by SetMatrix and brought up to date, so any move of the
    // revision comes from the action alone; the link is cut before both items go out of scope.
    for (const Case& c : cases) {
        zItem item;
        zItem other;
        item.SetMatrix(zMatrix4::Translation(zVector(1.0f, 2.0f, 3.0f)));
        item.GetWorldMatrix();
        const u32 before = item.GetRevision();
        c.act(item, other);
        EXPECT_EQ(item.GetRevision() != before, c.changes) << c.name;
        item.SetParent(nullptr);
    }
    // A dirty item brought up to date changes its matrices.
    zItem item;
    item.SetPosition(v);
    const u32 before = item.GetRevision();
    item.GetWorldMatrix();
    EXPECT_NE(item.GetRevision(), before);
}

// A fresh item writes the flag tag, the target, the order and an empty registry. Once
// GetInverseMatrix has cleared every flag bit, the flag tag is left out entirely.
TEST(ItemTag, AFreshItemWritesOnlyTheFourAlwaysPresentParts) {
    zItem item;
    std::unique_ptr<zMetaTag> tag(item.SerializeTag());
    EXPECT_EQ(DumpOne(tag.get()), "Item\n"
                                  "  ItemFlag\n"
                                  "  Target\n"
                                  "    X = float 0\n"
                                  "    Y = float 0\n"
                                  "    Z = float 1\n"
                                  "    W = float 1\n"
                                  "  RotationOrder = string \"YXZ\"\n"
                                  "  Registry\n");
    item.GetInverseMatrix();
    tag.reset(item.SerializeTag());
    EXPECT_EQ(tag->GetTag("ItemFlag;"), nullptr) << "no flag bit left";
}

TEST(ItemTag, RoundTripOfAFullySetItem) {
    // Every known tag is accepted without a message: XY reads as order 6, the three listed flags
    // are kept beside all dirty bits, and writing gives the same tree, also after a pass through
    // file text.
    ZmlDocument doc("<Item=\n"
                    "  <OffsetMatrix= <R0=<X=1.0><Y=0.0><Z=0.0><W=0.0>>\n"
                    "                 <R1=<X=0.0><Y=2.0><Z=0.0><W=0.0>>\n"
                    "                 <R2=<X=0.0><Y=0.0><Z=1.0><W=0.0>>\n"
                    "                 <R3=<X=4.0><Y=5.0><Z=6.0><W=1.0>> >\n"
                    "  <Position= <X=1.0><Y=2.0><Z=3.0> >\n"
                    "  <Rotation= <X=0.5><Y=0.0><Z=0.0> >\n"
                    "  <Scale= <X=2.0><Y=2.0><Z=2.0> >\n"
                    "  <ItemFlag= <HasTarget> <Invisible> <LinkOnlyPosition> >\n"
                    "  <Target= <X=7.0><Y=8.0><Z=9.0><W=1.0> >\n"
                    "  <RotationOrder=\"XY\">\n"
                    "  <Registry= <Team=\"red\"> <Stats= <Speed=3> > >\n"
                    ">\n");
    const zMetaTag* source = doc.Root();
    ASSERT_NE(source, nullptr);
    zItem item;
    LogCapture capture;
    ASSERT_TRUE(item.ParseTag(source));
    EXPECT_EQ(capture.Text(), "");
    EXPECT_EQ(item.GetRotationOrder(), 6u);
    EXPECT_EQ(item.GetFlags(), 1u | 2u | 4u | ItemAllDirty);
    EXPECT_TRUE(VectorNear(item.GetPivot()->GetRow(3, true), zVector(4.0f, 5.0f, 6.0f)));
    EXPECT_EQ(item.GetRegistry().GetString("Team;", ""), std::string("red"));

    std::unique_ptr<zMetaTag> written(item.SerializeTag());
    EXPECT_EQ(DumpOne(written.get()), DumpOne(source));

    // And through a file's text.
    auto text = ThroughText(written.release());
    zItem again;
    ASSERT_TRUE(again.ParseTag(text->Root()));
    std::unique_ptr<zMetaTag> rewritten(again.SerializeTag());
    EXPECT_EQ(DumpOne(rewritten.get()), DumpOne(source));
}

TEST(ItemTag, OffsetPositionIsReadIntoThePivotAndWrittenAsAMatrix) {
    // An OffsetPosition vector becomes a translation pivot; it is written back only as
    // OffsetMatrix, whose row 3 has W = 1 although 0 was read.
    ZmlDocument doc("<Item= <OffsetPosition= <X=1><Y=2><Z=3><W=0> > >\n");
    zItem item;
    ASSERT_TRUE(item.ParseTag(doc.Root()));
    EXPECT_TRUE(MatrixNear(*item.GetPivot(), zMatrix4::Translation(zVector(1.0f, 2.0f, 3.0f))));
    std::unique_ptr<zMetaTag> written(item.SerializeTag());
    EXPECT_EQ(written->GetTag("OffsetPosition;"), nullptr);
    zMetaTag* matrix = written->GetTag("OffsetMatrix;");
    ASSERT_NE(matrix, nullptr);
    EXPECT_EQ(DumpOne(matrix->GetTag("R3;")),
              "R3\n  X = float 1\n  Y = float 2\n  Z = float 3\n  W = float 1\n");
}

TEST(ItemTag, ReadingResetsEveryPartFirst) {
    // Parsing a tag that holds only a position resets the scale, alpha, order, pivot and registry
    // to their defaults and sets every dirty bit.
    zItem item;
    item.SetPosition(zVector(5.0f, 5.0f, 5.0f));
    item.SetScale(zVector(3.0f, 3.0f, 3.0f));
    item.SetAlpha(0.5f);
    item.SetRotationOrder(2);
    item.SetPivot(zMatrix4::Translation(zVector(1.0f, 0.0f, 0.0f)));
    item.GetRegistry().SetKey("Old", nullptr);
    ZmlDocument doc("<Item= <Position= <X=0><Y=1><Z=0> > >\n");
    ASSERT_TRUE(item.ParseTag(doc.Root()));
    EXPECT_TRUE(VectorNear(*item.GetPosition(), zVector(0.0f, 1.0f, 0.0f)));
    EXPECT_TRUE(VectorNear(*item.GetScale(), zVector(1.0f, 1.0f, 1.0f)));
    EXPECT_FLOAT_EQ(item.GetAlpha(), 1.0f);
    EXPECT_EQ(item.GetRotationOrder(), DefaultRotationOrder);
    EXPECT_TRUE(MatrixNear(*item.GetPivot(), zMatrix4::Identity));
    EXPECT_EQ(item.GetRegistry().GetRootCount(), 0u);
    EXPECT_EQ(item.GetFlags(), u32{ItemAllDirty});
}

TEST(ItemTag, ReaderMessages) {
    struct Case {
        const char* text;
        bool result;
        const char* log;
    };
    // Each case starts from order 2. Only a wrong root tag fails; other problems are logged and
    // reading goes on, and the fourth case's tags are accepted silently.
    const Case cases[] = {
        {"<Items>\n", false, "[!] Could not parse item. Root tag id is incorrect (Items).\n"},
        {"<Item= <RotationOrder=\"QQQ\"> >\n", true, "[*] Unknown rotation order 'QQQ'.\n"},
        {"<Item= <Colour=1> <Scale=<X=2><Y=2><Z=2>> >\n", true, "[*] Unknown tag 'Colour' in <Item>.\n"},
        {"<Item= <TargetOffsetRotation=1> <OrientationQuaternion=1> <OrientationMatrix=1> >\n", true, ""},
        {"<Item= <ItemFlag= <Hidden> > >\n", true, "[*] Unknown tag 'Hidden' in <ItemFlag>.\n"},
        {"<Item= <Position= <X=1><Y=2> > >\n", true, "[*] Invalid vector 'Position' in <Item>.\n"},
        {"<Item= <OffsetMatrix= <R0=<X=1><Y=0><Z=0>> > >\n", true,
         "[*] Invalid matrix 'OffsetMatrix' in <Item>.\n"},
    };
    for (const Case& c : cases) {
        ZmlDocument doc(c.text);
        const zMetaTag* tag = doc.Root();
        zItem item;
        item.SetRotationOrder(2);
        LogCapture capture;
        EXPECT_EQ(item.ParseTag(tag), c.result) << c.text;
        EXPECT_EQ(capture.Text(), c.log) << c.text;
    }
    zItem item;
    // Two orders in one tag: the unknown second one leaves XYZ, which reads as 5.
    ZmlDocument doc("<Item= <RotationOrder=\"XYZ\"> <RotationOrder=\"nope\"> >\n");
    item.ParseTag(doc.Root());
    EXPECT_EQ(item.GetRotationOrder(), 5u) << "an unknown order keeps the one read before";
    LogCapture capture;
    // A null tag fails, and its message shows an empty name.
    EXPECT_FALSE(item.ParseTag(nullptr));
    EXPECT_EQ(capture.Text(), "[!] Could not parse item. Root tag id is incorrect ().\n");
}
