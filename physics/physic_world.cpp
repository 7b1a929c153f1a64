/*
 * Gives the callback's empty defaults and the shared parts of the world: step validation, contact
 * walking, and a queue of work put off until a step ends. A concrete Step wraps its stepping in
 * BeginStep and EndStep; RunAfterStep queues work between those and EndStep runs it.
 */
#include "physics/physic_world.h"

#include <cmath>
#include <new>

#include "core/log.h"

void zPhysicWorldCallback::OnTick(f32, bool) {}
void zPhysicWorldCallback::OnBodyChanged(zPhysicItem*) {}

zPhysicWorld::zPhysicWorld(zEngine* engine) : m_engine(engine) {}

zPhysicWorld::~zPhysicWorld() {
    m_listeners.Clear();
}

void zPhysicWorld::DebugDraw(u32) {}

bool zPhysicWorld::SetFixedTimeStep(f32 step) {
    // The negated comparison also rejects NaN; isfinite rejects infinities.
    if (!std::isfinite(step) || !(step > 0.0f)) {
        GetLog() << "[*] Invalid physics time step " << step << "; keeping " << m_fixedTimeStep << ".\n";
        return false;
    }
    m_fixedTimeStep = step;
    return true;
}

void zPhysicWorld::ForEachContact(const ContactVisitor& visit, const ContactFilter& wanted) {
    // The count is read again each round because a visitor may change the world.
    for (u32 index = 0; index < GetContactCount(); ++index) {
        zPhysicContact contact;
        // The filter sees only the two items; points are copied only for wanted contacts.
        if (wanted && (!GetContactItems(index, contact) || !wanted(contact))) continue;
        if (GetContact(index, contact)) visit(contact);
    }
}

bool zPhysicWorld::RunAfterStep(std::function<void()> work, const void* owner) {
    if (!work) return true;
    if (!m_stepping) {
        work();
        return true;
    }
    std::unique_ptr<QueuedWork> queued(new (std::nothrow) QueuedWork{owner, std::move(work)});
    if (!queued || !m_afterStep.Add(std::move(queued))) {
        GetLog() << "[!] Failed to queue physics work until the end of the step.\n";
        return false;
    }
    return true;
}

void zPhysicWorld::CancelAfterStep(const void* owner) {
    if (!owner) return;
    auto* node = m_afterStep.GetHead();
    while (node) {
        // The next node is saved before Take unlinks this one.
        auto* next = node->next;
        if (node->value->owner == owner) std::unique_ptr<QueuedWork> dropped = m_afterStep.Take(node);
        node = next;
    }
}

void zPhysicWorld::EndStep() {
    // Cleared first, so work that queues more work while draining runs the new work at once inside
    // RunAfterStep.
    m_stepping = false;
    while (auto* node = m_afterStep.GetHead()) {
        std::unique_ptr<QueuedWork> queued = m_afterStep.Take(node);
        queued->work();
    }
}

void zPhysicWorld::RaiseTick(f32 timeStep, bool preTick) {
    if (m_callback) m_callback->OnTick(timeStep, preTick);
}
