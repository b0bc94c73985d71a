/*
 * Builds a complete simulated data set in memory from a size, a seed and a time, and can later add
 * to it. generateFamily works in dependency order: children and products first, then the units and
 * resources of each product, because the make functions look these up for results, portfolio
 * items, praise and visits. Numbered items take their number from a next_ counter in Family, and
 * dates are day and second offsets from Family::today. The steps share one Rng, so adding,
 * removing or moving a draw changes the values drawn after it. growFamily reuses the same make
 * functions on a finished family.
 */
#include "sandbox/Family.h"

#include <cstdint>
#include <cstdio>
#include <stdexcept>

namespace sandbox {

namespace {

// A small deterministic generator (splitmix64), so that a seed gives the
// same family on every platform.
class Rng {
 public:
  // The multiplication wraps modulo 2^64, which is defined for unsigned types. The added constant
  // gives seed 0 a nonzero starting state.
  explicit Rng(uint64_t seed) : state_(seed * 0x9e3779b97f4a7c15ULL + 0x632be59bd9b4e019ULL) {}
  // Moves the state on by a fixed step and mixes a copy of it; the mixed value is never stored
  // back.
  uint64_t next() {
    uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // hi must not be below lo, because hi - lo + 1 is the divisor. range(1, 3) is 1 plus a remainder
  // of 0, 1 or 2.
  int range(int lo, int hi) { return lo + int(next() % uint64_t(hi - lo + 1)); }  // inclusive
  // N comes from the array type, so a table used only through pick can grow without another edit,
  // though the same seed may then pick other entries.
  template <typename T, size_t N>
  const T& pick(const T (&items)[N]) { return items[next() % N]; }

 private:
  uint64_t state_;
};

const char* const kFamilyNames[] = {"김", "이", "박", "최", "정", "강", "조", "윤"};
// generateFamily indexes this table modulo a literal 10, so the number of names and that literal
// have to change together.
const char* const kGivenNames[] = {"서연", "민준", "하윤", "도윤", "지우", "시우", "서아", "예준", "하은", "주원"};
const char* const kParentGiven[] = {"지현", "성민", "수진", "현우", "미영", "재훈"};
const char* const kTeacherGiven[] = {"은정", "선영", "혜진", "영미"};
// Book n of either season takes entry n - 1, so the twelve entries must match the loop from 1 to
// 12 in generateFamily. Deliveries index the table modulo 12 as well.
const char* const kBookNames[] = {"Hello, Friends", "My Family", "Colors Around Me", "Yummy Food",
                                  "Animal Farm", "At the Park", "Weather Today", "My Body",
                                  "Toy Box", "Happy Birthday", "Seasons", "Good Night"};
const char* const kWords[] = {"apple", "ball", "cat", "dog", "egg", "fish", "goat", "hat",
                              "ice", "jam", "kite", "lion", "moon", "nest", "owl", "pig"};
const char* const kSentences[] = {"I like apples.", "This is my ball.", "The cat is sleeping.",
                                  "Look at the dog!", "I can see a fish.", "Put on your hat.",
                                  "The moon is bright.", "The owl says hoo."};
const char* const kPraiseTexts[] = {"오늘 단어 학습을 정말 잘했어요!", "노래를 신나게 불렀어요.",
                                    "책 읽기를 끝까지 해냈어요.", "발음이 아주 좋아졌어요."};
const char* const kChatTexts[] = {"이번 주 방문 시간 괜찮으신가요?", "네, 괜찮습니다.",
                                  "아이가 노래를 자주 불러요.", "다음 주에 뵙겠습니다."};
const char* const kPortfolioTexts[] = {"그림 그리기 활동", "오늘의 작품", "가족과 함께", "동물 그림", "노래 영상"};
const char* const kResultCodes[] = {"A", "B", "C"};

// Study titles of one book's 21 units, by day: days 1, 2 and 5 have three
// units, days 3, 4 and 6 have four.
struct UnitShape {
  int day;
  const char* title;
  int study_type, goal_type, activity_type;
};
// Rows of one day must stay next to each other, because generateFamily restarts the unit number
// whenever the day differs from the previous row. The length 21 is also written out in unitFor and
// generateFamily, which use it to find where a book's units begin.
const UnitShape kUnitShapes[21] = {
    {1, "Watch Me", 1, 2, 0},          {1, "Listen to Me", 2, 2, 0},      {1, "Sing with Me", 4, 5, 3},
    {2, "Watch Me +", 5, 2, 2},        {2, "Listen to Me +", 6, 4, 3},    {2, "Sing with Me +", 8, 5, 3},
    {3, "Play with Me 01", 3, 1, 1},   {3, "Play with Me 02", 3, 1, 1},   {3, "Play with Me 03", 3, 3, 2},
    {3, "Play with Me 04", 3, 2, 1},   {4, "Play with Me + 01", 7, 4, 4}, {4, "Play with Me + 02", 7, 4, 4},
    {4, "Play with Me + 03", 7, 6, 3}, {4, "Play with Me + 04", 7, 5, 4}, {5, "Watch Me", 1, 2, 0},
    {5, "Listen to Me", 2, 2, 0},      {5, "Play with Me 05", 3, 3, 2},   {6, "Play with Me + 05", 7, 6, 4},
    {6, "Sing with Me +", 8, 5, 3},    {6, "Listen to Me +", 6, 4, 3},    {6, "Watch Me +", 5, 2, 2}};

// Clears the clock fields of the local time and converts back. tm_isdst is set to -1 so that
// mktime works out whether daylight saving time applies at midnight, which can differ from the
// moment t.
std::time_t midnight(std::time_t t) {
  std::tm tm{};
  localtime_r(&t, &tm);
  tm.tm_hour = 0;
  tm.tm_min = 0;
  tm.tm_sec = 0;
  tm.tm_isdst = -1;
  return std::mktime(&tm);
}

// Takes int conversions only. A format with fewer than three conversions ignores the remaining
// arguments, and text beyond 127 bytes is cut off; Korean syllables take three bytes each in
// UTF-8.
std::string fmt(const char* format, int a, int b = 0, int c = 0) {
  char buf[128];
  std::snprintf(buf, sizeof buf, format, a, b, c);
  return buf;
}

// Picks one of four neighbouring books, then one of its units, using two draws. Child 0 gets books
// 0 to 3, child 1 books 3 to 6 and child 2 books 6 to 9. This relies on f.units holding 21
// consecutive units per product, and f.units must not be empty because the number of books is a
// divisor.
const Unit& unitFor(const Family& f, Rng& rng, int customerIndex) {
  // Children study the books of their own season, book by book.
  size_t perBook = 21;
  size_t books = f.units.size() / perBook;
  size_t book = (size_t(customerIndex) * 3 + rng.next() % 4) % books;
  return f.units[book * perBook + rng.next() % perBook];
}

// Makes one finished study that starts at the given day and second and lasts 2 to 15 minutes. It
// advances next_result once and next_resource_result once per answer, but leaves adding the result
// to f.results to the caller.
Result makeResult(Family& f, Rng& rng, const Child& c, const Unit& u, int day, int seconds,
                  int resourcesPerResult) {
  Result r;
  r.customer_no = c.customer_no;
  r.product_code = u.product_code;
  r.study_code = u.study_code;
  int length = rng.range(120, 900);
  r.start_dt = dateTime(f.today, day, seconds);
  r.end_dt = dateTime(f.today, day, seconds + length);
  r.regist_dt = r.end_dt;
  r.study_count = rng.range(1, 3);
  r.day_order = u.day_order;
  r.upload_seq = f.next_result++;
  r.seq = r.upload_seq;
  // The upload follows the end by 30 seconds, so a caller that wants nothing dated later than now
  // has to leave room for the study length plus this delay.
  r.upload_dt = dateTime(f.today, day, seconds + length + 30);
  // The unit's resources are a word and a sentence; longer result lists
  // repeat them, as a child answers the same word several times.
  size_t first = 0;
  // Steps by two because generateFamily stores the resources in pairs, the word before the
  // sentence. If no pair matches the study code, first stays 0 and the first pair of the family is
  // used.
  for (size_t i = 0; i < f.resources.size(); i += 2)
    if (f.resources[i].study_code == u.study_code) { first = i; break; }
  for (int k = 0; k < resourcesPerResult; ++k) {
    ResourceResult rr;
    // With three answers, k % 2 gives word, sentence, word.
    rr.resource_code = f.resources[first + size_t(k % 2)].resource_code;
    rr.study_result_code = rng.pick(kResultCodes);
    rr.regist_dt = r.end_dt;
    rr.upload_seq = f.next_resource_result++;
    rr.seq = rr.upload_seq;
    rr.upload_dt = r.upload_dt;
    r.resources.push_back(rr);
  }
  return r;
}

// Derives most of the item's variety from index instead of from the generator, so consecutive
// indexes cycle through makers, types and sharing flags. A mediaCount of 0 lets index decide the
// number and kind of media as well.
PortfolioItem makePortfolio(Family& f, Rng& rng, const Child& c, int customerIndex, int index, int day,
                            int seconds, int mediaCount) {
  PortfolioItem p;
  p.customer_no = c.customer_no;
  int maker = index % 3;  // 0: the child, 1: the parent, 2: the teacher
  p.portfolio_type = (index % 2 == 0) ? 1 : 2;
  if (p.portfolio_type == 1) {
    const Unit& u = unitFor(f, rng, customerIndex);
    p.study_code = u.study_code;
    p.product_code = u.product_code;
  }
  // For a child's own item both numbers keep their default of 0.
  if (maker == 1) p.user_no = f.user_no;
  if (maker == 2) p.teacher_no = f.teacher_no;
  p.message = rng.pick(kPortfolioTexts);
  p.user_share_yn = (index % 4 == 3) ? "N" : "Y";
  p.share_yn = (index % 5 == 0) ? "Y" : "N";
  p.hearts = rng.range(0, 5);
  p.regist_dt = dateTime(f.today, day, seconds);
  p.upload_seq = f.next_portfolio++;
  p.seq = p.upload_seq;
  p.upload_dt = dateTime(f.today, day, seconds + 60);
  bool movie = mediaCount == 0 && index % 7 == 6;
  // With mediaCount 0, index 5 gives 1 + 5 % 3 = 3 pictures, while index 6 gives a single movie
  // because 6 % 7 is 6. A positive mediaCount yields that many pictures and no movie.
  int count = mediaCount > 0 ? mediaCount : (movie ? 1 : 1 + index % 3);
  p.thumb_file_name = fmt("pf%d_thumb.jpg", p.upload_seq);
  // {api} stays in the stored path as a placeholder; Out::txt passes texts with a brace to the
  // service for expansion when they are written.
  p.thumb_path = "{api}/files/" + p.thumb_file_name;
  for (int m = 0; m < count; ++m) {
    Media media;
    media.resource_type = movie ? 2 : 1;
    media.upload_seq = f.next_media++;
    media.seq = media.upload_seq;
    media.resource_code = fmt("M%d", media.upload_seq);
    // The portfolio number together with the position from 1 makes the name unique, since
    // next_portfolio never repeats a number.
    media.file_name = fmt(movie ? "pf%d_%d.mp4" : "pf%d_%d.jpg", p.upload_seq, m + 1);
    media.org_file_name = fmt(movie ? "VID_%04d.mp4" : "IMG_%04d.jpg", media.upload_seq);
    media.file_path = "{api}/files/" + media.file_name;
    media.regist_dt = p.regist_dt;
    media.upload_dt = p.upload_dt;
    p.media.push_back(media);
  }
  return p;
}

// Ties the praise to a unit from the child's own range of books, which need not be one the child
// has a result for.
Praise makePraise(Family& f, Rng& rng, const Child& c, int customerIndex, int day, int seconds) {
  Praise p;
  p.customer_no = c.customer_no;
  p.user_no = c.user_no;
  p.teacher_no = f.teacher_no;
  p.study_code = unitFor(f, rng, customerIndex).study_code;
  p.message_type = 2;
  p.message = rng.pick(kPraiseTexts);
  p.heart_yn = rng.range(0, 1) ? "Y" : "N";
  p.regist_dt = dateTime(f.today, day, seconds);
  p.upload_seq = f.next_praise++;
  p.upload_dt = dateTime(f.today, day, seconds + 10);
  return p;
}

// weekOrder counts from 1 across all books, with four weeks to a book: week 5 becomes week 1 of
// the second product, and after the last product the first comes round again. f.products must not
// be empty. A visit that is not done keeps an empty message and no items, and generateFamily uses
// the empty message to recognise it.
Visit makeVisit(Family& f, Rng& rng, const Child& c, int weekOrder, int day, bool done) {
  Visit v;
  v.customer_no = c.customer_no;
  v.teacher_no = f.teacher_no;
  const Product& book = f.products[size_t(weekOrder - 1) / 4 % f.products.size()];
  v.product_code = book.code;
  v.season_code = std::to_string(book.season);
  v.week_order = (weekOrder - 1) % 4 + 1;
  v.regist_dt = dateTime(f.today, day, 16 * 3600);
  v.upload_seq = f.next_visit++;
  v.seq = v.upload_seq;
  // A visit is entered a week before it takes place, so even a planned one has an upload date
  // before its visit date.
  v.upload_dt = dateTime(f.today, day - 7, 10 * 3600);
  v.user_nos.push_back(c.user_no);
  if (done) {
    v.message = fmt("%d주차 방문 수업을 잘 마쳤습니다.", v.week_order);
    for (int k = 1; k <= 3; ++k) {
      VisitItem item;
      item.customer_no = c.customer_no;
      item.product_code = v.product_code;
      item.week_order = v.week_order;
      item.item_code = fmt("I%02d", k);
      item.result_code = rng.pick(kResultCodes);
      item.regist_dt = v.regist_dt;
      v.items.push_back(item);
    }
  }
  return v;
}

// What the teacher writes beside a planned visit: the book and week it
// will cover, and what to have ready.
std::string planNote(const Family& f, const Visit& v) {
  static const char* const kBring[] = {"색연필", "스케치북", "지난주 학습지", "좋아하는 그림책"};
  // The code stands in for the name if no product matches.
  std::string book = v.product_code;
  for (const Product& p : f.products)
    if (p.code == v.product_code) book = p.name;
  // The texts are joined outside fmt because fmt accepts only integers.
  return fmt("%d주차 방문 예정: ", v.week_order) + book + " · 준비물: " + kBring[size_t(v.seq) % 4];
}

// Notices belong to the whole family and carry no customer number. They are created unpinned;
// generateFamily marks the last one afterwards.
NoticeItem makeNotice(Family& f, int day, int seconds = 9 * 3600) {
  NoticeItem n;
  n.notice_seq = f.next_notice++;
  n.title = fmt("공지사항 %d", n.notice_seq);
  n.content = fmt("<p>공지사항 %d의 내용입니다.</p>", n.notice_seq);
  n.content_url = fmt("{web}/notice/%d.html", n.notice_seq);
  n.top_yn = "N";
  n.create_dt = dateTime(f.today, day, seconds);
  n.update_dt = n.create_dt;
  // The first ten characters of a dateTime text are the date, YYYY-MM-DD.
  n.date = n.create_dt.substr(0, 10);
  return n;
}

}  // namespace

// Returns nullptr for an unknown number. The pointer refers into children and becomes invalid when
// that vector reallocates.
const Child* Family::child(int customer_no) const {
  for (const Child& c : children)
    if (c.customer_no == customer_no) return &c;
  return nullptr;
}

// Adds the offsets to the calendar fields and lets mktime carry them over, so negative and very
// large values work: 2024-03-01 00:00 with -1 day and 90000 seconds gives 2024-03-01 01:00:00.
// Adding to tm_mday instead of 86400 seconds per day keeps the clock time when daylight saving
// time changes in between.
std::string dateTime(std::time_t base, int days, int seconds) {
  std::tm tm{};
  localtime_r(&base, &tm);
  tm.tm_mday += days;
  tm.tm_sec += seconds;
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  localtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1,
                tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
  return buf;
}

std::string nowText() { return dateTime(std::time(nullptr), 0, 0); }

// Fields not set here keep their defaults, which matters for the optional steps: the large family
// has no visit notes and no extra results, and the demo family's media count stays 0, meaning
// varied.
FamilySize familySize(const std::string& name) {
  FamilySize s;
  if (name == "demo") {
    s.children = 2;
    s.results = 80;
    s.resources_per_result = 3;
    s.portfolios = 16;
    s.praise = 12;
    s.chat = 10;
    s.visits = 12;
    s.notices = 12;
    s.result_days = 21;
    s.visit_notes = true;
    s.other_season_results = 4;
    s.today_results = 2;
  } else if (name == "large") {
    s.children = 3;
    s.results = 6000;
    s.resources_per_result = 5;
    s.portfolios = 600;
    s.media_per_portfolio = 3;
    s.praise = 300;
    s.chat = 150;
    s.visits = 300;
    s.notices = 200;
    s.result_days = 42;
  } else {
    throw std::invalid_argument("unknown family: " + name);
  }
  return s;
}

// size.children must be at least 1, because items are dealt out modulo the number of children and
// visits are divided by it. A list of size 0 is simply skipped, as its loop never reaches the
// division by that size.
Family generateFamily(const FamilySize& size, unsigned seed, std::time_t now) {
  Rng rng(seed);
  Family f;
  f.today = midnight(now);
  // Seed 5 gives base 105, user 30105, teacher 70105 and customers from 101051. Seeds that are 800
  // apart share these numbers.
  int base = 100 + int(seed % 800);
  f.user_no = 30000 + base;
  f.teacher_no = 70000 + base;
  std::string familyName = rng.pick(kFamilyNames);
  f.parent_name = familyName + rng.pick(kParentGiven);
  f.teacher_name = std::string(rng.pick(kFamilyNames)) + rng.pick(kTeacherGiven);

  size_t firstName = size_t(rng.next() % 10);
  for (int i = 0; i < size.children; ++i) {
    Child c;
    c.customer_no = 100000 + base * 10 + i + 1;
    c.user_no = f.user_no;
    c.teacher_no = f.teacher_no;
    // Steps of 3 through ten names reach each name once before repeating, so up to ten siblings
    // have different names.
    c.name = familyName + kGivenNames[(firstName + size_t(i) * 3) % 10];
    // Days stop at 28 so that the date exists in whichever month is drawn.
    c.birth_ymd = fmt("%04d%02d%02d", 2019 + i % 3, rng.range(1, 12), rng.range(1, 28));
    c.phone = fmt("010-%04d-%04d", rng.range(1000, 9999), rng.range(1000, 9999));
    c.gender = i % 2;
    c.remain_addr = fmt("서울시 강남구 %d길 %d", rng.range(1, 40), rng.range(1, 99));
    c.profile = fmt("{api}/files/profile_%d.jpg", c.customer_no);
    f.children.push_back(c);
  }

  for (int season = 1; season <= 2; ++season) {
    for (int n = 1; n <= 12; ++n) {
      Product p;
      p.code = fmt("S%dB%02d", season, n);
      p.name = kBookNames[n - 1];
      p.order = n;
      p.season = season;
      p.thumb_path = "{web}/content/thumb/" + p.code + ".png";
      // The offsets run from -73 to -96 days, so no two products share an update date.
      p.update_dt = dateTime(f.today, -60 - n - season * 12, 3600);
      p.season_name = fmt("Season %d", season);
      f.products.push_back(p);
    }
  }

  // Each child receives one book from each season, with the code built in the same format as
  // Product::code so that the two match.
  for (size_t i = 0; i < f.children.size(); ++i) {
    const Child& c = f.children[i];
    for (int k = 0; k < 2; ++k) {
      Delivery d;
      d.customer_no = c.customer_no;
      d.product_no = k == 0 ? "1001" : "1002";
      d.kind = fmt("S%d", k + 1);
      d.code = fmt("S%dB%02d", k + 1, int(i) % 12 + 1);
      d.name = kBookNames[i % 12];
      d.status = 1;
      f.deliveries.push_back(d);
    }
  }

  for (const Product& p : f.products) {
    int order = 0, lastDay = 0;
    for (const UnitShape& shape : kUnitShapes) {
      // Numbers the units within their day, so the fourth row, the first of day 2, gets a study
      // code such as S1B01_D2_1.
      order = shape.day == lastDay ? order + 1 : 1;
      lastDay = shape.day;
      Unit u;
      u.product_code = p.code;
      u.study_code = p.code + fmt("_D%d_%d", shape.day, order);
      u.title = shape.title;
      u.season = p.season;
      u.study_type = shape.study_type;
      u.goal_type = shape.goal_type;
      u.activity_type = shape.activity_type;
      u.day_order = shape.day;
      u.study_order = order;
      f.units.push_back(u);

      std::string word = rng.pick(kWords);
      Resource w{u.study_code + "_W", u.study_code, p.code, word, word + ".png", word + ".mp3", ""};
      Resource s{u.study_code + "_S", u.study_code, p.code, rng.pick(kSentences), "", u.study_code + "_S.mp3",
                 shape.study_type == 1 ? u.study_code + ".mp4" : ""};
      // The word must be stored directly before its sentence, since makeResult searches only the
      // even positions and takes the next entry as the sentence.
      f.resources.push_back(w);
      f.resources.push_back(s);
    }
  }

  int nc = size.children;
  for (int r = 0; r < size.results; ++r) {
    int ci = r % nc;
    // Spreads the results evenly from the oldest day up to yesterday: with 80 results over 21
    // days, number 0 falls on day -21 and number 79 on -21 + 1659 / 80 = -1. The 64-bit product
    // keeps large sizes from overflowing.
    int day = -size.result_days + int(int64_t(r) * size.result_days / size.results);
    // Each child's studies start in 20 quarter-hour slots from 15:00 to 19:45.
    int seconds = 15 * 3600 + (r / nc) % 20 * 900 % (6 * 3600);
    const Unit& u = unitFor(f, rng, ci);
    f.results.push_back(makeResult(f, rng, f.children[size_t(ci)], u, day, seconds, size.resources_per_result));
  }
  // These results are appended after the regular ones but partly carry older dates, so neither the
  // position in f.results nor upload_seq gives the order by date.
  if (size.other_season_results + size.today_results > 0) {
    const int sinceMidnight = int(now - f.today);
    const size_t books = f.units.size() / 21;
    for (int ci = 0; ci < nc; ++ci) {
      const Child& c = f.children[size_t(ci)];
      for (int k = 0; k < size.other_season_results; ++k) {
        // The other season's half of the catalogue, a book per child.
        const size_t book = (books / 2 + size_t(ci) * 3 + size_t(k) % 2) % books;
        const Unit& u = f.units[book * 21 + rng.next() % 21];
        // Four results per child fall on days -12, -9, -6 and -3.
        const int day = -12 + k * 12 / size.other_season_results;
        f.results.push_back(makeResult(f, rng, c, u, day, 16 * 3600 + k * 1200, size.resources_per_result));
      }
      for (int k = 0; k < size.today_results; ++k) {
        // Ended before now: begun at least 15 minutes (the longest study) earlier.
        int seconds = sinceMidnight - 900 - (size.today_results - k) * 1200;
        // Early in the day the start is held at midnight, so that the result still begins today.
        if (seconds < 0) seconds = 0;
        const Unit& u = unitFor(f, rng, ci);
        f.results.push_back(makeResult(f, rng, c, u, 0, seconds, size.resources_per_result));
      }
    }
  }
  for (int p = 0; p < size.portfolios; ++p) {
    int ci = p % nc;
    int day = -28 + int(int64_t(p) * 28 / size.portfolios);
    // The index passed is p / nc, the child's own count. With p itself and two children, the first
    // child would get only even indexes and so only items of type 1.
    f.portfolios.push_back(makePortfolio(f, rng, f.children[size_t(ci)], ci, p / nc, day, 17 * 3600 + p % 40 * 60,
                                         size.media_per_portfolio));
  }
  for (int p = 0; p < size.praise; ++p) {
    int ci = p % nc;
    int day = -21 + int(int64_t(p) * 21 / size.praise);
    f.praise.push_back(makePraise(f, rng, f.children[size_t(ci)], ci, day, 18 * 3600 + p % 50 * 60));
  }
  for (int m = 0; m < size.chat; ++m) {
    const Child& c = f.children[size_t(m % nc)];
    Chat chat;
    chat.customer_no = c.customer_no;
    chat.user_no = c.user_no;
    chat.teacher_no = f.teacher_no;
    // Dividing by nc first makes the type alternate within each child's chat instead of between
    // the children.
    chat.message_type = (m / nc) % 2 + 1;
    chat.message = rng.pick(kChatTexts);
    int day = -15 + int(int64_t(m) * 15 / size.chat);
    chat.regist_dt = dateTime(f.today, day, 20 * 3600 + m % 50 * 60);
    chat.upload_seq = f.next_chat++;
    chat.seq = chat.upload_seq;
    chat.upload_dt = chat.regist_dt;
    f.chat.push_back(chat);
  }
  // Visits every week (every three days in a large family), the last two
  // still ahead: planned, without a report.
  int perChild = size.visits / nc;
  int step = perChild > 20 ? 3 : 7;
  for (int j = 0; j < perChild; ++j) {
    // Six visits a week apart give the first child days -21, -14, -7, 0, 7 and 14. Adding ci moves
    // each sibling one day later, and a visit dated today counts as planned.
    int day = -(perChild - 3) * step + j * step;
    for (int ci = 0; ci < nc; ++ci) {
      f.visits.push_back(makeVisit(f, rng, f.children[size_t(ci)], j + 1, day + ci, day + ci < 0));
      // The reference is valid only until the next push_back.
      Visit& v = f.visits.back();
      if (size.visit_notes && v.message.empty()) v.message = planNote(f, v);
    }
  }
  for (int n = 0; n < size.notices; ++n) {
    // Places the notices two days apart, the newest two days ago, so the highest number has the
    // latest date.
    f.notices.push_back(makeNotice(f, -2 * (size.notices - n)));
  }
  if (!f.notices.empty()) f.notices.back().top_yn = "Y";
  for (const Child& c : f.children) {
    f.configs.push_back({c.customer_no, 1 + int(rng.next() % 2)});
    WordGame g;
    g.customer_no = c.customer_no;
    for (int k = 1; k < 7; ++k) g.scores[k] = rng.range(0, 100);
    // scores[0] is the best of the six steps and has to be computed after they are filled.
    for (int k = 1; k < 7; ++k) g.scores[0] = g.scores[0] > g.scores[k] ? g.scores[0] : g.scores[k];
    g.create_dt = dateTime(f.today, -30, 10 * 3600);
    g.update_dt = dateTime(f.today, -2, 10 * 3600);
    f.word_games.push_back(g);
  }
  return f;
}

// Appends to an existing family. An unknown customer number throws before anything is changed.
void growFamily(Family& f, const Growth& g, unsigned seed) {
  size_t index = 0;
  for (; index < f.children.size(); ++index)
    if (f.children[index].customer_no == g.customer_no) break;
  if (index == f.children.size()) throw std::invalid_argument("unknown customer_no");
  const Child c = f.children[index];
  int ci = int(index);
  // Mixing in the counters makes a repeated call with the same seed start from another state once
  // items have been added.
  Rng rng(seed * 31u + unsigned(f.next_result + f.next_portfolio + f.next_visit + f.next_notice + f.next_praise));
  // New results get as many answers as the first one in the list, or three if there is none.
  int resourcesPerResult = f.results.empty() ? 3 : int(f.results.front().resources.size());
  // New items are dated just before now, a minute apart, so that they are
  // the newest of the family and never lie in the future.
  std::time_t now = std::time(nullptr);
  // Counted from the day the family was made, so it exceeds 86400 on later days; dateTime carries
  // the excess into the date.
  int sinceMidnight = int(now - f.today);
  int total = g.results + g.portfolios + g.praise + g.notices + 1;
  int k = 0;
  // With two results and one notice, total is 4 and the moments lie 240, 180 and 120 seconds
  // before now. Visits are left out of total because they are dated on earlier days.
  auto nextSecond = [&] { return sinceMidnight - 60 * (total - k++); };
  // Subtracting the longest study, 900 seconds, puts the end at or before the reserved moment. The
  // 60 and 10 seconds below do the same for the upload delays of portfolio items and praise.
  for (int i = 0; i < g.results; ++i)
    f.results.push_back(makeResult(f, rng, c, unitFor(f, rng, ci), 0, nextSecond() - 900, resourcesPerResult));
  for (int i = 0; i < g.portfolios; ++i)
    f.portfolios.push_back(makePortfolio(f, rng, c, ci, i, 0, nextSecond() - 60, 2));
  for (int i = 0; i < g.visits; ++i) f.visits.push_back(makeVisit(f, rng, c, 1 + i % 4, -1 - i % 3, true));
  for (int i = 0; i < g.notices; ++i) f.notices.push_back(makeNotice(f, 0, nextSecond()));
  for (int i = 0; i < g.praise; ++i) f.praise.push_back(makePraise(f, rng, c, ci, 0, nextSecond() - 10));
}

}  // namespace sandbox
