// The field of the day: a seed made from a date, the same for every player
// on every build, so that the day's first field is everyone's.
#pragma once

#include <cstdint>
#include <string>

// A date of the proleptic Gregorian calendar, as UTC counts days.
struct Day {
    int year = 1970;
    int month = 1; // 1 to 12
    int day = 1;   // 1 to the month's length
    bool operator==(const Day& other) const
    {
        return year == other.year && month == other.month && day == other.day;
    }
};

// The day's seed: 32-bit FNV-1a (offset basis 2166136261, prime 16777619)
// over the ten ASCII characters of the date written "YYYY-MM-DD", in integer
// arithmetic only, so every platform makes the same. A game of the day is an
// ordinary run with this seed and no draws before level 1's field.
uint32_t DaySeed(const Day& day);
uint32_t DaySeed(int year, int month, int day);

// "YYYY-MM-DD", with the year written in four digits (years 0 to 9999).
std::string DayText(const Day& day);
// Reads exactly "YYYY-MM-DD" of a date that exists, years 1970 to 9999;
// false, `day` untouched, for anything else.
bool ReadDay(const std::string& text, Day& day);
// The UTC date of a moment, in seconds since 1970-01-01 00:00 UTC.
Day DayOfTime(int64_t seconds);
// The date `days` days after (or before, when negative) `day`.
Day AddDays(const Day& day, int64_t days);
// Days since 1970-01-01 of `day`, and back.
int64_t DayNumber(const Day& day);
Day DayFromNumber(int64_t number);
