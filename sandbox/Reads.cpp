// The read endpoints: the catalogue lists, the per-child reads, notices and
// hearts, the two share switches and the two bodiless POSTs.
#include <algorithm>

#include "sandbox/Endpoints.h"

namespace sandbox {
namespace endpoints {

// ---- catalogue ---------------------------------------------------------

// An answer holding one named array of every item (the catalogue lists).
template <typename Item, typename Writer>
Answer catalogue(Service& s, const char* key, std::vector<Item> Family::*items, Writer write) {
  // The lock lasts until the answer text is built, as the lambda reads the family's own list, not
  // a copy. Callers must not hold it already: familyMutex() is a std::mutex, which cannot be
  // locked twice by one thread.
  Lock lock(s.familyMutex());
  return json(arrayAnswer(s, key, [&](Out& o) {
    // `items` points to a member of Family, so one template serves lists of different types; Item
    // is deduced from it and has to fit `write`.
    for (const Item& item : s.family().*items) write(o, item);
  }));
}

// A per-child read: the child's items newer than the cursor (the first and
// second values of the request).
template <typename Item, typename Writer>
Answer ofChild(Service& s, const Call& c, const char* key, std::vector<Item> Family::*items, Writer write) {
  Lock lock(s.familyMutex());
  // Child and cursor go in as one pair: /customers/7/portfolio?upload_seq=12 gives {{7, 12}}.
  return json(listAnswer(s, key, s.family().*items, {{c.argInt(0), c.argInt(1)}}, write));
}

Answer bookInfo(Service& s, const Call&) { return catalogue(s, "book_info", &Family::products, writeProduct); }

Answer allContents(Service& s, const Call&) {
  Lock lock(s.familyMutex());
  // The same products as bookInfo, but in the wrapping of a stored procedure's answer, as this one
  // is routed on the procedure server.
  return json(procedureAnswer(s, [&](Out& o) {
    for (const Product& p : s.family().products) writeProduct(o, p);
  }, 0));
}

Answer studyInfo(Service& s, const Call&) { return catalogue(s, "study_info", &Family::units, writeUnit); }

Answer studyResource(Service& s, const Call&) {
  return catalogue(s, "study_resource_info", &Family::resources, writeResource);
}

Answer resultOfChild(Service& s, const Call& c) {
  return ofChild(s, c, "study_result_info", &Family::results, writeResult);
}

Answer portfolioOfChild(Service& s, const Call& c) {
  return ofChild(s, c, "portfolio_info", &Family::portfolios, writePortfolio);
}

// Does not go through ofChild, because its URL carries the child alone and no cursor. Only an
// exact "Y" counts as shared, the value sharePortfolio sets on a PUT.
Answer sharedPortfolios(Service& s, const Call& c) {
  Lock lock(s.familyMutex());
  return json(arrayAnswer(s, "portfolio_info", [&](Out& o) {
    for (const PortfolioItem& p : s.family().portfolios)
      if (p.customer_no == c.argInt(0) && p.share_yn == "Y") writePortfolio(o, p);
  }));
}

Answer praiseOfChild(Service& s, const Call& c) {
  return ofChild(s, c, "praise_message_info", &Family::praise, writePraise);
}

Answer visitOfChild(Service& s, const Call& c) { return ofChild(s, c, "visit_report_info", &Family::visits, writeVisit); }

// ---- notices and hearts --------------------------------------------------

Answer noticeList(Service& s, const Call& c) {
  Lock lock(s.familyMutex());
  // The cursor is exclusive: 5 gives the notices from 6 on.
  int after = c.argInt(0);
  return json(arrayAnswer(s, "notice_info", [&](Out& o) {
    for (const NoticeItem& n : s.family().notices)
      if (n.notice_seq > after) writeNotice(o, n);
  }));
}

Answer noticeView(Service& s, const Call& c) {
  Lock lock(s.familyMutex());
  for (const NoticeItem& n : s.family().notices) {
    if (n.notice_seq != c.argInt(0)) continue;
    Out o(&s, false);
    // Two objects are opened: the root, and the single notice under "notice_info", the key that
    // holds an array in noticeList.
    o.w.StartObject();
    o.key("notice_info");
    o.w.StartObject();
    o.num("notice_seq", n.notice_seq);
    o.txt("title", n.title);
    o.txt("content", n.content);
    o.txt("date", n.date);
    o.w.EndObject();
    o.w.EndObject();
    return json(o.str());
  }
  // An unknown number is no error here: the client gets an empty object, where noticePage answers
  // notFound.
  return json("{\"notice_info\":{}}");
}

Answer noticePage(Service& s, const Call& c) {
  Lock lock(s.familyMutex());
  // The name is compared as a whole text, so notice 3 answers to "3.html" but not to "03.html" or
  // "3".
  for (const NoticeItem& n : s.family().notices)
    if (std::to_string(n.notice_seq) + ".html" == c.args[0]) {
      Answer a;
      a.type = "text/html; charset=utf-8";
      a.body = "<html><body><h1>" + n.title + "</h1>" + n.content + "</body></html>";
      return a;
    }
  return notFound("no such notice");
}

Answer toggleHeart(Service& s, const Call& c) {
  Lock lock(s.familyMutex());
  // The URL gives uploadSeq before customerNo, while findPortfolio takes the child first; hence
  // value 1 before value 0.
  PortfolioItem* p = findPortfolio(s.family(), c.argInt(1), c.argInt(0));
  if (!p) return json("{\"result\":\"fail\",\"heartCount\":\"0\"}");
  // Flip first, count second: the new state decides the step. With 4 hearts and the parent's heart
  // off, one call gives 5 and the next 4 again.
  p->parent_heart = !p->parent_heart;
  p->hearts += p->parent_heart ? 1 : -1;
  // A record with the parent's heart set but a count of 0 would drop to -1 when switched off.
  if (p->hearts < 0) p->hearts = 0;
  Out o(&s, false);
  o.w.StartObject();
  o.txt("result", "success");
  o.ntxt("heartCount", p->hearts);
  o.ntxt("customer_no", p->customer_no);
  o.ntxt("upload_seq", p->upload_seq);
  o.w.EndObject();
  return json(o.str());
}

// Takes its values in the same swapped order as toggleHeart but changes nothing; a missing
// portfolio gives "fail" with a count of 0.
Answer findHeart(Service& s, const Call& c) {
  Lock lock(s.familyMutex());
  PortfolioItem* p = findPortfolio(s.family(), c.argInt(1), c.argInt(0));
  Out o(&s, false);
  o.w.StartObject();
  o.txt("result", p ? "success" : "fail");
  o.ntxt("heartCount", p ? p->hearts : 0);
  o.w.EndObject();
  return json(o.str());
}

Answer heartList(Service& s, const Call& c) {
  Lock lock(s.familyMutex());
  // Here "result" names the array of rows, not the success or fail text of the other heart
  // answers.
  return json(arrayAnswer(s, "result", [&](Out& o) {
    for (const PortfolioItem& p : s.family().portfolios)
      if (p.customer_no == c.argInt(0)) heartRow(o, p);
  }));
}

Answer deleteOnePortfolio(Service& s, const Call& c) {
  Lock lock(s.familyMutex());
  auto& list = s.family().portfolios;
  size_t before = list.size();
  // remove_if moves the kept items forward in their order and erase cuts off the rest. Items shift
  // in the vector, so a PortfolioItem pointer must not be kept beyond the lock it was found under.
  list.erase(std::remove_if(list.begin(), list.end(),
                            [&](const PortfolioItem& p) {
                              return p.customer_no == c.argInt(0) && p.upload_seq == c.argInt(1);
                            }),
             list.end());
  // Deleting nothing is still a success, with "deleted":0.
  return json(std::string("{\"result\":\"success\",\"deleted\":") + std::to_string(before - list.size()) + "}");
}

Answer sharePortfolio(Service& s, const Call& c, bool toUser) {
  Lock lock(s.familyMutex());
  PortfolioItem* p = findPortfolio(s.family(), c.argInt(0), c.argInt(1));
  if (!p) return notFound("no such portfolio");
  // The route lets in PUT and DELETE only, so anything but PUT means switching off. Repeating a
  // request leaves the same value.
  std::string yn = c.req.method == "PUT" ? "Y" : "N";
  (toUser ? p->user_share_yn : p->share_yn) = yn;
  return json(arrayAnswer(s, "portfolio_info", [&](Out& o) { writePortfolio(o, *p); }));
}

Answer wordGameResult(Service& s, const Call& c) {
  Lock lock(s.familyMutex());
  if (!s.family().child(c.argInt(0))) return notFound("no such child");
  Out o(&s, false);
  // No object is opened here, so writeWordGame has to write the whole root object itself.
  writeWordGame(o, wordGameOf(s.family(), c.argInt(0)));
  return json(o.str());
}

}  // namespace endpoints
}  // namespace sandbox
