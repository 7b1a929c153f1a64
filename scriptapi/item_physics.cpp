// The Item group's physics natives: the body of the item (zPhysicItem) read
// and driven. An item without a body fails with "Item has no physics
// component.".
#include <cstddef>

#include "core/log.h"
#include "core/matrix.h"
#include "physics/physic_item.h"
#include "physics/physic_world.h"
#include "scene/managed_item.h"
#include "script/value_classes.h"
#include "scriptapi/instance_args.h"
#include "scriptapi/item_natives.h"

namespace {

// The body of the item at position 1; null with the error raised.
zPhysicItem* BodyArgument(ScriptArgs& args) {
    // A null item returns here without a second message. Callers test args rather than this
    // pointer, so the error raised on the no-body path is what stops them before the body is
    // dereferenced.
    zMItem* item = ItemArgument(args);
    if (!item) return nullptr;
    zPhysicItem* body = item->GetPhysicItem();
    if (!body) args.Error("Item has no physics component.");
    return body;
}

using BodyNatives = ItemNatives<zPhysicItem, BodyArgument>;

// The two-vector setters: force or impulse and point, position and rotation.
template <void (*Set)(zPhysicItem&, const zVector&, const zVector&)> SQInteger SetBodyVectors(HSQUIRRELVM vm) {
    // Both vectors are read before the single args check, so a missing body and a bad vector fail
    // the same way. Set gets the dereferenced body only after that check; for example,
    // ItemApplyForce(item, force, point) ends in body.ApplyForce(force, &point).
    ScriptArgs args(vm);
    zPhysicItem* body = BodyArgument(args);
    const zVector first = args.Vector(2);
    const zVector second = args.Vector(3);
    if (!args) return args.Fail();
    Set(*body, first, second);
    return args.None();
}

// Get is a const member that writes into its first argument. The two point-velocity natives below
// instantiate it with GetWorldPointVelocity and GetPointVelocity, and the point comes from
// position 2.
template <void (zPhysicItem::*Get)(zVector&, const zVector&) const> SQInteger BodyPointVelocity(HSQUIRRELVM vm) {
    ScriptArgs args(vm);
    zPhysicItem* body = BodyArgument(args);
    const zVector point = args.Vector(2);
    if (!args) return args.Fail();
    zVector velocity;
    (body->*Get)(velocity, point);
    return args.ReturnVector(velocity);
}

// Copies the body's current transformation into a fresh matrix, so each position and rotation
// helper below works on the live transform at the time of the call.
zMatrix4 Transformation(const zPhysicItem& body) {
    zMatrix4 matrix;
    body.GetTransformation(matrix);
    return matrix;
}

// The flag word, bit by bit through the mask test.
SQInteger FlagWord(zPhysicItem& body) {
    // Rebuilt by probing each of the 32 single-bit masks. If only masks 1 and 4 report set, bits 0
    // and 2 are set and the word is 5.
    u32 word = 0;
    for (u32 bit = 0; bit < 32; ++bit)
        if (body.GetFlag(1u << bit)) word |= 1u << bit;
    return SQInteger(word);
}

// The notice of the natives that no longer do anything.
SQInteger Obsolete(HSQUIRRELVM) {
    // Returning 0 leaves the script no return value and raises no error. Any arguments passed to
    // the two natives bound here are ignored.
    GetLog() << "[!] OBSOLETE\n";
    return 0;
}

// The actions of the natives below, named after them.
void Wake(zPhysicItem& body) { body.Sleep(false); }

// Sleep(true) puts the body to sleep; Wake above passes false to wake it.
void Sleep(zPhysicItem& body) { body.Sleep(true); }

bool IsSleeping(zPhysicItem& body) { return body.IsSleeping(); }

void UpdateInertiaTensorFromCollision(zPhysicItem& body) { body.UpdateInertiaTensorFromCollision(); }

// The magnitude of the linear velocity, so the direction is dropped.
SQFloat GetSpeed(zPhysicItem& body) { return body.GetLinearVelocity().Length(); }

// The null point is what separates the linear variant from ApplyForce below, which passes the
// address of the script's point.
void ApplyLinearForce(zPhysicItem& body, const zVector& force) { body.ApplyForce(force, nullptr); }

void ApplyForce(zPhysicItem& body, const zVector& force, const zVector& point) { body.ApplyForce(force, &point); }

// The impulses use the same split as the forces: no point here, and the script's point in
// ApplyImpulse.
void ApplyLinearImpulse(zPhysicItem& body, const zVector& impulse) { body.ApplyImpulse(impulse, nullptr); }

void ApplyImpulse(zPhysicItem& body, const zVector& impulse, const zVector& point) { body.ApplyImpulse(impulse, &point); }

void ApplyTorque(zPhysicItem& body, const zVector& torque) { body.ApplyTorque(torque); }

void PhysicSetLinearFactor(zPhysicItem& body, const zVector& factor) { body.SetLinearFactor(factor); }

void PhysicSetAngularFactor(zPhysicItem& body, const zVector& factor) { body.SetAngularFactor(factor); }

// Rebuilds the whole transform with a unit scale, so any earlier scale becomes 1.
// SetPhysicRotation instead keeps the decomposed scale; both pass the same fourth vector
// (0,0,0,1).
void PhysicResetTransformation(zPhysicItem& body, const zVector& position, const zVector& rotation) {
    body.ResetTransformation(zMatrix4::Compose(position, rotation, zVector(1.0f, 1.0f, 1.0f, 1.0f),
                                               zVector(0.0f, 0.0f, 0.0f, 1.0f)));
}

void SetLinearDamping(zPhysicItem& body, f32 damping) { body.SetLinearDamping(damping); }

void SetAngularDamping(zPhysicItem& body, f32 damping) { body.SetAngularDamping(damping); }

zVector GetAngularVelocity(zPhysicItem& body) { return body.GetAngularVelocity(); }

void SetAngularVelocity(zPhysicItem& body, const zVector& velocity) { body.SetAngularVelocity(velocity); }

// Returned as a raw integer, which SetPhysicMode accepts back as u32, so a value read here can be
// passed straight back.
SQInteger GetPhysicMode(zPhysicItem& body) { return SQInteger(body.GetMode()); }

SQFloat GetMass(zPhysicItem& body) { return SQFloat(body.GetMass()); }

zVector GetCenterOfMass(zPhysicItem& body) { return body.GetCenterOfMass(); }

zVector GetLinearVelocity(zPhysicItem& body) { return body.GetLinearVelocity(); }

void SetLinearVelocity(zPhysicItem& body, const zVector& velocity) { body.SetLinearVelocity(velocity); }

// The body's own gravity becomes the world's times the scale.
void SetGravityScale(zPhysicItem& body, f32 scale) {
    // With a world, the scale applies to the world's gravity, so calls do not compound: world
    // gravity (0,-10,0) with scale 0.5 gives (0,-5,0) every time. Without a world, the body's
    // current gravity is scaled, so two calls with 0.5 leave a quarter of it.
    const zVector world = body.GetWorld() ? body.GetWorld()->GetGravity() : body.GetGravity();
    body.SetGravity(world.MulReal(scale));
}

// Replaces whatever an earlier SetGravityScale set.
void SetGravity(zPhysicItem& body, const zVector& gravity) { body.SetGravity(gravity); }

zVector GetGravity(zPhysicItem& body) { return body.GetGravity(); }

// Position is row 3 of the transform, read with the same row and flag that SetPhysicPosition
// writes.
zVector GetPhysicPosition(zPhysicItem& body) { return Transformation(body).GetRow(3, true); }

// Only row 3 changes. The rotation and scale held in the other rows are kept, and the whole matrix
// goes back through ResetTransformation.
void SetPhysicPosition(zPhysicItem& body, const zVector& position) {
    zMatrix4 matrix = Transformation(body);
    matrix.SetRow(3, position, true);
    body.ResetTransformation(matrix);
}

// Only the Euler output is requested; the null pointers skip the other parts of the decomposition.
zVector GetPhysicRotation(zPhysicItem& body) {
    zVector euler;
    Transformation(body).DecomposeEuler(nullptr, nullptr, &euler, 4);
    return euler;
}

// Position and scale are taken from the current transform and recomposed with the new rotation, so
// only the rotation changes.
void SetPhysicRotation(zPhysicItem& body, const zVector& rotation) {
    zVector position, scale;
    Transformation(body).Decompose(&position, &scale, nullptr);
    body.ResetTransformation(zMatrix4::Compose(position, rotation, scale, zVector(0.0f, 0.0f, 0.0f, 1.0f)));
}

// The word is replaced, so what ItemPhysicGetFlag reads back is the value set.
void SetFlagWord(zPhysicItem& body, SQInteger word) {
    // Clearing every bit with the all-ones mask first drops bits that are not in the new word.
    // With an old word of 6 and a new word of 1 the result is 1, not 7.
    body.SetFlag(~0u, false);
    body.SetFlag(u32(word), true);
}

// The script integer is truncated to u32 here.
void SetPhysicMode(zPhysicItem& body, SQInteger mode) { body.SetMode(u32(mode)); }

// Both in the item's frame. A tensor the body refuses is logged there and
// changes nothing; the script goes on.
SQInteger SetInertiaTensorAndCom(HSQUIRRELVM vm) {
    // The tensor and the centre are both read before the one args check, so a bad matrix argument
    // and a missing body take the same failure path.
    ScriptArgs args(vm);
    zPhysicItem* body = BodyArgument(args);
    zMatrix3 tensor;
    ReadMatrix3Argument(args, 2, tensor);
    const zVector centre = args.Vector(3);
    if (!args) return args.Fail();
    body->SetInertiaTensorAndCenterOfMass(tensor, centre);
    return args.None();
}

} // namespace

// These are the entry points bound to script names. The BodyNatives wrappers are given
// BodyArgument as their reader, and the hand-written natives call it directly.
extern const SQFUNCTION ItemWake = BodyNatives::Action<Wake>;
extern const SQFUNCTION ItemSleep = BodyNatives::Action<Sleep>;
extern const SQFUNCTION ItemIsSleeping = BodyNatives::Value<bool, IsSleeping>;
extern const SQFUNCTION ItemPhysicGetFlag = BodyNatives::Value<SQInteger, FlagWord>;
extern const SQFUNCTION ItemPhysicSetFlag = BodyNatives::SetInteger<SetFlagWord>;
extern const SQFUNCTION ItemSetInertiaTensorAndCom = SetInertiaTensorAndCom;
extern const SQFUNCTION ItemUpdateInertiaTensorFromCollision = BodyNatives::Action<UpdateInertiaTensorFromCollision>;
extern const SQFUNCTION ItemGetSpeed = BodyNatives::Value<SQFloat, GetSpeed>;
extern const SQFUNCTION ItemApplyLinearForce = BodyNatives::SetVector<ApplyLinearForce>;
extern const SQFUNCTION ItemApplyForce = SetBodyVectors<ApplyForce>;
extern const SQFUNCTION ItemApplyLinearImpulse = BodyNatives::SetVector<ApplyLinearImpulse>;
extern const SQFUNCTION ItemApplyImpulse = SetBodyVectors<ApplyImpulse>;
extern const SQFUNCTION ItemApplyTorque = BodyNatives::SetVector<ApplyTorque>;
extern const SQFUNCTION ItemPhysicSetLinearFactor = BodyNatives::SetVector<PhysicSetLinearFactor>;
extern const SQFUNCTION ItemPhysicSetAngularFactor = BodyNatives::SetVector<PhysicSetAngularFactor>;
extern const SQFUNCTION ItemPhysicResetTransformation = SetBodyVectors<PhysicResetTransformation>;
extern const SQFUNCTION ItemSetLinearDamping = BodyNatives::SetNumber<SetLinearDamping>;
extern const SQFUNCTION ItemSetAngularDamping = BodyNatives::SetNumber<SetAngularDamping>;
extern const SQFUNCTION ItemGetAngularVelocity = BodyNatives::Vector<GetAngularVelocity>;
extern const SQFUNCTION ItemSetAngularVelocity = BodyNatives::SetVector<SetAngularVelocity>;
extern const SQFUNCTION ItemGetPhysicMode = BodyNatives::Value<SQInteger, GetPhysicMode>;
extern const SQFUNCTION ItemSetPhysicMode = BodyNatives::SetInteger<SetPhysicMode>;
extern const SQFUNCTION ItemGetMass = BodyNatives::Value<SQFloat, GetMass>;
extern const SQFUNCTION ItemGetCenterOfMass = BodyNatives::Vector<GetCenterOfMass>;
extern const SQFUNCTION ItemGetLinearVelocity = BodyNatives::Vector<GetLinearVelocity>;
extern const SQFUNCTION ItemSetLinearVelocity = BodyNatives::SetVector<SetLinearVelocity>;
extern const SQFUNCTION ItemSetGravityScale = BodyNatives::SetNumber<SetGravityScale>;
extern const SQFUNCTION ItemSetGravity = BodyNatives::SetVector<SetGravity>;
extern const SQFUNCTION ItemGetGravity = BodyNatives::Vector<GetGravity>;
extern const SQFUNCTION ItemWorldPointVelocity = BodyPointVelocity<&zPhysicItem::GetWorldPointVelocity>;
extern const SQFUNCTION ItemPointVelocity = BodyPointVelocity<&zPhysicItem::GetPointVelocity>;
extern const SQFUNCTION ItemGetPhysicPosition = BodyNatives::Vector<GetPhysicPosition>;
extern const SQFUNCTION ItemSetPhysicPosition = BodyNatives::SetVector<SetPhysicPosition>;
extern const SQFUNCTION ItemGetPhysicRotation = BodyNatives::Vector<GetPhysicRotation>;
extern const SQFUNCTION ItemSetPhysicRotation = BodyNatives::SetVector<SetPhysicRotation>;
// Both names stay bound so that scripts calling them still run; the calls only log the notice.
extern const SQFUNCTION ItemPhysicSynchronizeCollision = Obsolete;
extern const SQFUNCTION ItemSetPhysicPreviousPosition = Obsolete;
