// A picture drawn whole at its position.
#pragma once

#include "gfx/GfxObject.h"

class CSprite : public CGfxObject
{
  public:
    explicit CSprite(const char* fileName);
    ~CSprite();
    CSprite(const CSprite&) = delete;
    CSprite& operator=(const CSprite&) = delete;

    void Draw(SDL_Surface* screen) override;

    SDL_Surface* m_image; // null when the picture could not be loaded
    int32_t m_width;
    int32_t m_height;
};
