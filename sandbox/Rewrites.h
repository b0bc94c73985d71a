// Answers that parse but lie: fault kinds that rewrite the real answer of a
// request into JSON that still parses but says something else than the
// service would (an error object, a list missing or of another type, a
// nested list of another type, a key beyond the int range or not numeric, a
// null order, a lone surrogate, bytes that are not UTF-8).
#pragma once

#include <string>

namespace sandbox {

// Whether `kind` names one of the rewrites below.
bool isRewrite(const std::string& kind);

// Rewrites `body`, the real answer (a JSON object), by `kind`:
//   error_object    the whole answer becomes {"result":"fail","message":...}
//   missing_list    the first list member (array) of the answer is removed
//   wrong_list      ... becomes an object
//   wrong_nested    the first list inside a row becomes an object
//   big_number      the first row's key (upload_seq, notice_seq, CHILD_NO,
//                   customer_no or seq, the first present) becomes the
//                   number 2147483648
//   big_text        ... the text "2147483648"
//   nonnumeric_key  ... the text "x17"
//   null_order      the first row's product_order becomes null
//   lone_surrogate  the first row's text (message, title, a name) holds the
//                   escape \ud800 without its partner
//   bad_utf8        ... holds the bytes FF FE
// Returns what was changed ("wrong_list: \"portfolio_info\""), or "" when
// the answer has nothing the kind applies to (it is then left as it was).
std::string rewriteAnswer(const std::string& kind, std::string& body);

}  // namespace sandbox
