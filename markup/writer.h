// The ZML writer: a zMetafile back to text that the reader turns into an
// equal tree.
//
// One tag per line, indented by TABs: <Name> for a pure tag, <Name=\n ... >
// around children, <Name=value> otherwise. Floats carry six decimals, more
// when six would not read back as the same value; NaN and infinities are
// written as 0 with a warning. Strings are written as they stand, between
// quotes; a string that would not read back so (it holds a '"' not kept by a
// backslash before it, or ends in a backslash) is refused with
// "[!] Tag '<name>' holds a string that ZML cannot store (...)", and a
// document holding one is not written at all. Binary values become encoded
// blocks in the document's method.
//
// A value tag is written with its value only; children it holds are dropped
// with a warning. A binary block that cannot be encoded is written empty and
// makes the write report failure. On the disk SaveMetafile writes whole or
// not at all: on any failure the file it would replace is left as it was.
#pragma once

#include <string>

#include "core/types.h"
#include "markup/metafile.h"

class zIOHandle;

// Writes "<ZML=1.0>\n" and every root; false when the document holds a string
// that cannot be stored (checked before the file is opened, so nothing is
// written), the file cannot be opened ("[!] Failed to open ML output
// '<path>'.\n"), a tag fails, data was lost or a write or the close failed
// ("[!] Failed to write ML output '<path>'.\n").
bool SaveMetafile(const char* path, const zMetafile& doc);
// One tag and its children at depth through an open handle.
bool WriteTag(zIOHandle& handle, const zMetafile& doc, const zMetaTag* tag, u32 depth);
// The bytes SaveMetafile writes, into out.
bool SerializeMetafile(const zMetafile& doc, std::string& out);
