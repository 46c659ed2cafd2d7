// Transition effects: starting one, a step per tick, the frame of every effect type (shutters,
// curtains, scrolls, fades, masks, mosaics, shakes), and print. Composition is TovraneLabel_refresh's.
#include "engine/TovraneLabel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>

#include "graphics/Clip.h"

namespace {

constexpr int EFFECT_NONE = 0;
constexpr int EFFECT_INSTANT = 1;
constexpr int EFFECT_CROSSFADE = 10;
constexpr int EFFECT_MASK_FADE = 15;
constexpr int EFFECT_MASK_CROSSFADE = 18;
constexpr int EFFECT_SHAKE_VERTICAL = 100;
constexpr int EFFECT_SHAKE_HORIZONTAL = 101;
constexpr int EFFECT_SHAKE_RANDOM = 102;

// Displays show 60 to 144 frames a second; drawing steps faster only burns the processor.
constexpr Uint32 EFFECT_STEP_MS = 8;

bool isKnownType(int type)
{
    return (type >= EFFECT_NONE && type <= EFFECT_MASK_CROSSFADE) ||
           (type >= EFFECT_SHAKE_VERTICAL && type <= EFFECT_SHAKE_RANDOM);
}

bool usesMask(int type)
{
    return type == EFFECT_MASK_FADE || type == EFFECT_MASK_CROSSFADE;
}

// The fades, and the unknown types drawn as a cross-fade.
bool blends(int type)
{
    return type == EFFECT_CROSSFADE || usesMask(type) || !isKnownType(type);
}

// Scrolls and mosaics redraw the whole screen on every frame.
bool coversWholeScreen(int type)
{
    return (type >= 11 && type <= 14) || type == 16 || type == 17;
}

// A horizontal shake leaves the strip it uncovers as the step before drew it.
bool buildsOnPreviousStep(int type)
{
    return type == EFFECT_SHAKE_HORIZONTAL;
}

// t × n / T without overflow for long effects.
int share(int t, long long n, int duration)
{
    return static_cast<int>(static_cast<long long>(t) * n / duration);
}

// A shake offset truncated toward zero; one beyond the screen moves the picture off it, however far.
int shakeOffset(double offset, int width, int height)
{
    const double beyond = 2.0 * std::max(width, height);
    return static_cast<int>(std::clamp(offset, -beyond, beyond));
}

void fillBlack(SDL_Surface* surface)
{
    SDL_FillRect(surface, nullptr, 0);
}

}  // namespace

int TovraneLabel::setEffect(int effect_no)
{
    if (effect_no == EFFECT_NONE)
        return RESULT_CONTINUE;
    wait_flags = EV_EFFECT;
    effect_counter = 0;
    advancePhase(0);
    return RESULT_WAIT | RESULT_REREAD;
}

int TovraneLabel::doEffect(int effect_id, int scene_kind)
{
    const Uint32 now = SDL_GetTicks();
    if (effect_counter == 0)
        effect_last_ticks = now - 1;
    effect_step = static_cast<int>(now - effect_last_ticks);
    effect_last_ticks = now;

    const EffectLink& effect = getEffect(effect_id);
    int type = effect.effect;
    if (effect_cut_flag && skip_mode)
        type = EFFECT_INSTANT;

    if (effect_counter == 0) {
        if (type == EFFECT_INSTANT && scene_kind != EFFECT_SCENE_PREPARED)
            return showSceneAtOnce();
        beginEffect(effect_id, effect, type, scene_kind);
    }
    // A shake samples its oscillation at least about four times per cycle.
    const int amplitude = effect.number;
    if ((type == EFFECT_SHAKE_VERTICAL || type == EFFECT_SHAKE_HORIZONTAL) && amplitude > 0)
        effect_step = std::min(effect_step, std::max(1, effect.duration / 4 / amplitude));

    // Steps come faster than a display shows frames: one it would not show is not drawn, unless
    // later steps build on it. The one that ends the effect is always shown.
    const bool ends = type == EFFECT_INSTANT || effect_counter + effect_step >= effect.duration;
    const bool shown = type != EFFECT_NONE && (ends || display.admitPacedFrame());
    if (shown || buildsOnPreviousStep(type))
        drawEffectFrame(effect, type, effect_counter, usesMask(type) ? effectMask(effect_id, effect, false) : nullptr);
    effect_counter += effect_step;

    if (ends)
        return finishEffect(type);
    if (shown)
        flush(0, nullptr, false, false);
    return RESULT_WAIT | RESULT_REREAD;
}

int TovraneLabel::effectStepPause() const
{
    const Uint32 since = SDL_GetTicks() - effect_last_ticks;
    return since >= EFFECT_STEP_MS ? 0 : static_cast<int>(EFFECT_STEP_MS - since);
}

void TovraneLabel::beginEffect(int effect_id, const EffectLink& effect, int type, int scene_kind)
{
    const IntRect screen = IntRect::ofSurface(accumulation_surface.get());
    // An instant change shows no step between the pictures, so it never reads the old one.
    if (type != EFFECT_INSTANT)
        copyArea(accumulation_surface.get(), effect_src_surface.get(), screen, 0, 0, screen);
    if (scene_kind != EFFECT_SCENE_PREPARED)
        refreshSurface(effect_dst_surface.get(), nullptr, refreshMode());
    effect_planes.forget();
    if (usesMask(type))
        effectMask(effect_id, effect, true);
    if (blends(type))
        prepareEffectBlend(usesMask(type) ? effectMask(effect_id, effect, false) : nullptr);
    if (coversWholeScreen(type))
        dirty_rect.fill(screen_width, screen_height);
}

// No step between shows the old picture, so the new scene is composed straight into it.
int TovraneLabel::showSceneAtOnce()
{
    effect_planes.forget();
    const SDL_Rect box = dirty_rect.bounding_box;
    refreshSurface(accumulation_surface.get(), &box, refreshMode());
    flush(0, nullptr, true, false);
    effect_counter = 0;
    wait_flags = EV_IDLE;
    return RESULT_CONTINUE;
}

int TovraneLabel::finishEffect(int type)
{
    effect_planes.forget();
    const IntRect box = IntRect::of(dirty_rect.bounding_box);
    copyArea(effect_dst_surface.get(), accumulation_surface.get(), box, box.x, box.y, box);
    if (type != EFFECT_NONE)
        flush(0, nullptr, true, false);
    if (type == EFFECT_INSTANT)
        effect_counter = 0;
    wait_flags = EV_IDLE;
    return RESULT_CONTINUE;
}

void TovraneLabel::drawEffectFrame(const EffectLink& effect, int type, int t, SDL_Surface* mask)
{
    if (!isKnownType(type)) {
        std::printf("effect No. %d is not implemented. Crossfade is substituted for that.\n", type);
        type = EFFECT_CROSSFADE;
    }
    const int duration = effect.duration;
    SDL_Surface* out = accumulation_surface.get();
    SDL_Surface* old_picture = effect_src_surface.get();
    SDL_Surface* scene = effect_dst_surface.get();
    // Without a duration the effect ends at this step and shows only the new scene.
    if (duration <= 0 || !out || !old_picture || !scene)
        return;
    const int W = screen_width, H = screen_height;
    const SDL_Rect clip = dirty_rect.bounding_box;
    const IntRect limit = IntRect::of(clip);
    const IntRect whole{0, 0, W, H};
    auto copyNew = [&](int x, int y, int w, int h) { copyArea(scene, out, {x, y, w, h}, x, y, limit); };
    // A band across the screen at `pos` along the moving axis, `size` thick.
    auto copyBand = [&](bool vertical, int pos, int size) {
        if (vertical)
            copyNew(0, pos, W, size);
        else
            copyNew(pos, 0, size, H);
    };
    const int shutter_unit = std::max(1, 16 * screen_ratio1 / screen_ratio2);
    const int curtain_unit = std::max(1, 24 * screen_ratio1 / screen_ratio2);

    switch (type) {
    case 2:
    case 3:
    case 4:
    case 5: {
        // Shutters: one band per unit grows from each unit's start (2, 4) or end (3, 5).
        const bool vertical = type >= 4, reverse = type == 3 || type == 5;
        const int length = vertical ? H : W;
        const int size = share(t, shutter_unit, duration);
        for (int i = reverse ? 1 : 0; reverse ? i <= length / shutter_unit : i < length / shutter_unit; ++i)
            copyBand(vertical, reverse ? i * shutter_unit - size - 1 : i * shutter_unit, size);
        break;
    }
    case 6:
    case 7:
    case 8:
    case 9: {
        // Curtains: the bands open one after the other across the screen.
        const bool vertical = type >= 8, reverse = type == 7 || type == 9;
        const int length = vertical ? H : W;
        const int total = share(t, 2LL * curtain_unit, duration);
        for (int i = 0; i <= length / curtain_unit; ++i) {
            int size = total - i * curtain_unit * curtain_unit / length;
            if (type == 7)
                size = std::min(size, curtain_unit);
            if (size >= 0)
                copyBand(vertical, reverse ? length - i * curtain_unit - size : i * curtain_unit, size);
        }
        break;
    }
    case 11:
    case 12:
    case 13:
    case 14: {
        // Scrolls: the old picture moves out while the new scene follows it in.
        const bool vertical = type >= 13;
        const int d = share(t, vertical ? H : W, duration);
        const bool forward = type == 11 || type == 13;  // to the right, or down
        const IntRect old_part = vertical ? IntRect{0, forward ? 0 : d, W, H - d} : IntRect{forward ? 0 : d, 0, W - d, H};
        const IntRect new_part = vertical ? IntRect{0, forward ? H - d - 1 : 0, W, d}
                                          : IntRect{forward ? W - d - 1 : 0, 0, d, H};
        const int old_at = forward ? d : 0;
        const int new_at = forward ? 0 : (vertical ? H : W) - d - 1;
        copyArea(old_picture, out, old_part, vertical ? 0 : old_at, vertical ? old_at : 0, limit);
        copyArea(scene, out, new_part, vertical ? 0 : new_at, vertical ? new_at : 0, limit);
        break;
    }
    case EFFECT_CROSSFADE:
        alphaBlend(nullptr, 1, share(t, 256, duration), &clip);
        break;
    case EFFECT_MASK_FADE:
    case EFFECT_MASK_CROSSFADE:
        if (!mask)
            alphaBlend(nullptr, 1, share(t, 256, duration), &clip);
        else if (type == EFFECT_MASK_FADE)
            alphaBlend(mask, 3, share(t, 256, duration), &clip);
        else
            alphaBlend(mask, 4, share(t, 512, duration), &clip);
        break;
    case 16:
        generateMosaic(old_picture, 5 - share(t, 6, duration));
        break;
    case 17:
        generateMosaic(scene, share(t, 6, duration));
        break;
    case EFFECT_SHAKE_VERTICAL:
    case EFFECT_SHAKE_HORIZONTAL: {
        const int a = effect.number;
        const int s = 12 * screen_ratio1 / screen_ratio2;
        const double phase = 2.0 * std::numbers::pi * a * t / duration;
        const int offset = shakeOffset(std::sin(phase) * s * a * (duration - t) / duration, W, H);
        if (type == EFFECT_SHAKE_VERTICAL) {
            fillBlack(out);
            copyArea(scene, out, whole, 0, offset, limit);
        } else {
            // The strip left uncovered keeps the previous frame.
            copyArea(scene, out, whole, offset, 0, limit);
        }
        break;
    }
    case EFFECT_SHAKE_RANDOM: {
        const int a = effect.number;
        auto pick = [] { return static_cast<int>(3.0 * std::rand() / 2147483648.0); };
        const int x = shakeOffset((2.0 * pick() - 2) * a, W, H);
        const int y = shakeOffset((2.0 * pick() - 2) * a, W, H);
        fillBlack(out);
        copyArea(scene, out, whole, x, y, limit);
        break;
    }
    default:  // none and instant draw nothing per frame
        break;
    }
}

void TovraneLabel::generateMosaic(SDL_Surface* src, int level)
{
    SDL_Surface* out = accumulation_surface.get();
    if (!src || !out || src->format->BytesPerPixel != 2 || out->format->BytesPerPixel != 2)
        return;
    // The coarsest block is half the screen's width, at whatever size the picture is composed.
    const int coarsest = std::max(1, screen_width / 2);
    const int block = std::max(1, level > 0 ? coarsest >> std::min(level, 8) : coarsest);
    const int W = std::min({screen_width, out->w, src->w});
    const int H = std::min({screen_height, out->h, src->h});
    SurfaceLock src_lock(src), out_lock(out);
    if (!src_lock.ok() || !out_lock.ok())
        return;
    // Blocks are laid from the bottom-left corner, each in the colour of its bottom-left pixel.
    for (int y = H - 1; y >= 0; y -= block) {
        const int bh = std::min(block, y + 1);
        for (int x = 0; x < W; x += block) {
            const int bw = std::min(block, W - x);
            const uint16_t colour = rowRGB565(src, y)[x];
            for (int row = y - bh + 1; row <= y; ++row)
                std::fill_n(rowRGB565(out, row) + x, bw, colour);
        }
    }
}

SDL_Surface* TovraneLabel::effectMask(int effect_id, const EffectLink& effect, bool load)
{
    AnimationInfo& mask = effect_masks[effect_id];
    // A new name on the same effect (the command's own arguments) brings its own mask.
    if (load && (!mask.image || mask.image_name != effect.image_name)) {
        mask.remove();
        if (!effect.image_name.empty()) {
            mask.setImageName(effect.image_name);
            parseTaggedString(&mask);
            setupAnimationInfo(&mask);
        }
    }
    return mask.image.get();
}

TovraneLabel::EffectArguments TovraneLabel::readEffectArguments()
{
    EffectLink read;
    if (readEffect(read) == 1)
        return {read.effect, read.effect};
    tmp_effect.effect = read.effect;
    tmp_effect.duration = read.duration;
    tmp_effect.image_name = read.image_name;
    return {read.effect, -2};
}

int TovraneLabel::runEffect(const EffectArguments& arguments, int scene_kind)
{
    if (wait_flags & EV_EFFECT)
        return doEffect(arguments.id, scene_kind);
    return setEffect(arguments.number);
}

int TovraneLabel::printCommand()
{
    // A running window-erase effect returns its step and the command is executed again.
    if (const int result = leaveTextDisplayMode())
        return result;
    return runEffect(readEffectArguments(), EFFECT_SCENE_COMPOSE);
}
