// The day's seed and the calendar arithmetic around it: pure integer
// arithmetic, independent of the C library's time zone and locale.
#include "run/Daily.h"
#include <cstdio>

namespace
{

bool LeapYear(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int MonthLength(int year, int month)
{
    static const int lengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && LeapYear(year) ? 29 : lengths[month - 1];
}

} // namespace

uint32_t DaySeed(const Day& day)
{
    const std::string text = DayText(day);
    uint32_t hash = 2166136261u;
    for (const char c : text) {
        hash ^= uint8_t(c);
        hash *= 16777619u;
    }
    return hash;
}

uint32_t DaySeed(int year, int month, int day)
{
    return DaySeed(Day{year, month, day});
}

std::string DayText(const Day& day)
{
    char text[16];
    snprintf(text, sizeof text, "%04d-%02d-%02d", day.year % 10000, day.month % 100, day.day % 100);
    return text;
}

bool ReadDay(const std::string& text, Day& day)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return false;
    int fields[3] = {0, 0, 0};
    const int starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
    for (int f = 0; f < 3; ++f) {
        for (int i = starts[f]; i < starts[f] + lengths[f]; ++i) {
            if (text[i] < '0' || text[i] > '9')
                return false;
            fields[f] = fields[f] * 10 + (text[i] - '0');
        }
    }
    if (fields[0] < 1970 || fields[1] < 1 || fields[1] > 12 || fields[2] < 1 ||
        fields[2] > MonthLength(fields[0], fields[1]))
        return false;
    day = Day{fields[0], fields[1], fields[2]};
    return true;
}

// Howard Hinnant's days-from-civil and civil-from-days, in eras of 400 years
// so that every division is of a non-negative number.
int64_t DayNumber(const Day& day)
{
    const int64_t year = day.year - (day.month <= 2);
    const int64_t era = (year >= 0 ? year : year - 399) / 400;
    const int64_t yearOfEra = year - era * 400;
    const int64_t dayOfYear = (153 * (day.month + (day.month > 2 ? -3 : 9)) + 2) / 5 + day.day - 1;
    const int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

Day DayFromNumber(int64_t number)
{
    number += 719468;
    const int64_t era = (number >= 0 ? number : number - 146096) / 146097;
    const int64_t dayOfEra = number - era * 146097;
    const int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const int64_t shifted = (5 * dayOfYear + 2) / 153;
    const int day = int(dayOfYear - (153 * shifted + 2) / 5 + 1);
    const int month = int(shifted < 10 ? shifted + 3 : shifted - 9);
    return Day{int(yearOfEra + era * 400 + (month <= 2)), month, day};
}

Day DayOfTime(int64_t seconds)
{
    // Floor division: a moment before 1970 belongs to the day it falls in.
    const int64_t number = seconds >= 0 ? seconds / 86400 : -((-seconds + 86399) / 86400);
    return DayFromNumber(number);
}

Day AddDays(const Day& day, int64_t days)
{
    return DayFromNumber(DayNumber(day) + days);
}
