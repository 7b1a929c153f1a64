// The Renderer and Writer group: scripts clear and view the frame, set fog,
// the clipping plane and the two flag words, draw debug lines, crosses and
// triangles, write text in raster fonts and read the statistics and the
// settings registry of a renderer (kind 6, usually g_render). Every native
// fetches the renderer first.
//
// Vectors are read two ways, per native: exactly (all four floats) or as a
// point (w forced to 1; "Invalid instance type" for another class).
#include <memory>
#include <new>

#include "core/float_util.h"
#include "core/log.h"
#include "engine/engine.h"
#include "markup/registry.h"
#include "picture/picture.h"
#include "render/debug_draw.h"
#include "render/renderer.h"
#include "render/texture.h"
#include "scene/managed_camera.h"
#include "script/script_args.h"
#include "script/script_kind.h"
#include "script/script_object.h"
#include "scriptapi/instance_args.h"
#include "scriptapi/script_api_groups.h"
#include "ui/raster_font.h"

namespace {

// Edge size passed to DrawCross by both cross natives, so a script cannot choose how large a cross
// is.
constexpr f32 CrossSize = 1.0f;

// The renderer is always argument 1 and must carry the renderer kind; a wrong or missing handle is
// recorded in args, and every caller tests args before it dereferences the pointer.
zRenderer* RendererArgument(ScriptArgs& args) {
    return args.Object<zRenderer>(1, ScriptKindRenderer);
}

// Natives that act on the renderer alone or read one of its values.
template <void (*Act)(zRenderer&)> SQInteger RendererAction(HSQUIRRELVM vm) {
    ScriptArgs args(vm);
    zRenderer* renderer = RendererArgument(args);
    if (!args) return args.Fail();
    // Act runs only after every argument read has succeeded; the native gives the script no value
    // back.
    Act(*renderer);
    return args.None();
}

template <typename Result, Result (*Get)(zRenderer&)> SQInteger RendererValue(HSQUIRRELVM vm) {
    ScriptArgs args(vm);
    zRenderer* renderer = RendererArgument(args);
    if (!args) return args.Fail();
    // The getter's result goes back as is, so Result must be a type args.Return accepts; both uses
    // in the table pass f32.
    return args.Return(Get(*renderer));
}

// ---------------------------------------------------------------- registry

SQInteger RendererRegistrySetKey(HSQUIRRELVM vm) {
    ScriptArgs args(vm);
    zRenderer* renderer = RendererArgument(args);
    const char* key = args.String(2);
    if (!args) return args.Fail();
    zVariant value;
    bool supported = true;
    // The Squirrel type of argument 3 picks the variant setter: a string, float, bool or integer
    // becomes the matching variant, and an integer is narrowed to i32 on the way.
    switch (args.Type(3)) {
    case OT_STRING:
        value.SetString(args.String(3));
        break;
    case OT_FLOAT:
        value.SetFloat(args.Number(3));
        break;
    case OT_BOOL:
        value.SetBool(args.Bool(3));
        break;
    case OT_INTEGER:
        value.SetInt(i32(args.Integer(3)));
        break;
    default:
        supported = false;
        break;
    }
    renderer->GetRegistry().SetKey(key, &value, true);
    if (!supported) GetLog() << "[*] Incorrect binding argument count.\n";
    return args.None();
}

SQInteger RendererRegistryGetKey(HSQUIRRELVM vm) {
    ScriptArgs args(vm);
    zRenderer* renderer = RendererArgument(args);
    const char* key = args.String(2);
    if (!args) return args.Fail();
    // A key the registry does not hold gives a null tag, and the value pointer stays null in that
    // case.
    const zMetaTag* tag = renderer->GetRegistry().GetKey(key);
    const zVariant* value = tag ? &tag->GetValue() : nullptr;
    f32 number = 0.0f;
    bool flag = false;
    i32 integer = 0;
    const char* text = nullptr;
    // VariantNone stands in for a missing value, so an absent key and a value of any other type
    // both fall to the default branch and return the integer -1.
    switch (value ? value->GetType() : VariantNone) {
    case VariantFloat:
        // Each getter fills a local declared above, and that local is then widened or converted to
        // the Squirrel return type.
        value->GetFloat(number);
        return args.Return(SQFloat(number));
    case VariantBool:
        value->GetBool(flag);
        return args.Return(flag);
    case VariantInt:
        value->GetInt(integer);
        return args.Return(SQInteger(integer));
    case VariantString:
        value->GetString(text);
        return args.Return(text);
    default:
        return args.Return(SQInteger(-1));
    }
}

// ---------------------------------------------------------------- view

f32 GetGlobalAspectRatio(zRenderer& renderer) {
    return renderer.GetGlobalAspectRatio();
}

SQInteger RendererSetGlobalAspectRatio(HSQUIRRELVM vm) {
    ScriptArgs args(vm);
    zRenderer* renderer = RendererArgument(args);
    const SQFloat ratio = args.Number(2);
    if (!args) return args.Fail();
    // Returns the value SetGlobalAspectRatio hands back, not the ratio the script passed.
    return args.Return(SQFloat(renderer->SetGlobalAspectRatio(ratio)));
}

// Item handles of the whole family hold the managed item.
SQInteger RendererSetViewItemAndApplyView(HSQUIRRELVM vm) {
    ScriptArgs args(vm);
    zRenderer* renderer = RendererArgument(args);
    const i32 kind = args.Kind(2);
    // A handle of any item kind is checked against its own kind; any other kind is checked against
    // the plain item kind, so that mismatch raises the item-kind error.
    zMItem* item = args.Object<zMItem>(2, IsScriptItemKind(kind) ? kind : i32(ScriptKindItem));
    if (!args) return args.Fail();
    // The managed kind is tested because any item-family handle reaches this point; only a camera
    // item gets past it.
    if (item->GetKind() != ManagedKindCamera) return args.Error("Item is not a camera");
    renderer->SetViewItem(static_cast<zMCamera*>(item));
    // SetViewItem runs first, so the view that ApplyView applies is the new camera's.
    renderer->ApplyView();
    return args.None();
}

// Fractions of the output size, each product truncated; a product that does
// not fit an integer (a NaN or infinite fraction, or a huge one) is refused.
SQInteger RendererSetViewport(HSQUIRRELVM vm) {
    ScriptArgs args(vm);
    zRenderer* renderer = RendererArgument(args);
    f32 fractions[4];
    for (int i = 0; i < 4; ++i)
        fractions[i] = args.Number(2 + i);
    if (!args) return args.Fail();
    f32 size[2];
    // size[0] is the output width and size[1] the height.
    renderer->GetOutputSize(size);
    i32 pixels[4];
    for (int i = 0; i < 4; ++i) {
        // Even slots use the width and odd slots use the height. For example, with an output of
        // 1280 by 720 and fractions 0.25, 0.5, 0.5, 0.5, the result is x 320, y 360, width 640,
        // height 360.
        const f32 product = fractions[i] * size[i % 2];
        // The error names the script argument whose product failed, 2 to 5, and no viewport is
        // set.
        if (!FitsInt32(product)) return args.OutOfRange(2 + i);
        pixels[i] = i32(product);
    }
    renderer->SetViewport(pixels[0], pixels[1], pixels[2], pixels[3]);
    return args.None();
}

// The output, not the viewport last set.
SQInteger RendererGetViewport(HSQUIRRELVM vm) {
    ScriptArgs args(vm);
    zRenderer* renderer = RendererArgument(args);
    if (!args) return args.Fail();
    f32 size[2];
    renderer->GetOutputSize(size);
    // x and y are always 0, and z and w carry the output width and height.
    return args.ReturnVector(zVector(0.0f, 0.0f, size[0], size[1]));
}

SQInteger RendererSetClippingPlane(HSQUIRRELVM vm) {
    ScriptArgs args(vm);
    zRenderer* renderer = RendererArgument(args);
    zVector point, normal;
    ReadPointArgument(args, 2, point);
    // The normal is read as a point too, so its w is forced to 1 like the point's.
    ReadPointArgument(args, 3, normal);
    if (!args) return args.Fail();
    renderer->SetClippingPlane(point, normal);
    return args.None();
}

void ClearClippingPlane(zRenderer& renderer) {
    renderer.ClearClippingPlane();
}

SQInteger RendererClearFrame(HSQUIRRELVM vm) {
    ScriptArgs args(vm);
    zRenderer* renderer = RendererArgument(args);
    const SQFloat red = args.Number(2);
    const SQFloat green = args.Number(3);
    const SQFloat blue = args.Number(4);
    if (!args) return args.Fail();
    // Only the colour comes from the script; the remaining ClearFrame arguments are fixed, with
    // ClearAll as the last.
    renderer->ClearFrame(red, green, blue, 1.0f, 0.0f, ClearAll);
    return args.None();
}

// A null handle renders to the window again.
SQInteger RendererSetOutputTexture(HSQUIRRELVM vm) {
    ScriptArgs args(vm);
    zRenderer* renderer = RendererArgument(args);
    // Unlike Object, ObjectOrNull accepts a null handle and yields nullptr instead of failing.
    zTexture* texture = args.ObjectOrNull<zTexture>(2, ScriptKindTexture);
    if (!args) return args.Fail();
    renderer->SetOutputTexture(texture);
    return args.None();
}

// ---------------------------------------------------------------- fog

f32 GetFogNear(zRenderer& renderer) {
    // Reads the near distance of the renderer's current fog.
    return renderer.GetFog().nearDistance;
}

f32 GetFogFar(zRenderer& renderer) {
    return renderer.GetFog().farDistance;
}

SQInteger RendererSetFog(HSQUIRRELVM vm) {
    ScriptArgs args(vm);
    zRenderer* renderer = RendererArgument(args);
    const bool enabled = args.Bool(2);
    // The colour is read exactly, so its alpha is whatever the script's vector holds.
    const zVector color = args.Vector(3);
    const SQFloat nearDistance = args.Number(4);
    const SQFloat farDistance = args.Number(5);
    if (!args) return args.Fail();
    const f32 rgba[4] = {color.x, color.y, color.z, color.w};
    renderer->SetFog(enabled, rgba, nearDistance, farDistance);
    return args.None();
}

// ---------------------------------------------------------------- flag words

// Setters of a word: the mask's bits set (true) or cleared (false).
template <void (zRenderer::*Set)(u32, bool)> SQInteger RendererSetWord(HSQUIRRELVM vm) {
    ScriptArgs args(vm);
    zRenderer* renderer = RendererArgument(args);
    // The mask is cast to u32 below, so only its low 32 bits reach the word.
    const SQInteger mask = args.Integer(2);
    const bool enable = args.Bool(3);
    if (!args) return args.Fail();
    (renderer->*Set)(u32(mask), enable);
    return args.None();
}

// True when any bit of the mask is set.
template <bool (zRenderer::*Get)(u32) const> SQInteger RendererGetWord(HSQUIRRELVM vm) {
    ScriptArgs args(vm);
    zRenderer* renderer = RendererArgument(args);
    const SQInteger mask = args.Integer(2);
    if (!args) return args.Fail();
    // The getter's bool goes back as a Squirrel bool.
    return args.Return((renderer->*Get)(u32(mask)));
}

// Both script names, SetControlFlag and SetControlWord, are bound to this single instantiation,
// and likewise both getter names to the next.
constexpr SQFUNCTION RendererSetControlFlag = RendererSetWord<&zRenderer::SetControlWord>;
constexpr SQFUNCTION RendererGetControlFlag = RendererGetWord<&zRenderer::GetControlWord>;

// ---------------------------------------------------------------- queue and drawing

void RenderQueue(zRenderer& renderer) {
    renderer.RenderQueue();
}

void ResetRenderQueue(zRenderer& renderer) {
    renderer.ResetRenderQueue();
}

// A point and, for the coloured forms, a colour read as a point (alpha 1).
template <bool Colored> SQInteger RendererDrawCrossAt(HSQUIRRELVM vm) {
    ScriptArgs args(vm);
    zRenderer* renderer = RendererArgument(args);
    zVector point, color;
    ReadPointArgument(args, 2, point);
    // Without Colored, color keeps its default contents, and nullptr is passed to the draw call
    // instead of rgba.
    if (Colored) ReadPointArgument(args, 3, color);
    if (!args) return args.Fail();
    // Alpha is fixed at 1 whatever the colour argument's w held.
    const f32 rgba[4] = {color.x, color.y, color.z, 1.0f};
    DrawCross(renderer, point, CrossSize, Colored ? rgba : nullptr);
    return args.None();
}

template <bool Colored> SQInteger RendererDrawLineBetween(HSQUIRRELVM vm) {
    ScriptArgs args(vm);
    zRenderer* renderer = RendererArgument(args);
    zVector from, to, color;
    ReadPointArgument(args, 2, from);
    ReadPointArgument(args, 3, to);
    // In the coloured form the colour is argument 4, after both end points.
    if (Colored) ReadPointArgument(args, 4, color);
    if (!args) return args.Fail();
    const f32 rgba[4] = {color.x, color.y, color.z, 1.0f};
    // The line is drawn straight through the renderer, with nullptr in place of rgba for the plain
    // form.
    renderer->DrawLine(from, to, Colored ? rgba : nullptr);
    return args.None();
}

// The three corners exact, from position 2.
void ReadCorners(ScriptArgs& args, zVector corners[3]) {
    // Corners come from arguments 2, 3 and 4, read as exact vectors, so their w values are kept.
    for (int i = 0; i < 3; ++i)
        corners[i] = args.Vector(2 + i);
}

SQInteger RendererDrawTriangle(HSQUIRRELVM vm) {
    ScriptArgs args(vm);
    zRenderer* renderer = RendererArgument(args);
    zVector corners[3];
    ReadCorners(args, corners);
    // The colour follows the corners at position 5 and keeps its own alpha; the flags are the
    // MaterialRender values registered below.
    const zVector color = args.Vector(5);
    const SQInteger flags = args.Integer(6);
    if (!args) return args.Fail();
    const f32 rgba[4] = {color.x, color.y, color.z, color.w};
    // Passing nullptr for both the UVs and the texture makes this the untextured form of the same
    // DrawTriangle call.
    renderer->DrawTriangle(corners, rgba, nullptr, nullptr, u32(flags));
    return args.None();
}

SQInteger RendererDrawTriangleTextured(HSQUIRRELVM vm) {
    ScriptArgs args(vm);
    zRenderer* renderer = RendererArgument(args);
    zVector corners[3];
    ReadCorners(args, corners);
    zTexture* texture = args.Object<zTexture>(5, ScriptKindTexture);
    // Each corner takes two floats: argument 6 + i fills uvs[2i] and uvs[2i+1], so corner 0 uses
    // slots 0 and 1 and corner 2 uses slots 4 and 5.
    f32 uvs[6] = {};
    for (int i = 0; i < 3; ++i)
        args.UV(6 + i, uvs + 2 * i);
    // In the textured form the colour and flags move to positions 9 and 10, after the texture and
    // the three UVs.
    const zVector color = args.Vector(9);
    const SQInteger flags = args.Integer(10);
    if (!args) return args.Fail();
    const f32 rgba[4] = {color.x, color.y, color.z, color.w};
    renderer->DrawTriangle(corners, rgba, uvs, texture, u32(flags));
    return args.None();
}

// ---------------------------------------------------------------- writer fonts

// A raster font of the renderer's engine loaded from the path; null (logged)
// when it cannot be made or read. The second string names the font; a raster
// font takes everything from its description file.
zRasterFont* LoadWriterFont(zRenderer& renderer, const char* path) {
    // The nothrow new yields null instead of throwing, which the check below turns into a logged
    // null result.
    std::unique_ptr<zRasterFont> font(new (std::nothrow)
                                          zRasterFont(dynamic_cast<zEngine*>(renderer.GetEngine())));
    if (!font) {
        GetLog() << "[!] Failed to allocate a new raster font object.\n";
        return nullptr;
    }
    // The font leaves the unique_ptr only when Load succeeds; a failed load frees it here and
    // returns null.
    return font->Load(path) ? font.release() : nullptr;
}

// Owned by the handle: the font goes with its last reference.
SQInteger RendererLoadWriterFont(HSQUIRRELVM vm) {
    ScriptArgs args(vm);
    zRenderer* renderer = RendererArgument(args);
    const char* path = args.String(2);
    if (!args) return args.Fail();
    // Ownership of the font passes to the returned handle under the raster-font kind.
    return args.ReturnOwnedObject(LoadWriterFont(*renderer, path), ScriptKindRasterFont);
}

SQInteger RendererWrite(HSQUIRRELVM vm) {
    ScriptArgs args(vm);
    zRenderer* renderer = RendererArgument(args);
    // Arguments in order: font, text, x, y, size, keep-aspect flag, alignment (a WriterAlign
    // value) and colour.
    zRasterFont* font = args.Object<zRasterFont>(2, ScriptKindRasterFont);
    const char* text = args.String(3);
    const SQFloat x = args.Number(4);
    const SQFloat y = args.Number(5);
    const SQFloat size = args.Number(6);
    const bool keepAspect = args.Bool(7);
    const SQInteger alignment = args.Integer(8);
    zVector color;
    // Through ReadVectorArgument the colour is read exactly, keeping its alpha.
    ReadVectorArgument(args, 9, color);
    if (!args) return args.Fail();
    const f32 rgba[4] = {color.x, color.y, color.z, color.w};
    // Numbers go through unchanged except the alignment, which is narrowed to i32.
    renderer->Write(font, text, x, y, size, keepAspect, i32(alignment), rgba);
    return args.None();
}

template <f32 (zRasterFont::*Get)() const> SQInteger WriterFontValue(HSQUIRRELVM vm) {
    ScriptArgs args(vm);
    // These natives take the font at position 1, with no renderer argument.
    zRasterFont* font = args.Object<zRasterFont>(1, ScriptKindRasterFont);
    if (!args) return args.Fail();
    // The font's value is returned as a Squirrel float.
    return args.Return(SQFloat((font->*Get)()));
}

// ---------------------------------------------------------------- statistics and grabbing

SQInteger RendererSetCleanResourceOnSetup(HSQUIRRELVM vm) {
    ScriptArgs args(vm);
    zRenderer* renderer = RendererArgument(args);
    const bool clean = args.Bool(2);
    if (!args) return args.Fail();
    renderer->SetCleanResourceOnSetup(clean);
    return args.None();
}

// The published counters, by the names scripts read.
const struct {
    // The key the script sees in the table RendererGetStatistics builds.
    const char* name;
    // The counter id passed to GetStatistic to read the value.
    u32 counter;
} g_statisticSlots[] = {
    {"object_sent", StatisticObjectSent},
    {"object_drawn", StatisticObjectDrawn},
    {"triangle_drawn", StatisticTriangleDrawn},
};

SQInteger RendererGetStatistics(HSQUIRRELVM vm) {
    ScriptArgs args(vm);
    zRenderer* renderer = RendererArgument(args);
    if (!args) return args.Fail();
    // The table sits on top of the stack; each pass pushes a key and a value, and sq_newslot at -3
    // stores them into the table and pops both.
    sq_newtable(vm);
    for (const auto& slot : g_statisticSlots) {
        sq_pushstring(vm, slot.name, -1);
        // Each counter is converted to SQInteger before it is pushed.
        sq_pushinteger(vm, SQInteger(renderer->GetStatistic(slot.counter)));
        sq_newslot(vm, -3, SQFalse);
    }
    // Returning 1 hands the table left on top of the stack to the script.
    return 1;
}

void ResetStatistics(zRenderer& renderer) {
    renderer.ResetStatistics();
}

SQInteger RendererGrabDisplayToPicture(HSQUIRRELVM vm) {
    ScriptArgs args(vm);
    zRenderer* renderer = RendererArgument(args);
    zPicture* picture = args.Object<zPicture>(2, ScriptKindPicture);
    if (!args) return args.Fail();
    // The display is grabbed into the picture the script passed, which must be of the picture
    // kind.
    renderer->GrabDisplay(picture);
    return args.None();
}

// In each typemask, the leading '.' accepts any value for the environment, followed by one
// Squirrel letter per argument: x instance, s string, n number, i integer, b bool.
const ScriptNative g_rendererNatives[] = {
    {"RendererRegistrySetKey", ".xs.", RendererRegistrySetKey},
    {"RendererRegistryGetKey", ".xs", RendererRegistryGetKey},
    {"RendererGetGlobalAspectRatio", ".x", RendererValue<f32, GetGlobalAspectRatio>},
    {"RendererSetGlobalAspectRatio", ".xn", RendererSetGlobalAspectRatio},
    {"RendererSetViewItemAndApplyView", ".xx", RendererSetViewItemAndApplyView},
    {"RendererSetViewport", ".xnnnn", RendererSetViewport},
    {"RendererGetViewport", ".x", RendererGetViewport},
    {"RendererSetClippingPlane", ".xxx", RendererSetClippingPlane},
    {"RendererClearClippingPlane", ".x", RendererAction<ClearClippingPlane>},
    {"RendererClearFrame", ".xnnn", RendererClearFrame},
    {"RendererSetOutputTexture", ".xx", RendererSetOutputTexture},
    {"RendererGetFogNear", ".x", RendererValue<f32, GetFogNear>},
    {"RendererGetFogFar", ".x", RendererValue<f32, GetFogFar>},
    {"RendererSetFog", ".xbxnn", RendererSetFog},
    {"RendererSetControlFlag", ".xib", RendererSetControlFlag},
    {"RendererSetControlWord", ".xib", RendererSetControlFlag},
    {"RendererGetControlFlag", ".xi", RendererGetControlFlag},
    {"RendererGetControlWord", ".xi", RendererGetControlFlag},
    {"RendererSetSystemWord", ".xib", RendererSetWord<&zRenderer::SetSystemWord>},
    {"RendererGetSystemWord", ".xi", RendererGetWord<&zRenderer::GetSystemWord>},
    {"RendererRenderQueue", ".x", RendererAction<RenderQueue>},
    {"RendererRenderQueueReset", ".x", RendererAction<ResetRenderQueue>},
    {"RendererDrawCross", ".xx", RendererDrawCrossAt<false>},
    {"RendererDrawTriangle", ".xxxxxi", RendererDrawTriangle},
    {"RendererDrawTriangleTextured", ".xxxxxxxxxi", RendererDrawTriangleTextured},
    {"RendererDrawLine", ".xxx", RendererDrawLineBetween<false>},
    {"RendererDrawCrossColored", ".xxx", RendererDrawCrossAt<true>},
    {"RendererDrawLineColored", ".xxxx", RendererDrawLineBetween<true>},
    {"RendererLoadWriterFont", ".xss", RendererLoadWriterFont},
    {"RendererWrite", ".xxsnnnbix", RendererWrite},
    {"WriterFontGetLineHeight", ".x", WriterFontValue<&zRasterFont::GetHeight>},
    {"WriterFontGetBaseline", ".x", WriterFontValue<&zRasterFont::GetBaseLine>},
    {"RendererSetCleanResourceOnSetup", ".xb", RendererSetCleanResourceOnSetup},
    {"RendererGetStatistics", ".x", RendererGetStatistics},
    {"RendererResetStatistics", ".x", RendererAction<ResetStatistics>},
    {"RendererGrabDisplayToPicture", ".xx", RendererGrabDisplayToPicture},
};

// The MaterialRender values are the Triangle bits that RendererDrawTriangle's flags argument
// passes through, and the Writer values are the alignment codes RendererWrite takes.
const ScriptIntConstant g_rendererConstants[] = {
    {"RenderVSync", 2048},
    {"RenderMotionBlur", ControlMotionBlur},
    {"RenderShadowMapping", ControlShadowMapping},
    {"RenderBloom", ControlBloom},
    {"RenderDepthOfField", ControlDepthOfField},
    {"MaterialRenderDefault", 0},
    {"MaterialRenderAdd", TriangleAdditive},
    {"MaterialRenderDoubleSided", TriangleNoCulling},
    {"MaterialRenderNoZWrite", TriangleNoDepthWrite},
    {"MaterialRenderNoZTest", TriangleDepthAlways},
    {"WriterAlignLeft", 0},
    {"WriterAlignMiddle", 1},
    {"WriterAlignRight", 2},
};

} // namespace

bool RegisterRendererScriptApi(HSQUIRRELVM vm) {
    // Writer fonts are owned by their handles.
    RegisterRasterFontScriptDestroyer();
    // The natives are registered first, but the constants are still registered when that fails;
    // the result is true only if both succeed.
    const bool natives = RegisterScriptNatives(vm, g_rendererNatives);
    return RegisterScriptConstants(vm, g_rendererConstants) && natives;
}
