/*
 * A managed item whose scene node is a bare zItem, paired with a constraint that the scene's
 * physic world creates when there is one. The zMItem base registers the object with the scene, and
 * SetNode then makes it the node's owner. Setup and SetupConstraint both pass to the constraint's
 * own Setup. The "MConstraint" tag holds an "MItem" child for the managed part and a "Constraint"
 * child for the constraint.
 */
#include "scene/managed_constraint.h"

#include <new>

#include "core/log.h"
#include "markup/meta_tag.h"
#include "physics/physic_world.h"
#include "scene/managed_tags.h"
#include "scene/scene.h"

zMConstraint::zMConstraint(zScene* scene)
    : zMItem(scene, ManagedKindConstraint), zItem(scene ? scene->GetEngine() : nullptr) {
    // After this, zItem::GetManagedItem on the node gives back this object.
    SetNode(this);
    zPhysicWorld* world = scene ? scene->GetPhysicWorld() : nullptr;
    // Without a scene or physic world m_constraint stays empty, and every constraint call below is
    // skipped.
    if (world) m_constraint.reset(world->CreateConstraint());
}

zMConstraint::~zMConstraint() {
    // Teardown runs here, ahead of the base destructors; its m_tornDown mark keeps ~zMItem from
    // running it a second time.
    Teardown();
    // Out of the world before the bodies it holds may go.
    m_constraint.reset();
}

void zMConstraint::SetParent(zItem* parent) {
    SetManagedParent(*this, parent);
}

void zMConstraint::Setup() {
    if (m_constraint) m_constraint->Setup();
}

void zMConstraint::SetupConstraint() {
    Setup();
}

bool zMConstraint::ParseTag(const zMetafile* document, const zMetaTag* tag) {
    if (!tag || tag->GetName() != "MConstraint") {
        GetLog() << "[!] Could not parse managed constraint. Root tag id is incorrect ("
                 << (tag ? TextOf(tag->GetName()) : "") << ").\n";
        return false;
    }
    // As for every managed kind, the parts' results are not looked at.
    zLinkedListIterator iterator{};
    while (const zMetaTag* child = tag->GetNextChild(iterator)) {
        if (child->GetName() == "MItem") {
            zMItem::ParseTag(document, child);
        } else if (child->GetName() == "Constraint" && m_constraint) {
            m_constraint->ParseTag(child);
        }
    }
    return true;
}

zMetaTag* zMConstraint::SerializeTag() const {
    std::unique_ptr<zMetaTag> root(new (std::nothrow) zMetaTag("MConstraint"));
    // complete stays false when the root or a child cannot be made; returning null then frees the
    // root through the unique_ptr.
    bool complete = root != nullptr && AttachTag(root.get(), zMItem::SerializeTag());
    if (complete && m_constraint) complete = AttachTag(root.get(), m_constraint->SerializeTag());
    if (!complete) {
        GetLog() << "[!] Could not create managed constraint tag to serialize.\n";
        return nullptr;
    }
    return root.release();
}
