// Values a page shows as links: telephone numbers, e-mail addresses and web
// addresses, and the href each becomes.  Only four schemes ever make a link
// (http, https, mailto and tel); a value with any other scheme, or one that
// is not what its property says it is, stays text, so that nothing from a
// card file can become script, a local file or a data document.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "host/markup.h"

namespace vcfhost {

enum class LinkKind { None, Telephone, Email, Web };

// What the values of a property link to, by the label identifier the filter
// names the property (or a value given by reference) with.
LinkKind LinkKindOfLabel(std::int32_t label);

// The href of `value` (decoded text, as shown) as a link of `kind`, not yet
// escaped for an attribute; false when the value is not to be a link.
//   Telephone: "tel:" and the number's "+" and digits, its separators left
//     out; an extension ("x 12", "ext. 12", ";ext=12") as ";ext=12".
//   Email: "mailto:" and the address, percent-encoded where a URI needs it.
//   Web: the address itself when its scheme is http or https; mailto: and
//     tel: addresses as an Email and a Telephone value.
bool LinkTarget(LinkKind kind, std::string_view value, std::string *href);

// Appends the start tag of a link to `href`, which is escaped here: the
// tag's text before and after the href.
void AppendLinkStart(Markup *out, std::string_view href);
inline constexpr std::string_view kLinkStart = "<a href=\"";
inline constexpr std::string_view kLinkAfterHref = "\" rel=\"noopener noreferrer\">";

}  // namespace vcfhost
