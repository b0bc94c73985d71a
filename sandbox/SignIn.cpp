// Sign-in, member data and the stored-procedure calls of the simulated
// service.
#include "sandbox/Codec.h"
#include "sandbox/Endpoints.h"

namespace sandbox {
namespace endpoints {

namespace {

const std::string kDemoPassword = "demo1234";

// Result code of a sign-in: 5 accepted, 1 wrong id or password, 2 offline
// member, 3 nothing delivered, 4 period of use ended.
int signInCode(const Family& f, const std::string& id, const std::string& password) {
  // The three fixed ids are tested before the password, so they give their code with any password:
  // "expired" returns 4 even with a wrong one.
  if (id == "offline") return 2;
  if (id == "undelivered") return 3;
  if (id == "expired") return 4;
  // The password may arrive plain or as its hash in the form that sha256Hex writes; both lead to
  // 5.
  if (id == f.login_id && (password == kDemoPassword || password == sha256Hex(kDemoPassword))) return 5;
  return 1;
}

}  // namespace

// ---- sign-in and member data -------------------------------------------

Answer authenticate(Service& s, const Call& c) {
  Lock lock(s.familyMutex());
  int code = signInCode(s.family(), c.req.get_param_value("id"), c.req.get_param_value("password"));
  Out o(&s, false);
  o.w.StartObject();
  // Each code but 5 reads as "fail", and out2 tells the reason: an undelivered member gets "fail"
  // with 3.
  o.txt("result", code == 5 ? "success" : "fail");
  o.ntxt("out2", code);
  o.w.EndObject();
  return json(o.str());
}

Answer procedureLogin(Service& s, const Call& c) {
  // in1 carries the login type, in2 the id, in3 the password.
  Lock lock(s.familyMutex());
  // f refers to the guarded family and the lambda below reads through it, so the lock has to last
  // until the answer is built.
  const Family& f = s.family();
  int code = signInCode(f, c.req.get_param_value("in2"), c.req.get_param_value("in3"));
  return json(procedureAnswer(s, [&](Out& o) {
    // A failed sign-in writes no row; the client learns the reason from the code passed along as
    // the last argument.
    if (code != 5) return;
    o.w.StartObject();
    o.num("teacher_no", f.teacher_no);
    o.txt("teacher_name", f.teacher_name);
    o.num("pcode", f.user_no);
    o.txt("customer_name", f.parent_name);
    o.w.EndObject();
  }, code));
}

Answer memberInfo(Service& s, const Call& c) {
  Lock lock(s.familyMutex());
  const Family& f = s.family();
  // An unknown id still gets out2 to out5, each as an empty array, so the answer keeps its shape
  // and only "result" differs.
  bool known = c.req.get_param_value("id") == f.login_id;
  Out o(&s, false);
  o.w.StartObject();
  o.txt("result", known ? "success" : "fail");
  o.key("out2");
  o.w.StartArray();
  if (known)
    for (const Child& ch : f.children) {
      o.w.StartObject();
      o.ntxt("CHILD_NO", ch.customer_no);
      o.ntxt("PARENT_NO", ch.user_no);
      o.txt("PARENT_NAME", f.parent_name);
      o.w.EndObject();
    }
  o.w.EndArray();
  o.key("out3");
  o.w.StartArray();
  // The same children in the same order as in out2, now with their details; CHILD_NO links the two
  // lists.
  if (known)
    for (const Child& ch : f.children) {
      o.w.StartObject();
      o.ntxt("MANAGE_TEACHER_NO", ch.teacher_no);
      o.ntxt("CHILD_NO", ch.customer_no);
      o.ntxt("PARENT_NO", ch.user_no);
      o.txt("CHILD_NAME", ch.name);
      o.txt("PARENT_NAME", f.parent_name);
      o.txt("BIRTH_YMD", ch.birth_ymd);
      o.txt("mobile_phone", ch.phone);
      o.ntxt("GENDER", ch.gender);
      o.txt("remain_addr", ch.remain_addr);
      o.txt("profile", ch.profile);
      o.w.EndObject();
    }
  o.w.EndArray();
  o.key("out4");
  o.w.StartArray();
  if (known) {
    o.w.StartObject();
    o.ntxt("TEACHER_NO", f.teacher_no);
    o.txt("TEACHER_NAME", f.teacher_name);
    o.w.EndObject();
  }
  o.w.EndArray();
  o.key("out5");
  o.w.StartArray();
  // One flat list for the whole family, in which CHILD_NO tells whose delivery it is.
  if (known)
    for (const Delivery& d : f.deliveries) {
      o.w.StartObject();
      o.ntxt("CHILD_NO", d.customer_no);
      o.txt("PRODUCT_NO", d.product_no);
      o.txt("PRODUCT_KIND", d.kind);
      o.txt("PRODUCT_CODE", d.code);
      o.txt("PRODUCT_NAME", d.name);
      o.ntxt("STATUS", d.status);
      o.w.EndObject();
    }
  o.w.EndArray();
  o.w.EndObject();
  return json(o.str());
}

// Reads nothing from the family, so it takes no lock.
Answer appVersion(Service& s, const Call&) {
  return json(procedureAnswer(s, [](Out& o) {
    o.w.StartObject();
    o.txt("app_version", "1.0.7");
    o.txt("app_url", "{web}/app/parents.apk");
    o.w.EndObject();
  }, 0));
}

// The teacher-side procedures: answered with empty cursors, as a parent's
// sign-in has no data there.
Answer emptyProcedure(int cursors, bool withText) {
  // Numbers the outputs without gaps: the cursors first, then the optional empty text, then a
  // closing 0. With 2 cursors and text this gives out1 and out2 as empty arrays, out3 as "" and
  // out4 as 0; without text the 0 is out3.
  Out o(nullptr, false);
  o.w.StartObject();
  for (int i = 1; i <= cursors; ++i) {
    std::string k = "out" + std::to_string(i);
    o.w.Key(k.c_str());
    o.w.StartArray();
    o.w.EndArray();
  }
  int next = cursors + 1;
  if (withText) {
    // next moves on only when the text is written, so the closing number directly follows whatever
    // came last.
    std::string k = "out" + std::to_string(next++);
    o.txt(k.c_str(), "");
  }
  std::string k = "out" + std::to_string(next);
  o.num(k.c_str(), 0);
  o.w.EndObject();
  return json(o.str());
}

}  // namespace endpoints
}  // namespace sandbox
