// BDAY and REV values in ISO form: the forms of vCard 2.1, 3.0 and 4.0, the
// ranges of every field, and what stays as written.
#include <gtest/gtest.h>

#include <string>

#include "host/dates.h"

namespace {

// Already extended input must come out unchanged, apart from blanks around it, which are dropped.
// Nothing is filled in but the minutes of an offset: 19960415T2310 gains no seconds, while -05
// becomes -05:00. A decimal comma turns into a point.
TEST(Dates, EveryCompleteFormInTheExtendedForm) {
  const struct {
    const char *in, *out;
  } cases[] = {
      {"19800322", "1980-03-22"},
      {"1980-03-22", "1980-03-22"},
      {" 1980-03-22 ", "1980-03-22"},
      {"19960415T231000Z", "1996-04-15T23:10:00Z"},
      {"1996-04-15T23:10:00Z", "1996-04-15T23:10:00Z"},
      {"19960415T2310", "1996-04-15T23:10"},
      {"1996-04-15T23:10:00+01:00", "1996-04-15T23:10:00+01:00"},
      {"19960415T231000+0100", "1996-04-15T23:10:00+01:00"},
      {"19960415T231000-05", "1996-04-15T23:10:00-05:00"},
      {"1996-04-15T23:10:00,5Z", "1996-04-15T23:10:00.5Z"},
      {"2000-02-29", "2000-02-29"},
      {"19981231T235960Z", "1998-12-31T23:59:60Z"},  // a leap second
  };
  for (const auto &c : cases) {
    // Fresh for each case, so an earlier result can't pass for this one.
    std::string iso;
    EXPECT_TRUE(vcfhost::IsoDate(c.in, &iso)) << c.in;
    EXPECT_EQ(iso, c.out) << c.in;
  }
}

// Several entries sit just past an accepted one: 1900 is no leap year though 2000 is, second 61
// fails where 60 passes, and 1980-0322 mixes the two forms.
TEST(Dates, AnythingElseStaysAsWritten) {
  const char *cases[] = {
      "--0322",
      "--03-22",
      "---22",
      "1980-03",
      "1980",
      "T102200",
      "19801322",
      "19800230",
      "1900-02-29",
      "19800300",
      "19800322T24",
      "19800322T2400",
      "19800322T2360",
      "19800322T235961",
      "19800322T2310+2400",
      "19800322T2310+0160",
      "19800322T",
      "19800322Z",
      "1980-0322",
      "1980-03-22T10:00:00:00",
      "1980-03-22 extra",
      "",
      "circa 1980",
      "19800322T2310Q",
      "19800322T231000.Z",
  };
  for (const char *in : cases) {
    // Filled beforehand so that a refusal which clears or partly writes the output shows up.
    std::string iso = "unchanged";
    EXPECT_FALSE(vcfhost::IsoDate(in, &iso)) << in << " -> " << iso;
    EXPECT_EQ(iso, "unchanged");
  }
}

// The choice goes by label identifier alone, never by how the value looks.
TEST(Dates, BirthdayAndRevisionAreDates) {
  EXPECT_TRUE(vcfhost::IsDateLabel(79391));
  EXPECT_TRUE(vcfhost::IsDateLabel(79403));
  EXPECT_FALSE(vcfhost::IsDateLabel(79400));
}

}  // namespace
