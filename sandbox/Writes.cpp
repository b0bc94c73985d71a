// The endpoints that take a JSON body: the list requests that send a list
// of children, the uploads of items made on the device (which get server
// numbers and change the family), the push token and the web share.
#include <algorithm>

#include "sandbox/Endpoints.h"

namespace sandbox {
namespace endpoints {

namespace {

// Sets only what the client may send; upload_seq, seq, upload_dt, hearts and media stay as the
// caller had them. putPortfolios and modifyPortfolio share it. In a modification, a field missing
// from the request becomes its default here (portfolio_type 2, for instance) and does not keep its
// stored value.
void readPortfolio(const rapidjson::Value& e, PortfolioItem& p) {
  p.portfolio_type = intOf(e, "portfolio_type", 2);
  p.customer_no = intOf(e, "customer_no");
  p.user_no = intOf(e, "user_no");
  p.teacher_no = intOf(e, "teacher_no");
  p.study_code = textOf(e, "study_code");
  p.product_code = textOf(e, "product_code");
  p.thumb_file_name = textOf(e, "thumb_file_name");
  p.thumb_path = textOf(e, "thumb_path");
  p.message = textOf(e, "message");
  p.user_share_yn = textOf(e, "user_share_yn");
  p.share_yn = textOf(e, "share_yn");
  p.regist_dt = textOf(e, "regist_dt");
}

// Replaces `out` with the media the request lists. An entry that names the number of a medium
// already in `out` keeps that number and its upload_dt; any other gets a fresh number and `now`.
// With 5 and 6 in `out` and next_media at 9, a request listing 6 and one unnumbered entry leaves 6
// and 9, drops 5 and moves next_media to 10.
void readMedia(Family& f, const rapidjson::Value& e, const std::string& now, std::vector<Media>& out) {
  // Built apart from `out`, because every entry is looked up among the old media and `old` points
  // into them; they must stay in place until the loop ends.
  std::vector<Media> media;
  for (const auto& me : arrayOf(e, "portfolio_resource_info").GetArray()) {
    Media m;
    m.resource_code = textOf(me, "resource_code");
    m.resource_type = intOf(me, "resource_type", 1);
    m.file_name = textOf(me, "file_name");
    m.org_file_name = textOf(me, "org_file_name");
    m.file_path = textOf(me, "file_path");
    m.regist_dt = textOf(me, "regist_dt");
    int known = intOf(me, "upload_seq");
    const Media* old = nullptr;
    for (const Media& o : out)
      if (known > 0 && o.upload_seq == known) old = &o;
    // The counter moves only when no old medium matched. A number the client sends that is not in
    // `out` is not adopted: the entry is numbered as new.
    m.upload_seq = old ? old->upload_seq : f.next_media++;
    m.seq = m.upload_seq;
    m.upload_dt = old ? old->upload_dt : now;
    // Needs the number assigned above: a medium numbered 12 that came without a code becomes
    // "M12".
    if (m.resource_code.empty()) m.resource_code = "M" + std::to_string(m.upload_seq);
    media.push_back(m);
  }
  out = std::move(media);
}

// A list asked for with cursors in the request array `key`, answered under
// the same key.
template <typename Item, typename Writer>
Answer cursorList(Service& s, const Call& c, const char* key, std::vector<Item> Family::*items, Writer write) {
  // `items` is a pointer to a member of Family, so one body serves the results, the portfolios and
  // the visits; the caller picks the list and the matching writer.
  return withFamily(s, c, [&](const rapidjson::Document& doc, Family& f) {
    return json(listAnswer(s, key, f.*items, cursors(arrayOf(doc, key)), write));
  });
}

// Every item of each child the request array `requestKey` names (by
// `childKey`), in the request's order, answered under `answerKey`.
template <typename Item, typename Writer>
Answer itemsOfChildren(Service& s, const Call& c, const char* requestKey, const char* childKey,
                       const char* answerKey, std::vector<Item> Family::*items, Writer write) {
  return withFamily(s, c, [&](const rapidjson::Document& doc, Family& f) {
    return json(arrayAnswer(s, answerKey, [&](Out& o) {
      // The answer is one flat array, not grouped by child. A child without items adds nothing,
      // and a child named twice has its items written twice.
      for (const auto& e : arrayOf(doc, requestKey).GetArray()) {
        int customer = intOf(e, childKey);
        for (const Item& item : f.*items)
          if (item.customer_no == customer) write(o, item);
      }
    }));
  });
}

// The answer to an upload, {"<key>":[...]}: `row(o, e)` takes each entry e
// of the request array `key` and writes what it stored (or skips it).
template <typename Row>
std::string uploadAnswer(Service& s, const rapidjson::Value& doc, const char* key, Row row) {
  // Storing happens while the answer is being written: `row` changes the family and writes its
  // entry in the same step. The rows follow the request's order, and a skipped entry leaves no
  // gap, so the answer can be shorter than the request.
  return arrayAnswer(s, key, [&](Out& o) {
    for (const auto& e : arrayOf(doc, key).GetArray()) row(o, e);
  });
}

}  // namespace

Answer resultList(Service& s, const Call& c) {
  return cursorList(s, c, "study_result_info", &Family::results, writeResult);
}

Answer portfolioList(Service& s, const Call& c) {
  return cursorList(s, c, "portfolio_info", &Family::portfolios, writePortfolio);
}

Answer visitList(Service& s, const Call& c) {
  return cursorList(s, c, "visit_report_info", &Family::visits, writeVisit);
}

Answer configList(Service& s, const Call& c) {
  return itemsOfChildren(s, c, "study_config_info", "customer_no", "study_config_info", &Family::configs,
                         writeConfig);
}

Answer heartMultiList(Service& s, const Call& c) {
  // Unlike the configuration list, the request and answer keys differ here. It walks the
  // portfolios and writes a heart row for each one, so a child with three portfolios gives three
  // rows.
  return itemsOfChildren(s, c, "customerInfo", "customerNo", "result", &Family::portfolios, heartRow);
}

Answer saveMystory(Service& s, const Call& c) {
  // Needs only the body, not the family: the link is built from the number sent, without looking
  // up an item. An uploadSeq of 7 gives "{web}/mystory/7.html".
  return withBody(c, [&](const rapidjson::Document& doc) {
    Out o(&s, false);
    o.w.StartObject();
    o.txt("result", "success");
    o.txt("share_url", "{web}/mystory/" + std::to_string(intOf(doc, "uploadSeq")) + ".html");
    o.w.EndObject();
    return json(o.str());
  });
}

// ---- uploads -------------------------------------------------------------

Answer putResults(Service& s, const Call& c) {
  return withFamily(s, c, [&](const rapidjson::Document& doc, Family& f) {
    // Read once per request, so that all results and resource results of one upload carry the same
    // upload_dt.
    std::string now = nowText();
    return json(uploadAnswer(s, doc, "study_result_info", [&](Out& o, const rapidjson::Value& e) {
      Result r;
      r.customer_no = intOf(e, "customer_no");
      // Checked before a number is drawn, so an entry for an unknown child uses none up: with
      // next_result at 40, an unknown child followed by a known one stores the second as 40.
      if (!f.child(r.customer_no)) return;
      r.day_order = intOf(e, "day_order");
      r.product_code = textOf(e, "product_code");
      r.study_code = textOf(e, "study_code");
      r.start_dt = textOf(e, "start_dt");
      r.end_dt = textOf(e, "end_dt");
      r.study_count = intOf(e, "study_count");
      r.regist_dt = textOf(e, "regist_dt");
      r.upload_seq = f.next_result++;
      r.seq = r.upload_seq;
      r.upload_dt = now;
      for (const auto& re : arrayOf(e, "study_resource_result_info").GetArray()) {
        ResourceResult rr;
        rr.resource_code = textOf(re, "resource_code");
        rr.study_result_code = textOf(re, "study_result_code");
        rr.regist_dt = textOf(re, "regist_dt");
        // Resource results have a counter of their own that runs on across results; it does not
        // restart at each one.
        rr.upload_seq = f.next_resource_result++;
        rr.seq = rr.upload_seq;
        rr.upload_dt = now;
        r.resources.push_back(rr);
      }
      // Stored only once its resource results are complete, since the list receives a copy of `r`.
      f.results.push_back(r);
      writeResult(o, r);
    }));
  });
}

Answer putPortfolios(Service& s, const Call& c) {
  return withFamily(s, c, [&](const rapidjson::Document& doc, Family& f) {
    std::string now = nowText();
    return json(uploadAnswer(s, doc, "portfolio_info", [&](Out& o, const rapidjson::Value& e) {
      PortfolioItem p;
      // Comes before the child check, which needs the customer_no it reads.
      readPortfolio(e, p);
      if (!f.child(p.customer_no)) return;
      p.upload_seq = f.next_portfolio++;
      p.seq = p.upload_seq;
      p.upload_dt = now;
      // p.media is still empty, so nothing can match and each medium is numbered as new, even if
      // the client sent an upload_seq for it.
      readMedia(f, e, now, p.media);
      f.portfolios.push_back(p);
      writePortfolio(o, p);
    }));
  });
}

Answer modifyPortfolio(Service& s, const Call& c) {
  return withFamily(s, c, [&](const rapidjson::Document& doc, Family& f) {
    PortfolioItem* p = findPortfolio(f, c.argInt(0), c.argInt(1));
    if (!p) return notFound("no such portfolio");
    // Work goes on in a copy, which brings along the number, the upload_dt and the old media that
    // readMedia matches against. The stored item stays unchanged until the assignment below.
    PortfolioItem changed = *p;
    readPortfolio(doc, changed);
    // readPortfolio has just overwritten this from the body; restoring it keeps a modification
    // from moving the portfolio to another child.
    changed.customer_no = p->customer_no;
    // The modification carries the heart count the parent sent (the heart
    // screen's way of storing it): the server keeps it and answers with it.
    changed.hearts = intOf(doc, "share_heart_count", p->hearts);
    // The request's list is the whole new list: a stored medium it does not name by upload_seq is
    // dropped.
    readMedia(f, doc, nowText(), changed.media);
    *p = changed;
    Out o(&s, false);
    writePortfolio(o, *p);
    return json(o.str());
  });
}

Answer deletePortfolios(Service& s, const Call& c) {
  return withFamily(s, c, [&](const rapidjson::Document& doc, Family& f) {
    auto& list = f.portfolios;
    // The count reported is the difference in size, so unknown and repeated numbers add nothing:
    // with 5 portfolios, of which one is number 3, a request for 3, 3 and 99 answers "deleted":1.
    size_t before = list.size();
    for (const auto& e : arrayOf(doc, "portfolio_info").GetArray()) {
      int seq = intOf(e, "upload_seq");
      list.erase(std::remove_if(list.begin(), list.end(), [&](const PortfolioItem& p) { return p.upload_seq == seq; }),
                 list.end());
    }
    return json(std::string("{\"result\":\"success\",\"deleted\":") + std::to_string(before - list.size()) + "}");
  });
}

Answer putPraise(Service& s, const Call& c) {
  return withFamily(s, c, [&](const rapidjson::Document& doc, Family& f) {
    // A child unknown to the family refuses the whole request here, whereas putResults and
    // putPortfolios skip single entries.
    if (!f.child(c.argInt(0))) return notFound("no such child");
    std::string now = nowText();
    return json(uploadAnswer(s, doc, "praise_message_info", [&](Out& o, const rapidjson::Value& e) {
      Praise p;
      // The call's argument is the fallback for an entry that has no customer_no of its own.
      p.customer_no = intOf(e, "customer_no", c.argInt(0));
      p.user_no = intOf(e, "user_no");
      p.teacher_no = intOf(e, "teacher_no");
      p.study_code = textOf(e, "study_code");
      p.message_type = intOf(e, "message_type", 2);
      p.message = textOf(e, "message");
      p.image_file_name = textOf(e, "image_file_name");
      p.image_path = textOf(e, "image_path");
      p.voice_file_name = textOf(e, "voice_file_name");
      p.voice_path = textOf(e, "voice_path");
      p.heart_yn = textOf(e, "heart_yn");
      p.regist_dt = textOf(e, "regist_dt");
      p.upload_seq = f.next_praise++;
      p.upload_dt = now;
      f.praise.push_back(p);
      writePraise(o, p);
    }));
  });
}

Answer putChat(Service& s, const Call& c) {
  return withFamily(s, c, [&](const rapidjson::Document& doc, Family& f) {
    if (!f.child(c.argInt(0))) return notFound("no such child");
    std::string now = nowText();
    return json(uploadAnswer(s, doc, "chat_message_info", [&](Out& o, const rapidjson::Value& e) {
      Chat m;
      // Chat messages default to type 1, praise to type 2.
      m.message_type = intOf(e, "message_type", 1);
      m.customer_no = intOf(e, "customer_no", c.argInt(0));
      m.user_no = intOf(e, "user_no");
      m.teacher_no = intOf(e, "teacher_no");
      m.message = textOf(e, "message");
      m.regist_dt = textOf(e, "regist_dt");
      m.upload_seq = f.next_chat++;
      m.seq = m.upload_seq;
      m.upload_dt = now;
      f.chat.push_back(m);
      writeChat(o, m);
    }));
  });
}

Answer putVisits(Service& s, const Call& c) {
  return withFamily(s, c, [&](const rapidjson::Document& doc, Family& f) {
    std::string now = nowText();
    return json(uploadAnswer(s, doc, "visit_report_info", [&](Out& o, const rapidjson::Value& e) {
      Visit v;
      v.customer_no = intOf(e, "customer_no");
      if (!f.child(v.customer_no)) return;
      v.teacher_no = intOf(e, "teacher_no");
      v.product_code = textOf(e, "product_code");
      v.week_order = intOf(e, "week_order");
      v.season_code = textOf(e, "season_code");
      v.message = textOf(e, "message");
      v.regist_dt = textOf(e, "regist_dt");
      for (const auto& u : arrayOf(e, "user_no_info").GetArray()) v.user_nos.push_back(intOf(u, "user_no"));
      // Each report item keeps the customer_no, product_code and week_order of its own entry; they
      // are not copied from the visit around it.
      for (const auto& ie : arrayOf(e, "visit_report_result_info").GetArray()) {
        VisitItem item;
        item.customer_no = intOf(ie, "customer_no");
        item.product_code = textOf(ie, "product_code");
        item.week_order = intOf(ie, "week_order");
        item.item_code = textOf(ie, "report_item_code");
        item.result_code = textOf(ie, "report_result_code");
        item.regist_dt = textOf(ie, "regist_dt");
        v.items.push_back(item);
      }
      // A report for a planned visit replaces the planned entry.
      f.visits.erase(std::remove_if(f.visits.begin(), f.visits.end(),
                                    [&](const Visit& old) {
                                      // All four must be equal, the dates compared as text: a
                                      // report for the same week with another regist_dt stays
                                      // beside the new one. An earlier entry of the same request
                                      // that matches is replaced as well.
                                      return old.customer_no == v.customer_no && old.product_code == v.product_code &&
                                             old.week_order == v.week_order && old.regist_dt == v.regist_dt;
                                    }),
                     f.visits.end());
      // The replacement gets a new number; that of the removed entry is not reused. Adding must
      // follow the removal, as the new report would match its own test.
      v.upload_seq = f.next_visit++;
      v.seq = v.upload_seq;
      v.upload_dt = now;
      f.visits.push_back(v);
      writeVisit(o, v);
    }));
  });
}

Answer putConfigs(Service& s, const Call& c) {
  return withFamily(s, c, [&](const rapidjson::Document& doc, Family& f) {
    return json(uploadAnswer(s, doc, "study_config_info", [&](Out& o, const rapidjson::Value& e) {
      // The braces fill the fields in the order StudyConfig declares them, so reordering that type
      // would swap the two values.
      StudyConfig sc{intOf(e, "customer_no"), intOf(e, "study_config_type", 1)};
      if (!f.child(sc.customer_no)) return;
      bool found = false;
      for (StudyConfig& old : f.configs)
        if (old.customer_no == sc.customer_no) {
          // Keeps one configuration per child. If a request sends type 1 and then type 3 for one
          // child, 3 stays stored, while the answer has a row for each.
          old = sc;
          found = true;
        }
      if (!found) f.configs.push_back(sc);
      writeConfig(o, sc);
    }));
  });
}

Answer putWordGame(Service& s, const Call& c) {
  // The position is the index into g.scores: 0 is the overall score, 1 to 6 the steps. The overall
  // score is taken as sent, not worked out from the steps.
  static const char* const kKeys[7] = {"high_score", "step1_high_score", "step2_high_score", "step3_high_score",
                                       "step4_high_score", "step5_high_score", "step6_high_score"};
  return withFamily(s, c, [&](const rapidjson::Document& doc, Family& f) {
    if (!f.child(c.argInt(0))) return notFound("no such child");
    WordGame& g = wordGameOf(f, c.argInt(0));
    // A stored score never falls: with 120 stored, 90 leaves 120 and 150 replaces it. The answer
    // therefore shows the best known scores, which may be higher than those sent.
    for (int k = 0; k < 7; ++k) g.scores[k] = std::max(g.scores[k], intOf(doc, kKeys[k]));
    // Set on every accepted upload, even when no score rose.
    g.update_dt = nowText();
    Out o(&s, false);
    writeWordGame(o, g);
    return json(o.str());
  });
}

Answer pushToken(Service&, const Call& c) {
  // The token is neither read nor kept; the request only has to pass withBody to be answered with
  // success.
  return withBody(c, [](const rapidjson::Document&) { return json("{\"result\":\"success\"}"); });
}

}  // namespace endpoints
}  // namespace sandbox
