/*
 * Keeps the family data in plain records and ties each one to a table that drives its conversions.
 * The set methods know no fields themselves: they hand the record to model::read or model::write,
 * and the FieldsOf tables at the end say which members take part, under which names and in which
 * order. A new member is therefore carried nowhere until it has a table row.
 */
#pragma once
// Family records: a child with its parents and teacher, the parent links, and
// the products delivered to a child. Plain values; copies are deep.
#include <string>
#include <vector>

#include "model/Conversions.h"
#include "model/Fields.h"

class UserInfo {
public:
    int customer_no = 0;
    int user_no = 0;
    std::string p_name;

    // Takes a temporary or a named source alike; model::read sees it as an lvalue either way. The
    // body is instantiated only when called, so it may rely on FieldsOf<UserInfo>, which is
    // specialised further down.
    template <class Source>
    void setData(Source&& source) { model::read(*this, source); }
    template <class Object, class Allocator>
    void setJsonObject(Object& object, Allocator& allocator) const { model::write(*this, object, allocator); }
};

class Customer {
public:
    int teacher_no = 0;
    int customer_no = 0;
    int user_no = 0;
    std::string name;
    std::string p_name;
    int age = 0;
    std::string contact;
    bool gender = false;
    std::string remain_addr;
    std::string profile_url;
    std::string nextVisitDate;
    std::string currentVisitStudyPlan;
    std::string currentVisit_dt;
    // Has no row in the field table, which can hold only ints, texts and flags. The code that owns
    // the list fills and writes it apart from the set methods; copying a Customer copies it too.
    std::vector<UserInfo> user_info_arr;
    int upload_seq = 0;

    Customer() = default;
    Customer(const Customer&) = default;
    // noexcept lets a growing std::vector<Customer> move its elements, lists included, instead of
    // copying them. Declaring the moves suppresses the implicit copies, so all of these are
    // spelled out together.
    Customer(Customer&&) noexcept = default;
    Customer& operator=(const Customer&) = default;
    Customer& operator=(Customer&&) noexcept = default;

    template <class Source>
    void setData(Source&& source) { model::read(*this, source); }
    template <class Object, class Allocator>
    void setJsonObject(Object& object, Allocator& allocator) const { model::write(*this, object, allocator); }
    template <class Env, class Class, class Object>
    void setObject(Env* env, Class cls, Object& object) const { model::write(*this, env, cls, object); }
};

class Delivery {
public:
    int customer_no = 0;
    std::string product_no;
    std::string product_kind;
    std::string product_code;
    std::string product_name;
    int status = 0;

    template <class Source>
    void setData(Source&& source) { model::read(*this, source); }
    template <class Env, class Class, class Object>
    void setObject(Env* env, Class cls, Object& object) const { model::write(*this, env, cls, object); }
};

namespace model {

// A visit report names its parents to the server by number alone.
template <>
struct FieldsOf<UserInfo> {
    using R = UserInfo;
    static constexpr Field<R> fields[] = {
        {"customer_no", &R::customer_no, Column},
        {"user_no", &R::user_no, Column | ToJson},
        {"p_name", &R::p_name, Column},
    };
};

// The member service sends upper-case keys; the visit columns come from the
// store's queries only. The screens get the first ten fields. The lists
// asked for by child send each child's number and upload number.
template <>
struct FieldsOf<Customer> {
    using R = Customer;
    // fromJson adds the FromJson use by itself and changes only the name read: customer_no is read
    // from "CHILD_NO" but written as "customer_no". The age rule acts on JSON alone, so a birth
    // date starting "2015" read in 2020 gives 6, while the age column is taken as it stands.
    static constexpr Field<R> fields[] = {
        {"teacher_no", &R::teacher_no, Column | ToObject, fromJson("MANAGE_TEACHER_NO")},
        {"customer_no", &R::customer_no, Column | ToJson | ToObject, fromJson("CHILD_NO")},
        {"user_no", &R::user_no, Column | ToObject, fromJson("PARENT_NO")},
        {"name", &R::name, Column | ToObject, fromJson("CHILD_NAME")},
        {"p_name", &R::p_name, Column | ToObject, fromJson("PARENT_NAME")},
        {"age", &R::age, Column | ToObject, fromJson("BIRTH_YMD", Rule::AgeFromBirthDate)},
        {"contact", &R::contact, Column | ToObject, fromJson("mobile_phone")},
        {"gender", &R::gender, Column | ToObject, fromJson("GENDER")},
        {"remain_addr", &R::remain_addr, Column | FromJson | ToObject},
        {"profile_url", &R::profile_url, Column | ToObject, fromJson("profile")},
        {"nextVisitDate", &R::nextVisitDate, Column},
        {"currentVisitStudyPlan", &R::currentVisitStudyPlan, Column},
        {"currentVisit_dt", &R::currentVisit_dt, Column},
        {"upload_seq", &R::upload_seq, Column | ToJson},
    };
};

template <>
struct FieldsOf<Delivery> {
    using R = Delivery;
    // The product number rule applies to JSON only: "1001" becomes "1", and "1003" leaves
    // product_no as it was, empty in a new record. A product_no column is taken unchanged.
    static constexpr Field<R> fields[] = {
        {"customer_no", &R::customer_no, Column | ToObject, fromJson("CHILD_NO")},
        {"product_no", &R::product_no, Column | ToObject, fromJson("PRODUCT_NO", Rule::ProductNumber)},
        {"product_kind", &R::product_kind, Column | ToObject, fromJson("PRODUCT_KIND")},
        {"product_code", &R::product_code, Column | ToObject, fromJson("PRODUCT_CODE")},
        {"product_name", &R::product_name, Column | ToObject, fromJson("PRODUCT_NAME")},
        {"status", &R::status, Column | ToObject, fromJson("STATUS")},
    };
};

}  // namespace model
