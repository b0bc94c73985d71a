/*
 * Each record pairs a class of plain members with a FieldsOf table further down, and the table,
 * not the class, decides what a conversion touches. A call to setData or setObject goes to
 * model::read or model::write, which pick the Converter by the type of the other side. The tables
 * follow the classes because they take pointers to members. A new member needs a table row too, or
 * the conversions pass it over.
 */
#pragma once
// Catalogue records: products (books) with their content package, their study
// units, and the words and sentences of a unit. Plain values; copies are deep.
#include <string>
#include <vector>

#include "model/Conversions.h"
#include "model/Enums.h"
#include "model/Fields.h"

class ProductInfo {
public:
    std::string product_code;
    std::string product_name;
    int product_order = 0;
    std::string thumb_path;
    int season_code = 0;
    std::string product_url;
    std::string update_dt;
    std::string download_dt;
    std::string season_code_name;

    // Declaring the copy and move constructors suppresses the implicit default constructor, so it
    // is asked for here. The noexcept moves let a growing std::vector move products instead of
    // copying their strings.
    ProductInfo() = default;
    ProductInfo(const ProductInfo&) = default;
    ProductInfo(ProductInfo&&) noexcept = default;
    ProductInfo& operator=(const ProductInfo&) = default;
    ProductInfo& operator=(ProductInfo&&) noexcept = default;

    template <class Source>
    void setData(Source&& source) { model::read(*this, source); }
};

class StudyResource {
public:
    std::string resource_code;
    std::string study_code;
    std::string product_code;
    std::string content;
    std::string resource_image;
    std::string resource_voice;
    std::string resource_movie;

    template <class Source>
    void setData(Source&& source) { model::read(*this, source); }
    template <class Env, class Class, class Object>
    void setObject(Env* env, Class cls, Object& object) const { model::write(*this, env, cls, object); }
};

class StudyInfo {
public:
    std::string study_code;
    // Text here, while ProductInfo holds its season_code as an int, so comparing the two needs a
    // conversion.
    std::string season_code;
    std::string product_code;
    int study_type = STUDY_LISTEN_TO_ME;
    // 0 matches no GOAL_TYPE enumerator, as those start at 1, so a fresh record names no goal.
    int goal_type = 0;
    int activity_type = ACTIVITY_NONE;
    int day_order = 0;
    int study_order = 0;
    std::string study_title;
    // Has no row in the field table, so setData and setObject leave it alone; it has to be filled
    // separately.
    std::vector<StudyResource> arrResource;

    template <class Source>
    void setData(Source&& source) { model::read(*this, source); }
    template <class Env, class Class, class Object>
    void setObject(Env* env, Class cls, Object& object) const { model::write(*this, env, cls, object); }
};

namespace model {

// download_dt is never read from the server: only the download flow and the
// store set it.
template <>
struct FieldsOf<ProductInfo> {
    using R = ProductInfo;
    // Two rows read JSON under a name other than their column: product_url comes from
    // "product_cdn_url", under Rule::PackageAddress, and update_dt from "last_update_dt". No row
    // carries ToObject, in line with the class having no setObject.
    static constexpr Field<R> fields[] = {
        {"product_code", &R::product_code, Column | FromJson},
        {"product_name", &R::product_name, Column | FromJson},
        {"product_order", &R::product_order, Column | FromJson},
        {"thumb_path", &R::thumb_path, Column | FromJson},
        {"season_code", &R::season_code, Column | FromJson},
        {"product_url", &R::product_url, Column, fromJson("product_cdn_url", Rule::PackageAddress)},
        {"update_dt", &R::update_dt, Column, fromJson("last_update_dt")},
        {"download_dt", &R::download_dt, Column},
        {"season_code_name", &R::season_code_name, Column | FromJson},
    };
};

template <>
struct FieldsOf<StudyResource> {
    using R = StudyResource;
    // Each row serves the column, the JSON key and the screen object under one name, so changing a
    // string here changes all three together.
    static constexpr Field<R> fields[] = {
        {"resource_code", &R::resource_code, Column | FromJson | ToObject},
        {"study_code", &R::study_code, Column | FromJson | ToObject},
        {"product_code", &R::product_code, Column | FromJson | ToObject},
        {"content", &R::content, Column | FromJson | ToObject},
        {"resource_image", &R::resource_image, Column | FromJson | ToObject},
        {"resource_voice", &R::resource_voice, Column | FromJson | ToObject},
        {"resource_movie", &R::resource_movie, Column | FromJson | ToObject},
    };
};

template <>
struct FieldsOf<StudyInfo> {
    using R = StudyInfo;
    static constexpr Field<R> fields[] = {
        {"study_code", &R::study_code, Column | FromJson | ToObject},
        {"season_code", &R::season_code, Column | FromJson | ToObject},
        {"product_code", &R::product_code, Column | FromJson | ToObject},
        {"study_type", &R::study_type, Column | FromJson | ToObject},
        {"goal_type", &R::goal_type, Column | FromJson | ToObject},
        {"activity_type", &R::activity_type, Column | FromJson | ToObject},
        {"day_order", &R::day_order, Column | FromJson | ToObject},
        {"study_order", &R::study_order, Column | FromJson | ToObject},
        {"study_title", &R::study_title, Column | FromJson | ToObject},
    };
};

}  // namespace model
