/*
 * Holds a child's study setting and word-game scores, each read through setData and written for
 * the server through setJsonObject. The tables make the two records differ: the setting is read
 * from rows only and sent with the child's number, while the scores are read from rows or JSON and
 * sent without it.
 */
#pragma once
// A child's study setting and word-game high scores. Plain values.
#include <string>

#include "model/Conversions.h"
#include "model/Enums.h"
#include "model/Fields.h"

class StudyConfigInfo {
public:
    int seq = 0;
    int customer_no = 0;
    int study_config_type = STUDY_CONFIG_TYPE_DEFAULT;

    template <class Source>
    void setData(Source&& source) { model::read(*this, source); }
    template <class Object, class Allocator>
    void setJsonObject(Object& object, Allocator& allocator) const { model::write(*this, object, allocator); }
};

class WordGameInfo {
public:
    int customer_no = 0;
    // Stored and sent as a value of its own. Nothing here derives it from the step scores, so code
    // that raises a step score must also keep this one up to date where that is wanted.
    int high_score = 0;
    int step1_high_score = 0;
    int step2_high_score = 0;
    int step3_high_score = 0;
    int step4_high_score = 0;
    int step5_high_score = 0;
    int step6_high_score = 0;
    std::string create_dt;
    std::string update_dt;

    template <class Source>
    void setData(Source&& source) { model::read(*this, source); }
    template <class Object, class Allocator>
    void setJsonObject(Object& object, Allocator& allocator) const { model::write(*this, object, allocator); }
};

namespace model {

template <>
struct FieldsOf<StudyConfigInfo> {
    using R = StudyConfigInfo;
    // The server gets customer_no and then study_config_type; seq stays on the device. No row has
    // FromJson, so the setting cannot be filled from a server answer.
    static constexpr Field<R> fields[] = {
        {"seq", &R::seq, Column},
        {"customer_no", &R::customer_no, Column | ToJson},
        {"study_config_type", &R::study_config_type, Column | ToJson},
    };
};

// The server is sent the scores alone: the child's number is in the
// request's address.
template <>
struct FieldsOf<WordGameInfo> {
    using R = WordGameInfo;
    // Seven scores are written, high_score first. The two times are read from JSON but not
    // returned.
    static constexpr Field<R> fields[] = {
        {"customer_no", &R::customer_no, Column | FromJson},
        {"high_score", &R::high_score, Column | FromJson | ToJson},
        {"step1_high_score", &R::step1_high_score, Column | FromJson | ToJson},
        {"step2_high_score", &R::step2_high_score, Column | FromJson | ToJson},
        {"step3_high_score", &R::step3_high_score, Column | FromJson | ToJson},
        {"step4_high_score", &R::step4_high_score, Column | FromJson | ToJson},
        {"step5_high_score", &R::step5_high_score, Column | FromJson | ToJson},
        {"step6_high_score", &R::step6_high_score, Column | FromJson | ToJson},
        {"create_dt", &R::create_dt, Column | FromJson},
        {"update_dt", &R::update_dt, Column | FromJson},
    };
};

}  // namespace model
