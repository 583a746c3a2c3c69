// What each part of makedata makes: the seven pictures and the five sounds.
#pragma once

#include "Canvas.h"
#include <cstdint>
#include <vector>

// Tiles.cpp
Canvas tiles();

// Sprites.cpp
Canvas beetle();
Canvas cursor();
Canvas gauge();
Canvas lowerBorder();
Canvas rightBorder();
Canvas pause();

// Sounds.cpp: samples at 22050 Hz, any scale; finishWav fades the ends and
// scales the loudest sample to `peak`.
using Sound = std::vector<double>;
Sound gameOver();
Sound points();
Sound rotate();
Sound tunnel();
Sound newLevel();
std::vector<uint8_t> finishWav(Sound s, double peak);
