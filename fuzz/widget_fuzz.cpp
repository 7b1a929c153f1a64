// Widget trees built from any bytes and drawn into a skinned window. The
// first bytes give the window size and the skin numbers (title colour, title
// top and height, title size), the last byte the shape of the skin pictures
// (so that their sizes, pixel formats and a missing one reach the skin check
// and the window's composition); between them each byte is an operation: add
// a horizontal or vertical sizer, a container (with a cell rectangle from the
// next bytes), a spacer, a text widget or a check widget (text from the
// next bytes, inline commands and all), a canvas; set margins, weights,
// alignments or hidden on the last widget; close the current sizer. The
// window is drawn, invalidated and drawn again, the title text changed, and
// widgets removed from their containers.
#include <algorithm>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "fuzz/fuzz_font.h"
#include "fuzz/fuzz_support.h"
#include "picture/picture.h"
#include "ui/check_widget.h"
#include "ui/drawable_widget.h"
#include "ui/layout_widgets.h"
#include "ui/scene2d.h"
#include "ui/sprite.h"
#include "ui/text_widget.h"

namespace {

// An uncompressed TGA of one colour: 32-bit, 24-bit or 8-bit grey.
std::string SkinTga(u8 shade, u32 width, u32 height, u32 bytesPerPixel) {
    std::string tga(18, '\0');
    tga[2] = bytesPerPixel == 1 ? 3 : 2; // grey or true colour
    tga[12] = char(width);
    tga[13] = char(width >> 8);
    tga[14] = char(height);
    tga[15] = char(height >> 8);
    tga[16] = char(bytesPerPixel * 8);
    tga[17] = bytesPerPixel == 4 ? 0x28 : 0x20; // top-down; 32-bit has eight alpha bits
    std::string pixel(bytesPerPixel, char(shade));
    if (bytesPerPixel == 4) pixel[3] = '\xff';
    for (u32 i = 0; i < width * height; ++i)
        tga += pixel;
    return tga;
}

// The skin pictures' shape byte: bits 0-1 their width (4, 1, 13 or 70
// pixels), bits 2-3 the height of the even ones (the odd ones are square),
// bits 4-5 the pixel format (32-bit, 24-bit, 8-bit grey, 32-bit), bits 6-7,
// when not 0, a picture left out (the third, fifth or seventh). 0 is the full
// skin of 4 x 4 32-bit pictures. The check box pictures take the same shape.
void AddSkin(zFuzzRound& round, const char* const (&names)[8], u8 shape) {
    const u32 sides[4] = {4, 1, 13, 70};
    const u32 formats[4] = {4, 3, 1, 4};
    const u32 missing = (shape >> 6) & 3u;
    const u32 width = sides[shape & 3u];
    const u32 height = sides[(shape >> 2) & 3u];
    const u32 bytesPerPixel = formats[(shape >> 4) & 3u];
    for (u32 i = 0; i < 8; ++i) {
        if (missing && i == missing * 2) continue;
        round.AddFile(names[i], SkinTga(u8(i * 30), width, i % 2 ? width : height, bytesPerPixel));
    }
    for (const char* box : {"ui/ui_check_true.tga", "ui/ui_check_false.tga"})
        round.AddFile(box, SkinTga(200, width, height, bytesPerPixel));
}

struct Reader {
    const u8* data;
    size_t size;
    size_t at = 0;
    bool More() const { return at < size; }
    u8 Byte() { return at < size ? data[at++] : 0; }
    i32 Signed() { return i32(i8(Byte())); }
    std::string Text() {
        const size_t length = std::min<size_t>(Byte(), size - std::min(at, size));
        std::string text(reinterpret_cast<const char*>(data + at), length);
        at += length;
        return text;
    }
};

// Widgets are at most this many, so that one input stays fast.
constexpr size_t WidgetLimit = 64;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const u8* data, size_t size) {
    zFuzzRound round;
    OpenFuzzFontSystem(round);
    if (size == 0) return 0;
    Reader in{data, size - 1};
    zEngine engine;
    zScene2D scene(&engine, nullptr);
    scene.SetMouse(nullptr);
    const char* const names[8] = {"s1.tga", "s2.tga", "s3.tga", "s4.tga",
                                  "s5.tga", "s6.tga", "s7.tga", "s8.tga"};
    AddSkin(round, names, data[size - 1]);
    const i32 numbers[5] = {0, i32(0xff000000u | in.Byte() * 0x010101u), in.Signed(), in.Signed(),
                            in.Signed()};
    scene.SetSkin(names, numbers, "Default");
    const zVector2 windowSize(f32(in.Byte() + 1), f32(in.Byte() + 1));
    zWindow* window = new zWindow(&scene, nullptr, "w", in.Text().c_str(), nullptr, &windowSize);

    zSharedPtr<zHSizerWidget> root(new zHSizerWidget(&scene, 0));
    std::vector<zWidget*> open{root.Get()}; // sizers and containers, innermost last
    std::vector<zSharedPtr<zWidget>> made{zSharedPtr<zWidget>(root.Get())};
    auto add = [&](zWidget* widget, zRect cell) {
        made.emplace_back(widget);
        zWidget* parent = open.back();
        if (parent->GetType() == WidgetTypeContainer) {
            static_cast<zContainerWidget*>(parent)->AddWidget(widget, cell);
        } else {
            static_cast<zSizerWidget*>(parent)->AddWidget(widget);
        }
        if (widget->GetType() <= WidgetTypeContainer) open.push_back(widget);
    };
    while (in.More() && made.size() < WidgetLimit) {
        const u8 op = in.Byte();
        const i32 id = i32(op >> 4);
        zRect cell{in.Signed() * 4, in.Signed() * 4, 0, 0};
        cell.right = cell.left + in.Signed() * 4;
        cell.bottom = cell.top + in.Signed() * 4;
        zWidget* last = made.back().Get();
        switch (op % 12) {
        case 0:
            add(new zHSizerWidget(&scene, id), cell);
            break;
        case 1:
            add(new zVSizerWidget(&scene, id), cell);
            break;
        case 2:
            add(new zContainerWidget(&scene, id), cell);
            break;
        case 3:
            add(new zSpacerWidget(&scene, id), cell);
            break;
        case 4: {
            zTextWidget* text = new zTextWidget(&scene, id, in.Text().c_str(), nullptr, in.Signed());
            text->SetFormat(in.Byte() % 3);
            text->SetAlignment(in.Byte() % 4);
            add(text, cell);
            break;
        }
        case 5:
            add(new zCanvasWidget(&scene, id, in.Byte() % 40, in.Byte() % 40), cell);
            break;
        case 6: {
            zCheckWidget* check = new zCheckWidget(&scene, id, in.Text().c_str(), nullptr, in.Signed());
            check->SetState(in.Byte() & 1);
            add(check, cell);
            break;
        }
        case 7:
            last->SetMargins(f32(in.Signed()), f32(in.Signed()), f32(in.Signed()), f32(in.Signed()));
            break;
        case 8:
            last->SetWeights(f32(in.Signed()) / 4.0f, f32(in.Signed()) / 4.0f);
            break;
        case 9:
            last->SetHAlign(in.Byte() % 8);
            last->SetVAlign(in.Byte() % 8);
            break;
        case 10:
            last->SetHidden(in.Byte() & 1);
            break;
        default:
            if (open.size() > 1) open.pop_back();
            break;
        }
    }
    window->SetBaseWidget(root.Get());
    window->Draw(nullptr);
    window->Invalidate();
    window->Draw(nullptr);
    if (window->GetTitleWidget()) window->GetTitleWidget()->SetText("~~Color(255,0,0,255)Title");
    window->Draw(nullptr);
    for (const zSharedPtr<zWidget>& widget : made) {
        if (zWidget* parent = widget->GetParent()) {
            if (parent->GetType() == WidgetTypeContainer)
                static_cast<zContainerWidget*>(parent)->RemoveWidget(widget.Get());
        }
    }
    window->Draw(nullptr);
    return 0;
}
