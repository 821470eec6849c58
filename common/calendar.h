#pragma once

namespace obsgrid {

// A month of the calendar, as --month names it.
struct YearMonth {
    int year = 0;   // 1 to 9999
    int month = 0;  // 1 to 12
};

// The days of a month in the standard calendar of time series files: Julian
// before the reform of October 1582 (which dropped ten days), Gregorian after.
constexpr int daysInMonth(YearMonth m) {
    constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (m.year == 1582 && m.month == 10) return 21;
    if (m.month != 2) return days[m.month - 1];
    const bool julian = m.year < 1582 || (m.year == 1582 && m.month < 10);
    const bool leap =
        julian ? m.year % 4 == 0 : (m.year % 4 == 0 && m.year % 100 != 0) || m.year % 400 == 0;
    return leap ? 29 : 28;
}

// A day of the calendar, as --epoch names it.
struct CalendarDate {
    int year = 0;   // 1 to 9999
    int month = 0;  // 1 to 12
    int day = 0;    // 1 to 31
    bool operator==(const CalendarDate&) const = default;
};

inline constexpr CalendarDate firstDay(YearMonth m) { return {m.year, m.month, 1}; }

// Whether the date is a day of the standard calendar: 5 to 14 October 1582 are not.
constexpr bool isRealDate(CalendarDate d) {
    if (d.year < 1 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1) return false;
    if (d.year == 1582 && d.month == 10) return d.day <= 4 || (d.day >= 15 && d.day <= 31);
    return d.day <= daysInMonth({d.year, d.month});
}

// The day's number in the standard calendar (the Julian day number at noon),
// so that the difference of two is the days between them.
constexpr long dayNumber(CalendarDate d) {
    const bool julian = d.year < 1582 || (d.year == 1582 && (d.month < 10 ||
                                                             (d.month == 10 && d.day < 15)));
    const long a = (14 - d.month) / 12;
    const long y = d.year + 4800 - a;
    const long m = d.month + 12 * a - 3;
    const long days = d.day + (153 * m + 2) / 5 + 365 * y + y / 4;
    return julian ? days - 32083 : days - y / 100 + y / 400 - 32045;
}

// The date of a day number, the inverse of dayNumber.
constexpr CalendarDate dateOfDayNumber(long j) {
    long f = j + 1401;
    if (j >= 2299161) f += (((4 * j + 274277) / 146097) * 3) / 4 - 38;
    const long e = 4 * f + 3;
    const long h = 5 * ((e % 1461) / 4) + 2;
    const int day = static_cast<int>((h % 153) / 5 + 1);
    const int month = static_cast<int>((h / 153 + 2) % 12 + 1);
    const int year = static_cast<int>(e / 1461 - 4716 + (14 - month) / 12);
    return {year, month, day};
}

// The date of the month's day `index`, counted from 0 (the month's days in
// order, as the report's day lines are).
constexpr CalendarDate dateInMonth(YearMonth m, int index) {
    int day = index + 1;
    if (m.year == 1582 && m.month == 10 && day > 4) day += 10;
    return {m.year, m.month, day};
}

}  // namespace obsgrid
