/*
 * A managed item whose scene node is the particle emitter itself. Refresh advances the emitter by
 * the engine's frame time in seconds. Setup allocates the particle pool before the shared managed
 * setup runs. The "MEmitter" tag is read and written through the shared managed-tag helpers with
 * this kind's names table, and zScene::AddEmitter creates one through the scene's AddItem.
 */
#include "scene/managed_emitter.h"

#include <new>

#include "core/log.h"
#include "engine/engine.h"
#include "markup/meta_tag.h"
#include "scene/managed_tags.h"
#include "scene/scene.h"

namespace {

const zManagedTagNames EmitterTagNames = {"MEmitter", "managed emitter", "Emitter",
                                          "[!] Could not create managed root tag to serialize.\n"};

} // namespace

zMEmitter::zMEmitter(zScene* scene)
    : zMItem(scene, ManagedKindEmitter), zEmitter(scene ? scene->GetEngine() : nullptr) {
    SetNode(this);
}

zMEmitter::~zMEmitter() {
    Teardown();
}

void zMEmitter::Refresh() {
    zEngine* engine = GetEngine();
    // Without an engine, the emitter is updated with a step of zero.
    zEmitter::Update(engine ? engine->GetFrameTimeSeconds() : 0.0f);
}

void zMEmitter::Setup() {
    // The pool comes first, so it exists before zMItem::Setup updates the body's inertia and tells
    // the dispatcher that setup is done.
    AllocatePool();
    zMItem::Setup();
}

void zMEmitter::SetParent(zItem* parent) {
    SetManagedParent(*this, parent);
}

bool zMEmitter::ParseTag(const zMetafile* document, const zMetaTag* tag) {
    if (!tag || tag->GetName() != "MEmitter") {
        GetLog() << "[!] could not parse managed emitter. Root tag id is incorrect ("
                 << (tag ? TextOf(tag->GetName()) : "") << ").\n";
        return false;
    }
    return ParseManagedTag(*this, document, tag, EmitterTagNames,
                           [this](const zMetaTag* node) { return zEmitter::ParseTag(node); });
}

zMetaTag* zMEmitter::SerializeTag() const {
    return SerializeManagedTag(*this, EmitterTagNames, zEmitter::SerializeTag());
}

zMEmitter* zScene::AddEmitter(const char* name) {
    return AddItem(name, "[!] scene could not allocate new emitter.\n",
                   [this] { return new (std::nothrow) zMEmitter(this); });
}
