/*
 * Reads a script table of text attributes into a zTextParameters. ApplyTextParameterTable walks
 * the table with sq_next and hands each string key to ApplyEntry, which converts the value and
 * overwrites only the matching field. A value of the wrong type leaves its field as it was, and
 * unknown keys or unknown alignment and format words are only logged, so a table with some bad
 * entries still applies its good ones. The stack top is restored at the end, so the caller gets
 * back the stack it passed in.
 */
#include "scriptapi/text_parameters.h"

#include <cmath>
#include <cstring>

#include "core/color.h"
#include "core/log.h"
#include "script/script_args.h"
#include "ui/text_layout.h"

namespace {

// One row of a word table: the script word and the engine constant it is stored as.
struct NamedValue {
    const char* name;
    i32 value;
};

const NamedValue g_alignments[] = {
    {"left", TextAlignLeft}, {"right", TextAlignRight}, {"center", TextAlignCenter}, {"justify", TextAlignJustify}};
const NamedValue g_formats[] = {
    {"standard", TextFormatStandard}, {"paragraph", TextFormatParagraph}, {"column", TextFormatColumn}};

// The value named text; false when the table has none.
template <size_t Count> bool FindNamed(const NamedValue (&table)[Count], const char* text, i32& out) {
    // Linear scan with exact, case-sensitive matching; the first matching row wins.
    for (const NamedValue& row : table) {
        if (std::strcmp(row.name, text) != 0) continue;
        out = row.value;
        return true;
    }
    return false;
}

// An integer, or a float truncated; any other type, and a float that does not
// fit an integer, leaves the field as it was.
bool NumberValue(HSQUIRRELVM vm, SQInteger& out) {
    return GetFittingInteger(vm, -1, out);
}

template <size_t Count>
void ApplyNamed(HSQUIRRELVM vm, const NamedValue (&table)[Count], const char* what, i32& field) {
    const SQChar* text = nullptr;
    // A non-string value, or a string Squirrel cannot give back, is ignored without a log line.
    if (SQ_FAILED(sq_getstring(vm, -1, &text)) || !text) return;
    // FindNamed writes the field only on a match, so an unknown word keeps the previous alignment
    // or format.
    if (!FindNamed(table, text, field)) GetLog() << "[*] unknown text " << what << " command '" << text << "'.\n";
}

// Key at -2, value at -1.
void ApplyEntry(HSQUIRRELVM vm, const char* key, zTextParameters& parameters) {
    SQInteger number = 0;
    if (std::strcmp(key, "size") == 0) {
        if (NumberValue(vm, number)) parameters.size = i32(number);
    } else if (std::strcmp(key, "color") == 0) {
        // Only an integer is taken here, so a float colour is ignored even though size accepts
        // floats.
        if (sq_gettype(vm, -1) != OT_INTEGER || SQ_FAILED(sq_getinteger(vm, -1, &number))) return;
        const zColor colour = zColor::FromRGBA32(u32(number));
        // Stored last component first.
        const f32 components[4] = {colour.a, colour.b, colour.g, colour.r};
        for (int i = 0; i < 4; ++i)
            parameters.color[i] = i32(std::lround(components[i] * 255.0f));
    } else if (std::strcmp(key, "align") == 0) {
        ApplyNamed(vm, g_alignments, "alignment", parameters.align);
    } else if (std::strcmp(key, "format") == 0) {
        ApplyNamed(vm, g_formats, "format", parameters.format);
    } else if (std::strcmp(key, "tracking") == 0) {
        // Tracking and heading pass through the integer path, so a script value of 1.5 is stored
        // as 1.0.
        if (NumberValue(vm, number)) parameters.letterSpacing = f32(number);
    } else if (std::strcmp(key, "heading") == 0) {
        if (NumberValue(vm, number)) parameters.lineSpacing = f32(number);
    } else {
        GetLog() << "[*] unknown text attribute '" << key << "'.\n";
    }
}

} // namespace

void ApplyTextParameterTable(HSQUIRRELVM vm, SQInteger index, zTextParameters& parameters) {
    const SQInteger top = sq_gettop(vm);
    // sq_next runs after the iterator and each key/value pair are pushed, so a relative index
    // would drift; for example, with top 3, index -1 becomes absolute 3.
    if (index < 0) index = top + index + 1;
    // The null pushed here is the iteration seed; sq_next advances it in place and pushes the key
    // and the value above it.
    sq_pushnull(vm);
    while (SQ_SUCCEEDED(sq_next(vm, index))) {
        const SQChar* key = nullptr;
        // Keys that are not strings are skipped without a log line.
        if (sq_gettype(vm, -2) == OT_STRING && SQ_SUCCEEDED(sq_getstring(vm, -2, &key)) && key)
            ApplyEntry(vm, key, parameters);
        // Pops only the key and the value, leaving the iterator for the next sq_next.
        sq_pop(vm, 2);
    }
    // Drops the iterator left by the final failed sq_next, back to the caller's top.
    sq_settop(vm, top);
}
