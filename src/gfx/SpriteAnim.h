// A sprite sheet: columns of equal cells from left to right, animation frames
// from top to bottom.
#pragma once

#include "gfx/Sprite.h"

class CSpriteAnim : public CSprite
{
  public:
    explicit CSpriteAnim(const char* fileName);
    CSpriteAnim(const char* fileName, int frames);
    CSpriteAnim(const char* fileName, int frames, int columns);

    // Draws cell (m_column, m_frame), then moves on to the next frame when animating.
    void Draw(SDL_Surface* screen) override;

    int32_t m_frameCount;
    int32_t m_columnCount;
    int32_t m_column;
    int32_t m_frame;
    bool m_animate;
};
