// Image loading: reading and decoding files through the resource reader, shrinking them by the
// screen ratio, string records drawn with a font, the background and the text cursors.
#include "engine/TovraneLabel.h"

#include <SDL_image.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "archive/ResourceRead.h"
#include "graphics/BuiltInCursor.h"
#include "graphics/ImageHeader.h"
#include "script/Saturate.h"
#include "graphics/TaggedName.h"
#include "graphics/resize_image.h"
#include "platform/Platform.h"

namespace {

// Far beyond any picture for this screen; a larger declared length is a damaged archive entry,
// and reading it would only exhaust memory.
constexpr unsigned MAX_IMAGE_FILE_BYTES = 128u << 20;

// Takes the part after the last dot and accepts just two spellings, so "bg.old.jpg" and "BG.JPG"
// give true, while "bg.Jpg", "bg.jpeg" and a name without a dot give false.
bool hasJpegExtension(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return false;
    const std::string extension = name.substr(dot + 1);
    return extension == "JPG" || extension == "jpg";
}

// SDL_image first works out the format from the data itself; a second attempt names the JPEG
// decoder directly. The result is null when neither yields a picture, and loadImage turns that
// into its message.
SurfacePtr decodeImage(const std::vector<unsigned char>& bytes, const std::string& name)
{
    // The stream reads straight from the caller's vector, so the bytes have to stay alive during
    // decoding. The final 1 makes IMG_Load_RW close the stream, on failure as well.
    SurfacePtr surface(IMG_Load_RW(SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size())), 1));
    // Only data that passed the JPEG checks goes to the JPEG decoder, whatever the file is called.
    if (!surface && hasJpegExtension(name) && imageFormat(bytes.data(), bytes.size()) == ImageFormat::Jpeg) {
        std::printf(" *** force-loading a JPG image [%s]\n", name.c_str());
        // The first stream is already closed, so the retry needs a new one. IMG_LoadJPG_RW leaves
        // its stream open, hence the explicit close afterwards.
        SDL_RWops* stream = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
        surface.reset(IMG_LoadJPG_RW(stream));
        SDL_RWclose(stream);
    }
    return surface;
}

// The depth is fixed at 32 bits while the channel masks come from the given format, so the format
// should itself be a 32-bit one. The surface is null if SDL cannot create it.
SurfacePtr allocLike(const SDL_PixelFormat* format, int w, int h)
{
    return SurfacePtr(SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, format->Rmask, format->Gmask, format->Bmask,
                                           format->Amask));
}

// Clearing sprite 1 or 2 frees the buttons made on it; the buttons of other sprites stay and work
// on whatever is loaded there next.
void unlinkSpriteButtons(TovraneLabel& engine, int sprite_no)
{
    if (sprite_no != 1 && sprite_no != 2)
        return;
    engine.root_button_link.removeIf([&](const ButtonLink& button) {
        if (button.sprite_no != sprite_no)
            return false;
        // The engine may be pointing at the very button about to be removed; the pointer is
        // cleared first, or it would dangle once the list drops the entry.
        if (engine.current_over_link == &button)
            engine.current_over_link = nullptr;
        return true;
    });
}

}  // namespace

// Steps run in a fixed order: read, check the declared size, decode, convert to the format of
// image_surface, then scale. A failure at any step returns null, so callers must test the result.
SurfacePtr TovraneLabel::loadImage(const std::optional<std::string>& name)
{
    if (!name || !reader || !image_surface)
        return nullptr;
    Resource resource = readWholeResource(*reader, *name, MAX_IMAGE_FILE_BYTES);
    if (resource.status == ResourceStatus::Missing) {
        std::printf(" *** can't find file [%s] ***\n", name->c_str());
        return nullptr;
    }
    // The name is logged once the file is known to exist, even if decoding it fails later.
    if (filelog_flag)
        script_h.findAndAddLog(script_h.file_log, name->c_str(), true);

    SurfacePtr decoded;
    const int location = resource.location;
    // A status that is neither Missing nor Read skips this block, leaves the picture null and ends
    // in the "can't load" message below.
    if (resource.status == ResourceStatus::Read) {
        const std::vector<unsigned char> bytes = std::move(resource.bytes);
        // The size in the header is checked before decoding, so a small file that declares a huge
        // picture never gets its pixels allocated.
        if (declaredSizeAcceptable(bytes.data(), bytes.size()))
            decoded = decodeImage(bytes, *name);
        // A decoder's picture larger than its header declared is held to the same limit.
        if (decoded && static_cast<long long>(decoded->w) * decoded->h > MAX_IMAGE_PIXELS)
            decoded.reset();
        // A paletted picture whose palette the decoder could not build cannot be converted (SDL
        // reads through the missing palette).
        if (decoded && decoded->format->BitsPerPixel <= 8 && !decoded->format->palette)
            decoded.reset();
    }
    if (!decoded) {
        std::printf(" *** can't load file [%s] ***\n", name->c_str());
        return nullptr;
    }

    SurfacePtr converted(SDL_ConvertSurface(decoded.get(), image_surface->format, SDL_SWSURFACE));
    decoded.reset();
    if (!converted)
        return nullptr;
    // With equal ratios there is nothing to scale. With disable_rescale_flag set, pictures from
    // elsewhere keep their size, but one read as a loose file is still scaled.
    if (screen_ratio1 == screen_ratio2 || (disable_rescale_flag && location != LOCATION_LOOSE_FILE))
        return converted;

    // Sides never shrink to nothing.
    SurfacePtr shrunk = allocLike(converted->format, std::max(1, scaleToScreen(converted->w)),
                                  std::max(1, scaleToScreen(converted->h)));
    if (!shrunk)
        return nullptr;
    resizeSurface(converted.get(), shrunk.get());
    return shrunk;
}

// Both surfaces must lock and have four bytes per pixel; otherwise the function returns without
// touching the destination.
void TovraneLabel::resizeSurface(SDL_Surface* src, SDL_Surface* dst)
{
    SurfaceLock src_lock(src), dst_lock(dst);
    if (!src_lock.ok() || !dst_lock.ok() || src->format->BytesPerPixel != 4 || dst->format->BytesPerPixel != 4)
        return;
    // The work buffer is a member that only grows, so a run of pictures reuses it. Its old
    // contents are not needed, so a new vector replaces it instead of a resize that would copy
    // them.
    const std::size_t needed = resizeWorkBytes(src->w, src->h);
    if (resize_buffer.size() < needed)
        resize_buffer = std::vector<unsigned char>(needed);
    resizeImage(static_cast<unsigned char*>(dst->pixels), dst->w, dst->h, dst->pitch,
                static_cast<const unsigned char*>(src->pixels), src->w, src->h, src->pitch, 4, resize_buffer.data(),
                src->w * 4, false);
}

void TovraneLabel::parseTaggedString(AnimationInfo* anim)
{
    parseTaggedName(*anim, *this);
}

void TovraneLabel::setupAnimationInfo(AnimationInfo* anim, FontInfo* info)
{
    anim->deleteSurface();
    anim->absolute_position = true;
    if (anim->transparency_mode != TM_STRING) {
        SurfacePtr surface = loadImage(anim->source_name);
        SurfacePtr mask;
        if (anim->transparency_mode == TM_MASK_FILE)
            mask = loadImage(anim->mask_name);
        anim->setupImage(surface.get(), mask.get());
        return;
    }
    // A string tag without any colour has no cell to draw.
    if (anim->cell_count <= 0 || !anim->source_name)
        return;
    const std::string& text = *anim->source_name;

    FontInfo f = info ? *info : sentence_font;
    if (anim->glyph_width >= 0) {
        f.setTateyokoMode(0);
        f.top_left = {anim->area_rect.x * screen_ratio2 / screen_ratio1, anim->area_rect.y * screen_ratio2 / screen_ratio1};
        if (anim->single_line)
            f.setLineArea(static_cast<int>(text.size() / 2 + 1));
        f.clear();
        const FontInfo::Pair old_pitch = f.pitch, old_size = f.font_size;
        f.pitch[0] = anim->glyph_pitch >= 0 ? anim->glyph_pitch
                                            : saturatedSum(old_pitch[0], -1LL * old_size[0], anim->glyph_width);
        f.pitch[1] = saturatedSum(old_pitch[1], -1LL * old_size[1], anim->glyph_height);
        f.font_size = {anim->glyph_width, anim->glyph_height};
        f.font_handle = nullptr;
    }
    // No font opens at a size below one pixel; drawing would end the game over one sprite.
    if (f.font_size[0] <= 0 || f.font_size[1] <= 0) {
        std::printf(" *** can't draw [%s] with glyphs of %d x %d ***\n", text.c_str(), f.font_size[0],
                    f.font_size[1]);
        return;
    }

    SDL_Rect area{0, 0, 0, 0};
    const int measure_cell = std::clamp(anim->cell_index, 0, anim->cell_count - 1);
    drawString(text, anim->cell_colors[measure_cell], f, false, nullptr, &area, nullptr);
    if (info)
        info->xy = f.xy;

    const long long width = static_cast<long long>(anim->cell_count) * area.w;
    if (width <= 0 || width > MAX_SURFACE_WIDTH || area.h == 0)
        return;
    anim->allocImage(static_cast<int>(width), area.h);
    if (!anim->image)
        return;
    anim->fill(0, 0, 0, 0);

    f.setRubyOnFlag(false);
    f.top_left = {0, 0};
    for (int i = 0; i < anim->cell_count; ++i) {
        f.clear();
        drawString(text, anim->cell_colors[i], f, false, nullptr, nullptr, anim);
        f.top_left[0] += anim->area_rect.w * screen_ratio2 / screen_ratio1;
    }
}

// Works on a copy, so the stored position stays relative. Drawing and dirty marking both use this
// result, which keeps the repainted area in step with where the layer appears.
SDL_Rect TovraneLabel::layerScreenArea(const AnimationInfo& anim) const
{
    SDL_Rect area = anim.area_rect;
    if (!anim.absolute_position) {
        area.x = static_cast<Sint16>(area.x + scaleToScreen(sentence_font.x()));
        area.y = static_cast<Sint16>(area.y + scaleToScreen(sentence_font.y()));
    }
    return area;
}

void TovraneLabel::drawTaggedSurface(SDL_Surface* target, AnimationInfo* anim, const SDL_Rect* clip)
{
    const SDL_Rect area = layerScreenArea(*anim);
    anim->blendOnSurface(target, area.x, area.y, clip, anim->opacity);
}

// Expects bg_layer.source_name to be set already. Colour names fill a screen-sized image and leave
// bg_kind at 0; anything else is loaded as a picture, and bg_kind becomes 2 only if that succeeds.
void TovraneLabel::createBackground()
{
    bg_kind = 0;
    const std::string name = bg_layer.source_name.value_or("");
    if (name == "white") {
        bg_layer.fill_color = {255, 255, 255};
    } else if (name == "black") {
        bg_layer.fill_color = {0, 0, 0};
    } else if (!name.empty() && name[0] == '#') {
        bg_layer.fill_color = readColor(name.c_str());
    } else {
        bg_layer.fill_color = {0, 0, 0};
        bg_layer.setImageName(name);
        parseTaggedString(&bg_layer);
        // Set after parsing, so that a transparency tag in the name cannot make the background
        // see-through or turn it into a string layer.
        bg_layer.transparency_mode = TM_OPAQUE;
        setupAnimationInfo(&bg_layer);
        if (bg_layer.image) {
            // A picture larger than the screen gets a negative offset and loses equal parts on
            // both sides: 800 pixels on a 640 screen start at -80.
            bg_layer.area_rect.x = static_cast<Sint16>((screen_width - bg_layer.image->w) / 2);
            bg_layer.area_rect.y = static_cast<Sint16>((screen_height - bg_layer.image->h) / 2);
            bg_kind = 2;
        }
        return;
    }
    bg_layer.area_rect.x = bg_layer.area_rect.y = 0;
    bg_layer.cell_count = 1;
    bg_layer.transparency_mode = TM_OPAQUE;
    bg_layer.allocImage(screen_width, screen_height);
    bg_layer.fill(bg_layer.fill_color[0], bg_layer.fill_color[1], bg_layer.fill_color[2], 255);
}

void TovraneLabel::useBuiltInCursorIfNone(AnimationInfo& cursor)
{
    // The "can't find file" lines of the missing images stay; the game still gets a sign that it
    // waits. Without a name the layer is saved as a missing cursor is, so saves stay the same.
    if (cursor.image || !builtInClickCursor())
        return;
    makeBuiltInCursor(cursor, scaleToScreen(sentence_font.font_size[1]));
    cursor.deleteImageName();
}

void TovraneLabel::loadCursor(int no, const char* str, int x, int y, bool absolute)
{
    AnimationInfo& cursor = cursor_layers[no];
    cursor.setImageName(str);
    cursor.area_rect.x = static_cast<Sint16>(x);
    cursor.area_rect.y = static_cast<Sint16>(y);
    parseTaggedString(&cursor);
    setupAnimationInfo(&cursor);
    if (filelog_flag && cursor.source_name)
        script_h.findAndAddLog(script_h.file_log, cursor.source_name->c_str(), true);
    useBuiltInCursorIfNone(cursor);
    cursor.absolute_position = absolute;
    if (cursor.image)
        cursor.shown = true;
    else
        cursor.remove();
}

// ---- The sprite commands: loading, clearing, moving, showing and stepping sprite layers.

int TovraneLabel::scaleToScreen(int value) const
{
    // The product is taken in 64 bits and the division drops the fraction towards zero: at 1 to 2,
    // both 5 and -5 lose their half and give 2 and -2.
    return static_cast<int>(static_cast<long long>(value) * screen_ratio1 / screen_ratio2);
}

// Records the area the layer covers at this moment, so a command that moves or replaces a layer
// calls it before the change, to erase the old picture, and again after it.
void TovraneLabel::markLayerDirty(const AnimationInfo& layer)
{
    dirty_rect.add(layerScreenArea(layer));
}

AnimationInfo* TovraneLabel::spriteAt(int no)
{
    if (no >= 0 && no < SPRITE_LAYER_COUNT)
        return &sprite_layers[no];
    std::printf(" *** sprite number %d is out of range ***\n", no);
    return nullptr;
}

// The whole argument list is read before the sprite number is checked, so a bad number still
// leaves the script at the next command.
int TovraneLabel::lspCommand()
{
    const bool show = !script_h.isName("lsph");
    const int no = script_h.readInt();
    const std::string name = script_h.readStr();
    const int x = script_h.readInt();
    const int y = script_h.readInt();
    // The end status tells whether a comma followed the last argument; without one the opacity is
    // 256.
    const int opacity = (script_h.getEndStatus() & END_COMMA) ? limitOpacity(script_h.readInt()) : 256;

    AnimationInfo* sprite = spriteAt(no);
    if (!sprite)
        return RESULT_CONTINUE;
    // The old area must be marked now, while the position and size of the previous image are still
    // in the layer.
    if (sprite->shown)
        markLayerDirty(*sprite);
    sprite->shown = show;
    sprite->setImageName(name);
    sprite->area_rect.x = static_cast<Sint16>(scaleToScreen(x));
    sprite->area_rect.y = static_cast<Sint16>(scaleToScreen(y));
    sprite->opacity = opacity;
    parseTaggedString(sprite);
    setupAnimationInfo(sprite);
    if (sprite->shown)
        markLayerDirty(*sprite);
    return RESULT_CONTINUE;
}

int TovraneLabel::cspCommand()
{
    const int no = script_h.readInt();
    // Clearing all sprites also parks each named one off the screen.
    auto clear = [&](int sprite_no, bool park) {
        AnimationInfo& sprite = sprite_layers[sprite_no];
        unlinkSpriteButtons(*this, sprite_no);
        // Marked before parking and removal, since afterwards the area where the sprite was
        // visible is lost.
        if (sprite.shown)
            markLayerDirty(sprite);
        if (park && sprite.image_name) {
            sprite.area_rect.x = static_cast<Sint16>(scaleToScreen(-1000));
            sprite.area_rect.y = static_cast<Sint16>(scaleToScreen(-1000));
        }
        sprite.remove();
    };
    if (no == -1) {
        for (int i = 0; i < SPRITE_LAYER_COUNT; ++i)
            clear(i, true);
    } else if (spriteAt(no)) {
        clear(no, false);
    }
    return RESULT_CONTINUE;
}

int TovraneLabel::mspCommand()
{
    const bool absolute = script_h.isName("amsp");
    const int no = script_h.readInt();
    const int x = script_h.readInt();
    const int y = script_h.readInt();
    const bool has_opacity = script_h.getEndStatus() & END_COMMA;
    const int opacity = has_opacity ? script_h.readInt() : 0;

    AnimationInfo* sprite = spriteAt(no);
    if (!sprite)
        return RESULT_CONTINUE;
    markLayerDirty(*sprite);
    if (absolute) {
        sprite->area_rect.x = static_cast<Sint16>(scaleToScreen(x));
        sprite->area_rect.y = static_cast<Sint16>(scaleToScreen(y));
    } else {
        sprite->area_rect.x = static_cast<Sint16>(sprite->area_rect.x + scaleToScreen(x));
        sprite->area_rect.y = static_cast<Sint16>(sprite->area_rect.y + scaleToScreen(y));
    }
    if (has_opacity)
        sprite->opacity = limitOpacity(absolute ? opacity : saturatedSum(sprite->opacity, opacity));
    markLayerDirty(*sprite);
    return RESULT_CONTINUE;
}

int TovraneLabel::vspCommand()
{
    const int no = script_h.readInt();
    const int flag = script_h.readInt();
    if (AnimationInfo* sprite = spriteAt(no)) {
        // Only 1 shows the sprite; any other value hides it. The position does not change, so one
        // mark covers both appearing and vanishing.
        sprite->shown = flag == 1;
        markLayerDirty(*sprite);
    }
    return RESULT_CONTINUE;
}

int TovraneLabel::cellCommand()
{
    const int no = script_h.readInt();
    const int cell = script_h.readInt();
    if (AnimationInfo* sprite = spriteAt(no)) {
        sprite->setCell(cell);
        markLayerDirty(*sprite);
    }
    return RESULT_CONTINUE;
}
