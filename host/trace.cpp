// The trace: one line per recorded call.  Output calls give the routine's
// name and its own arguments as signed decimals, a record as its words in
// brackets; host calls into the filter begin with "> ".
#include <string>

#include "host/vcfhost.h"

namespace vcfhost {
namespace {

void AppendRecord(std::string *line, const std::vector<std::int32_t> &words) {
  *line += " [";
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i != 0) *line += ',';
    *line += std::to_string(words[i]);
  }
  *line += ']';
}

}  // namespace

void AppendTraceLine(const Event &e, bool withHostCalls, std::string *text) {
  if (e.isHostCall) {
    if (!withHostCalls) return;
    *text += "> ";
    *text += e.host.name;
    if (e.host.hasResult) *text += ' ' + std::to_string(e.host.result);
    *text += '\n';
    return;
  }
  const OutputCall &c = e.out;
  std::string line = SlotName(c.slot);
  // GetObjectContext shows no argument: its only one is where the host
  // stores the object context.
  if (c.slot != VW_SO_GETOBJECTCONTEXT) {
    const std::size_t total = c.args.size() + (c.recordArg >= 0 ? 1 : 0);
    std::size_t plain = 0;
    for (std::size_t i = 0; i < total; ++i) {
      if (c.recordArg >= 0 && i == static_cast<std::size_t>(c.recordArg)) {
        AppendRecord(&line, c.record);
      } else if (plain < c.args.size()) {
        line += ' ' + std::to_string(c.args[plain++]);
      }
    }
  }
  *text += line;
  *text += '\n';
}

std::string FormatTrace(const std::vector<Event> &events, bool withHostCalls) {
  std::string text;
  for (const Event &e : events) AppendTraceLine(e, withHostCalls, &text);
  return text;
}

}  // namespace vcfhost
