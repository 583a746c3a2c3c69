// A sprite sheet: columns of equal cells from left to right, animation frames
// from top to bottom.
#include "gfx/SpriteAnim.h"

CSpriteAnim::CSpriteAnim(const char* fileName) : CSpriteAnim(fileName, 1, 1) {}

CSpriteAnim::CSpriteAnim(const char* fileName, int frames) : CSpriteAnim(fileName, frames, 1) {}

CSpriteAnim::CSpriteAnim(const char* fileName, int frames, int columns)
    : CSprite(fileName), m_frameCount(frames), m_columnCount(columns), m_column(0), m_frame(0),
      m_animate(false)
{
    // Truncating division: pixel rows or columns left over at the bottom or
    // right of a sheet are never shown.
    m_width /= columns;
    m_height /= frames;
}

void CSpriteAnim::Draw(SDL_Surface* screen)
{
    if (m_image) {
        SDL_Rect source = {Sint16(m_width * m_column), Sint16(m_height * m_frame), Uint16(m_width),
                           Uint16(m_height)};
        SDL_Rect destination = {Sint16(m_x), Sint16(m_y), 0, 0};
        SDL_UpperBlit(m_image, &source, screen, &destination);
    }
    if (m_animate) {
        ++m_frame;
        if (uint32_t(m_frame) >= uint32_t(m_frameCount))
            m_frame = 0;
    }
}
