/*
 * Reads and writes the two-part tag every managed kind shares, and wraps a node's re-link in the
 * scene's reparenting events. Reading hands each "MItem" child to the item and each node-tag child
 * to the kind's reader, in file order. Writing puts the item's tag first and the node tag second.
 */
#include "scene/managed_tags.h"

#include <memory>
#include <new>

#include "core/log.h"
#include "markup/meta_tag.h"
#include "scene/item.h"
#include "scene/managed_item.h"
#include "scene/scene.h"

const char* TextOf(const zString& text) {
    return text.CStr() ? text.CStr() : "";
}

bool ParseManagedTag(zMItem& item, const zMetafile* document, const zMetaTag* tag,
                     const zManagedTagNames& names, const std::function<bool(const zMetaTag*)>& parseNode) {
    // Both a null tag and a wrong root fail here; for a null tag the log shows "" as the name.
    if (!tag || tag->GetName() != names.root) {
        GetLog() << "[!] Could not parse " << names.kindText << ". Root tag id is incorrect ("
                 << (tag ? TextOf(tag->GetName()) : "") << ").\n";
        return false;
    }
    // Neither item.ParseTag nor parseNode is checked, so a broken part still leaves the read true.
    // An unknown child is only logged.
    zLinkedListIterator iterator{};
    while (const zMetaTag* child = tag->GetNextChild(iterator)) {
        const zString& name = child->GetName();
        if (name == "MItem") {
            item.ParseTag(document, child);
        } else if (name == names.nodeTag) {
            parseNode(child);
        } else {
            GetLog() << "[*] Unknown tag '" << name << "' in <" << names.root << ">.\n";
        }
    }
    return true;
}

zMetaTag* SerializeManagedTag(const zMItem& item, const zManagedTagNames& names, zMetaTag* nodeTag) {
    // Owning the node tag from the start frees it on every early exit (no root, or the item's tag
    // failing to attach). It is released only at its own append.
    std::unique_ptr<zMetaTag> node(nodeTag);
    std::unique_ptr<zMetaTag> root(new (std::nothrow) zMetaTag(names.root));
    bool complete = root != nullptr;
    if (complete) complete = AppendChildTag(root.get(), item.SerializeTag());
    if (complete) complete = AppendChildTag(root.get(), node.release());
    if (!complete) {
        GetLog() << names.serializeError;
        return nullptr;
    }
    return root.release();
}

void SetManagedParent(zMItem& item, zItem* parent) {
    zScene* scene = item.GetScene();
    // Listeners hear both events even when the item has no node. The qualified call runs zItem's
    // own SetParent rather than the kind's override.
    if (scene) scene->NotifyListeners(SceneEventReparenting, nullptr);
    if (item.GetItem()) item.GetItem()->zItem::SetParent(parent);
    if (scene) scene->NotifyListeners(SceneEventReparented, nullptr);
}
