// A game's whole state of play, taken and put back, for the run finder to
// try a way and take it back.
#pragma once

#include "app/Game.h"
#include "gfx/Grid.h"
#include "platform/Platform.h"
#include "playfield/Cell.h"
#include <cstddef>
#include <cstdint>

// Everything a frame of play reads or writes, so that a way tried can be
// taken back. The random numbers are told by how many were drawn.
struct Snapshot {
    Cell cells[GridColumns][GridRows];
    bool exitRequired;
    int32_t startCol, startRow;
    float fx, fy;
    int32_t x, y, heading, beetleCol, beetleRow;
    bool entering;
    uint32_t gaugeCount;
    bool gaugeFull;
    uint32_t level, score, bonus, needed;
    bool fast, paused, menu, running;
    int32_t cursorCol, cursorRow;
    uint8_t buttons[ButtonCount];
    uint32_t frame;
    uint64_t draws; // rand() draws made, kept by whoever takes the snapshot
    size_t events;  // the run's events up to here, the same

    void Take(const CGame& g);
    void Put(CGame& g) const;
};
