// Most-recently-used glyph cache: a hash lookup, a hit moves to the front, a miss when full
// reuses the least recently used entry.
#include "text/GlyphCache.h"

#include <functional>
#include <iterator>

// Keeps rendered glyphs in a list ordered by use, with a hash index from font and code to list
// nodes. The index can hold iterators because splice relinks nodes without invalidating them. A
// returned surface belongs to the cache and may be replaced by a later miss, so callers must not
// free or keep it.
size_t GlyphCache::KeyHash::operator()(const Key& key) const
{
    return std::hash<const void*>()(key.font) ^ (static_cast<size_t>(key.code) * 0x9E3779B97F4A7C15ull);
}

const GlyphCache::Entry& GlyphCache::mostRecent(int rank) const
{
    return *std::next(by_recency_.begin(), rank);
}

SDL_Surface* GlyphCache::renderGlyph(TTF_Font* font, uint16_t code)
{
    if (!font)
        return nullptr;
    const Key key{font, code};
    if (auto found = index_.find(key); found != index_.end()) {
        by_recency_.splice(by_recency_.begin(), by_recency_, found->second);
        return found->second->surface.get();
    }
    if (size() < SIZE) {
        by_recency_.emplace_front();
    } else {
        const Entry& oldest = by_recency_.back();
        index_.erase(Key{oldest.font, oldest.code});
        by_recency_.splice(by_recency_.begin(), by_recency_, std::prev(by_recency_.end()));
    }
    Entry& entry = by_recency_.front();
    entry.code = code;
    entry.font = font;
    const SDL_Color white{255, 255, 255, 0}, black{0, 0, 0, 0};
    entry.surface.reset(TTF_RenderGlyph_Shaded(font, code, white, black));
    entry.plain.reset();
    entry.turned.reset();
    index_.emplace(key, by_recency_.begin());
    return entry.surface.get();
}

const GlyphRuns* GlyphCache::glyphRuns(TTF_Font* font, uint16_t code, bool rotate)
{
    if (!renderGlyph(font, code))
        return nullptr;
    Entry& entry = by_recency_.front();  // the glyph just found or rendered
    std::optional<GlyphRuns>& runs = rotate ? entry.turned : entry.plain;
    if (!runs) {
        SurfaceLock lock(entry.surface.get());
        runs = lock.ok() ? GlyphRuns::of(entry.surface.get(), rotate) : GlyphRuns();
    }
    return &*runs;
}
