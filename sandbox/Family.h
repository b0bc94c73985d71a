// The simulated service's data: one parent with children, a teacher, the
// books and their study plan, and every list the service keeps per child.
// Generated deterministically from a seed, a size ("demo" or "large") and
// the local day it is made on; afterwards changed only by uploads, deletes
// and the control endpoint that grows it. Plain values; the caller guards a
// Family with its own mutex.
#pragma once

#include <ctime>
#include <string>
#include <vector>

namespace sandbox {

struct Child {
  int customer_no = 0;
  int user_no = 0;
  int teacher_no = 0;
  std::string name, birth_ymd, phone, remain_addr, profile;
  int gender = 0;
};

struct Product {
  std::string code, name, thumb_path, update_dt, season_name;
  int order = 0;
  int season = 0;
};

struct Delivery {
  int customer_no = 0;
  std::string product_no, kind, code, name;
  int status = 0;
};

struct Unit {
  std::string study_code, product_code, title;
  int season = 0, study_type = 0, goal_type = 0, activity_type = 0, day_order = 0, study_order = 0;
};

struct Resource {
  std::string resource_code, study_code, product_code, content, image, voice, movie;
};

struct ResourceResult {
  int seq = 0;
  std::string resource_code, study_result_code, regist_dt;
  int upload_seq = 0;
  std::string upload_dt;
};

struct Result {
  int seq = 0;
  int customer_no = 0;
  std::string product_code, study_code, start_dt, end_dt, regist_dt, upload_dt;
  int study_count = 0;
  int upload_seq = 0;
  int day_order = 0;
  std::vector<ResourceResult> resources;
};

struct Media {
  int seq = 0;
  std::string resource_code, file_name, org_file_name, file_path, regist_dt, upload_dt;
  int resource_type = 1;
  int upload_seq = 0;
};

struct PortfolioItem {
  int seq = 0;
  int portfolio_type = 2, customer_no = 0, user_no = 0, teacher_no = 0;
  std::string study_code, product_code, thumb_file_name, thumb_path, message;
  std::string user_share_yn = "N", share_yn = "N";
  int hearts = 0;
  bool parent_heart = false;  // whether the parent's heart is among `hearts`
  std::string regist_dt, upload_dt;
  int upload_seq = 0;
  std::vector<Media> media;
};

struct Praise {
  int customer_no = 0, user_no = 0, teacher_no = 0, message_type = 2;
  std::string study_code, message, image_file_name, image_path, voice_file_name, voice_path;
  std::string heart_yn = "N", regist_dt, upload_dt;
  int upload_seq = 0;
};

struct Chat {
  int seq = 0, customer_no = 0, user_no = 0, teacher_no = 0, message_type = 1;
  std::string message, regist_dt, upload_dt;
  int upload_seq = 0;
};

struct VisitItem {
  int customer_no = 0, week_order = 0;
  std::string product_code, item_code, result_code, regist_dt;
};

struct Visit {
  int seq = 0, customer_no = 0, teacher_no = 0, week_order = 0;
  std::string product_code, season_code, message, regist_dt, upload_dt;
  int upload_seq = 0;
  std::vector<int> user_nos;
  std::vector<VisitItem> items;
};

struct NoticeItem {
  int notice_seq = 0;
  std::string title, content_url, top_yn, create_dt, update_dt, date, content;
};

struct StudyConfig {
  int customer_no = 0, study_config_type = 1;
};

struct WordGame {
  int customer_no = 0;
  int scores[7] = {0, 0, 0, 0, 0, 0, 0};  // high_score, step1 .. step6
  std::string create_dt, update_dt;
};

struct Family {
  std::string login_id = "demo";
  int user_no = 0;
  std::string parent_name;
  int teacher_no = 0;
  std::string teacher_name;

  std::vector<Child> children;
  std::vector<Product> products;
  std::vector<Delivery> deliveries;
  std::vector<Unit> units;
  std::vector<Resource> resources;
  std::vector<Result> results;
  std::vector<PortfolioItem> portfolios;
  std::vector<Praise> praise;
  std::vector<Chat> chat;
  std::vector<Visit> visits;
  std::vector<NoticeItem> notices;
  std::vector<StudyConfig> configs;
  std::vector<WordGame> word_games;

  // The next server numbers; every new item takes the next one of its kind,
  // so numbers only grow.
  int next_result = 1, next_resource_result = 1, next_portfolio = 1, next_media = 1;
  int next_praise = 1, next_chat = 1, next_visit = 1, next_notice = 1;

  // Midnight of the local day the family was generated for; dates are
  // relative to it.
  std::time_t today = 0;

  const Child* child(int customer_no) const;
};

// Sizes of a generated family.
struct FamilySize {
  int children = 2;
  int results = 0;          // in total, spread over the children
  int resources_per_result = 3;
  int portfolios = 0;       // in total
  int media_per_portfolio = 0;  // 0: one to three, varying
  int praise = 0;           // in total
  int chat = 0;             // in total
  int visits = 0;           // in total
  int notices = 0;
  int result_days = 21;     // results lie within this many days before today
  bool visit_notes = false; // planned visits carry the teacher's note of what comes next
  // Per child, after the others: results in books of the other season in
  // the last two weeks, then results of today (before now), so that every
  // series of the weekly analysis has values.
  int other_season_results = 0, today_results = 0;
};

FamilySize familySize(const std::string& name);  // "demo" or "large"; throws on others
Family generateFamily(const FamilySize& size, unsigned seed, std::time_t now);

// Adds new items for one child with new, higher server numbers, dated today.
struct Growth {
  int customer_no = 0;
  int results = 0, portfolios = 0, visits = 0, notices = 0, praise = 0;
};
void growFamily(Family& family, const Growth& growth, unsigned seed);

// Local date texts: "YYYY-MM-DD HH:MM:SS" for `base` + days + seconds.
std::string dateTime(std::time_t base, int days, int seconds);
std::string nowText();

}  // namespace sandbox
