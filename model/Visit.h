#pragma once
// Visit records: a teacher's visit (planned or done) with its report, and the
// report's items. Plain values; copies are deep.
#include <string>
#include <vector>

#include "model/Conversions.h"
#include "model/Family.h"
#include "model/Fields.h"

class VisitResult {
public:
    int seq = 0;
    int vr_seq = 0;
    int customer_no = 0;
    std::string product_code;
    int week_order = 0;
    std::string report_item_code;
    std::string report_result_code;
    std::string regist_dt;

    template <class Source>
    void setData(Source&& source) { model::read(*this, source); }
    template <class Object, class Allocator>
    void setJsonObject(Object& object, Allocator& allocator) const { model::write(*this, object, allocator); }
    template <class Env, class Class, class Object>
    void setObject(Env* env, Class cls, Object& object) const { model::write(*this, env, cls, object); }
    template <class Env, class Class, class Object>
    void setFromObject(Env* env, Class cls, Object& object) { model::read(*this, env, cls, object); }
};

class VisitReport {
public:
    int seq = 0;
    int customer_no = 0;
    int teacher_no = 0;
    std::vector<UserInfo> user_info_arr;
    int schedule_type = 2;  // 2 = a visit
    std::string product_code;
    int week_order = 0;
    std::string season_code;
    std::string message;
    std::string result_message;
    std::string visit_dt;
    std::string regist_dt;
    int upload_seq = 0;
    std::string upload_dt;
    std::vector<VisitResult> arrResult;
    int user_no = 0;

    template <class Source>
    void setData(Source&& source) { model::read(*this, source); }
    template <class Object, class Allocator>
    void setJsonObject(Object& object, Allocator& allocator) const { model::write(*this, object, allocator); }
    template <class Env, class Class, class Object>
    void setObject(Env* env, Class cls, Object& object) const { model::write(*this, env, cls, object); }
    template <class Env, class Class, class Object>
    void setFromObject(Env* env, Class cls, Object& object) { model::read(*this, env, cls, object); }
};

namespace model {

// The row numbers are the device's own, and the server is sent neither.
template <>
struct FieldsOf<VisitResult> {
    using R = VisitResult;
    static constexpr Field<R> fields[] = {
        {"seq", &R::seq, Column | Object},
        {"vr_seq", &R::vr_seq, Column | Object},
        {"customer_no", &R::customer_no, Column | FromJson | ToJson | Object},
        {"product_code", &R::product_code, Column | FromJson | ToJson | Object},
        {"week_order", &R::week_order, Column | FromJson | ToJson | Object},
        {"report_item_code", &R::report_item_code, Column | FromJson | ToJson | Object},
        {"report_result_code", &R::report_result_code, Column | FromJson | ToJson | Object},
        {"regist_dt", &R::regist_dt, Column | FromJson | ToJson | Object},
    };
};

// The server's "message" is the report text, both ways; the message entered
// on the device, the schedule kind and the visit time are neither read from
// the server nor sent to it, nor is the row number sent, and the parent
// number comes from the queries that join the child.
template <>
struct FieldsOf<VisitReport> {
    using R = VisitReport;
    static constexpr Field<R> fields[] = {
        {"seq", &R::seq, Column | FromJson | Object},
        {"customer_no", &R::customer_no, Column | FromJson | ToJson | Object},
        {"teacher_no", &R::teacher_no, Column | FromJson | ToJson | Object},
        {"schedule_type", &R::schedule_type, Column | Object},
        {"product_code", &R::product_code, Column | FromJson | ToJson | Object},
        {"week_order", &R::week_order, Column | FromJson | ToJson | Object},
        {"season_code", &R::season_code, Column | FromJson | ToJson | Object},
        {"message", &R::message, Column | Object},
        {"result_message", &R::result_message, Column | Object, asJson("message")},
        {"visit_dt", &R::visit_dt, Column | Object},
        {"regist_dt", &R::regist_dt, Column | FromJson | ToJson | Object},
        {"upload_seq", &R::upload_seq, Column | FromJson | ToJson | Object},
        {"upload_dt", &R::upload_dt, Column | FromJson | ToJson | Object},
        {"user_no", &R::user_no, Column},
    };
};

}  // namespace model
