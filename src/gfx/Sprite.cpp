// A picture drawn whole at its position.
#include "gfx/Sprite.h"
#include "gfx/LoadImage.h"

CSprite::CSprite(const char* fileName) : m_image(LoadImage(fileName)), m_width(0), m_height(0)
{
    // A picture that failed to load has no size; the owner sees the null
    // image and gives up before anything is drawn.
    if (m_image) {
        m_width = m_image->w;
        m_height = m_image->h;
    }
}

CSprite::~CSprite()
{
    SDL_FreeSurface(m_image);
}

void CSprite::Draw(SDL_Surface* screen)
{
    if (!m_image)
        return;
    SDL_Rect destination = {Sint16(m_x), Sint16(m_y), 0, 0};
    SDL_UpperBlit(m_image, nullptr, screen, &destination);
}
