// The step gauge beside the playfield, which also draws the two border strips.
#include "gfx/InchGauge.h"
#include "gfx/LoadImage.h"

namespace
{

const uint32_t FullCount = 20;

void Blit(SDL_Surface* picture, SDL_Surface* screen, int x, int y)
{
    if (!picture)
        return;
    SDL_Rect destination = {Sint16(x), Sint16(y), 0, 0};
    SDL_UpperBlit(picture, nullptr, screen, &destination);
}

// Per-surface alpha off; the magenta colour key stays in force. Only for
// pictures that loaded.
void MakeOpaque(SDL_Surface* picture)
{
    if (picture)
        SDL_SetAlpha(picture, 0, 255);
}

} // namespace

CInchGauge::CInchGauge()
{
    m_x = 290;
    m_y = 159;
    m_full = false;
    m_count = 0;
    m_gaugeImage = LoadImage("Gauge.bmp");
    m_border1 = LoadImage("Border1.bmp");
    m_border2 = LoadImage("Border2.bmp");
    MakeOpaque(m_gaugeImage);
    MakeOpaque(m_border1);
    MakeOpaque(m_border2);
}

CInchGauge::~CInchGauge()
{
    SDL_FreeSurface(m_gaugeImage);
    SDL_FreeSurface(m_border1);
    SDL_FreeSurface(m_border2);
}

void CInchGauge::Step()
{
    ++m_count;
    if (m_count == FullCount)
        m_full = true;
    else if (m_count > FullCount)
        m_count = 1;
}

void CInchGauge::Draw(SDL_Surface* screen)
{
    Blit(m_border1, screen, 0, 216);
    Blit(m_border2, screen, 288, 0);
    Blit(m_gaugeImage, screen, m_x, m_y);

    // One yellow line per step, the bar growing upward with a gap row between lines.
    Uint32 yellow = SDL_MapRGB(screen->format, 255, 255, 0);
    for (uint32_t i = 0; i < m_count; ++i) {
        SDL_Rect line = {Sint16(m_x + 6), Sint16(m_y + 50 - 2 * int(i)), 7, 1};
        SDL_FillRect(screen, &line, yellow);
    }
}
