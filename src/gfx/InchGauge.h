// The step gauge beside the playfield, which also draws the two border strips.
#pragma once

#include "gfx/GfxObject.h"

class CInchGauge : public CGfxObject
{
  public:
    CInchGauge();
    ~CInchGauge();
    CInchGauge(const CInchGauge&) = delete;
    CInchGauge& operator=(const CInchGauge&) = delete;

    // Counts one step: 1..20, then round again from 1; reaching 20 sets m_full.
    void Step();
    void Draw(SDL_Surface* screen) override;

    SDL_Surface* m_gaugeImage; // each null when its picture could not be loaded
    SDL_Surface* m_border1;
    SDL_Surface* m_border2;
    uint32_t m_count;
    bool m_full; // stays set past 20 until the rules clear it
};
