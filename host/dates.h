// Dates and date-times of BDAY and REV values in the one form a reader
// knows: ISO 8601 extended (1980-03-22, 1996-04-15T23:10:00Z).  Cards write
// them in basic or extended form (19800322, 19960415T231000Z,
// 1996-04-15T23:10:00+01:00); a value that is no such date, or only part of
// one (vCard 4.0's --0322), is shown as written.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vcfhost {

// Whether the values of a property are dates, by its label identifier.
bool IsDateLabel(std::int32_t label);

// The extended form of a complete calendar date, optionally with a time of
// day (hours and minutes at least; seconds and a fraction kept as given)
// and a zone (Z, +hh, +hhmm, +hh:mm; written Z or +hh:mm).  False, and `iso`
// unchanged, when `value` (blanks around it aside) is anything else or a
// field is out of range (month 13, 30 February, hour 24).
bool IsoDate(std::string_view value, std::string *iso);

}  // namespace vcfhost
