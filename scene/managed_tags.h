// The managed kinds' own tags ("MObject", "MLight", "MCamera", "Trigger")
// share one shape: a root named after the kind holding the "MItem" tag and
// the node's own tag. These two helpers are that shape; each kind passes its
// names and its node's reader or writer.
//
// A read fails only on a wrong root. The parts' own results are not looked
// at: an "MItem" without a valid uid leaves the item's uid at -1 (or what
// the tag held), which the scene file reader reports as a corrupt item and
// replaces with the uid the item was created with.
#pragma once

#include <functional>

#include "core/types.h"

class zMetafile;
class zMetaTag;
class zItem;
class zMItem;
class zString;

// A string's text for logs and tags: "" for a string without buffer.
const char* TextOf(const zString& text);

struct zManagedTagNames {
    const char* root;     // "MObject"
    const char* kindText; // "managed object", for the wrong-root error
    const char* nodeTag;  // "Object"
    // The error line when the root cannot be made.
    const char* serializeError;
};

bool ParseManagedTag(zMItem& item, const zMetafile* document, const zMetaTag* tag,
                     const zManagedTagNames& names, const std::function<bool(const zMetaTag*)>& parseNode);
// The root with the "MItem" tag, then nodeTag (taken over, may be null when
// it failed). Null (logged) on any failure.
zMetaTag* SerializeManagedTag(const zMItem& item, const zManagedTagNames& names, zMetaTag* nodeTag);

// Every managed kind's SetParent: scene events 13 and 14 around the node's
// own re-link (zItem::SetParent).
void SetManagedParent(zMItem& item, zItem* parent);
