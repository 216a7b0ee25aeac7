// Reading a date or date-time field by field: each field is a fixed number
// of digits, the separators of the extended form are optional between them,
// and every field is checked against its range before anything is written.
#include "host/dates.h"

namespace vcfhost {
namespace {

struct Reader {
  std::string_view s;
  std::size_t at = 0;

  bool AtEnd() const { return at == s.size(); }
  bool Eat(char c) {
    if (at < s.size() && s[at] == c) {
      ++at;
      return true;
    }
    return false;
  }
  char Peek() const { return at < s.size() ? s[at] : '\0'; }
  // `n` digits as a number; false (nothing taken) when fewer follow.
  bool Digits(int n, int *value) {
    if (s.size() - at < static_cast<std::size_t>(n)) return false;
    int v = 0;
    for (int i = 0; i < n; ++i) {
      const char c = s[at + static_cast<std::size_t>(i)];
      if (c < '0' || c > '9') return false;
      v = v * 10 + (c - '0');
    }
    at += static_cast<std::size_t>(n);
    *value = v;
    return true;
  }
};

int DaysIn(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// The extended form as it is read: the fixed fields in a small buffer and
// the fraction of a second (of any length) as a view of the value, so that
// nothing is allocated until a whole date has been read.
struct Written {
  char head[20];  // yyyy-mm-ddThh:mm:ss
  std::size_t headLength = 0;
  std::string_view fraction;  // its digits; the '.' is written before them
  char zone[6];               // Z or +hh:mm
  std::size_t zoneLength = 0;

  void Head(char c) { head[headLength++] = c; }
  void Head2(int v) {
    Head(static_cast<char>('0' + v / 10));
    Head(static_cast<char>('0' + v % 10));
  }
  void Zone(char c) { zone[zoneLength++] = c; }
  void Zone2(int v) {
    Zone(static_cast<char>('0' + v / 10));
    Zone(static_cast<char>('0' + v % 10));
  }
  void To(std::string *iso) const {
    iso->assign(head, headLength);
    if (!fraction.empty()) {
      *iso += '.';
      iso->append(fraction);
    }
    iso->append(zone, zoneLength);
  }
};

bool ReadDate(Reader &r, Written *out) {
  int year = 0, month = 0, day = 0;
  if (!r.Digits(4, &year)) return false;
  const bool extended = r.Eat('-');
  if (!r.Digits(2, &month) || (extended && !r.Eat('-')) || !r.Digits(2, &day)) return false;
  if (month < 1 || month > 12 || day < 1 || day > DaysIn(year, month)) return false;
  out->Head2(year / 100);
  out->Head2(year % 100);
  out->Head('-');
  out->Head2(month);
  out->Head('-');
  out->Head2(day);
  return true;
}

// hh:mm[:ss[.fff]] or hhmm[ss[,fff]].
bool ReadTime(Reader &r, Written *out) {
  int hour = 0, minute = 0, second = 0;
  if (!r.Digits(2, &hour)) return false;
  const bool extended = r.Eat(':');
  if (!r.Digits(2, &minute) || hour > 23 || minute > 59) return false;
  out->Head('T');
  out->Head2(hour);
  out->Head(':');
  out->Head2(minute);
  if (extended ? !r.Eat(':') : !(r.Peek() >= '0' && r.Peek() <= '9')) return true;
  if (!r.Digits(2, &second) || second > 60) return false;  // 60: a leap second
  out->Head(':');
  out->Head2(second);
  if (r.Peek() != '.' && r.Peek() != ',') return true;
  ++r.at;
  const std::size_t from = r.at;
  while (r.Peek() >= '0' && r.Peek() <= '9') ++r.at;
  if (r.at == from) return false;
  out->fraction = r.s.substr(from, r.at - from);
  return true;
}

// Z, or +hh[[:]mm] / -hh[[:]mm], written Z or +hh:mm.
bool ReadZone(Reader &r, Written *out) {
  if (r.Eat('Z') || r.Eat('z')) {
    out->Zone('Z');
    return true;
  }
  const char sign = r.Peek();
  if (sign != '+' && sign != '-') return false;
  ++r.at;
  int hours = 0, minutes = 0;
  if (!r.Digits(2, &hours)) return false;
  if (r.Eat(':') ? !r.Digits(2, &minutes) : (!r.AtEnd() && !r.Digits(2, &minutes))) return false;
  if (hours > 23 || minutes > 59) return false;
  out->Zone(sign);
  out->Zone2(hours);
  out->Zone(':');
  out->Zone2(minutes);
  return true;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

bool IsDateLabel(std::int32_t label) {
  // The filter's label identifiers (data/labels-en.txt): Birthday, Revision.
  return label == 79391 || label == 79403;
}

bool IsoDate(std::string_view value, std::string *iso) {
  Reader r{Trim(value)};
  Written out;
  if (!ReadDate(r, &out)) return false;
  if (r.Eat('T') || r.Eat('t')) {
    if (!ReadTime(r, &out)) return false;
    if (!r.AtEnd() && !ReadZone(r, &out)) return false;
  }
  if (!r.AtEnd()) return false;
  out.To(iso);
  return true;
}

}  // namespace vcfhost
