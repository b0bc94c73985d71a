#pragma once
// Records of the monthly visit calendar that DataInterface::getMonthlySchedule
// fills: one MonthlyScheduleList per day of a six-week grid, each holding the
// ScheduleDayInfo entries of the teacher's visits on that day. Plain values,
// copied freely; the caller owns the list it passes in.
#include <string>
#include <vector>

class ScheduleDayInfo {
public:
    int seq = 0;         // not filled by the calendar
    int teacher_no = 0;  // not filled by the calendar
    int customer_no = 0;
    std::string customer_name;
    std::string regist_dt;
    std::string message;
    int schedule_type = 2;

    // Ascending order of the planned time (byte-wise text comparison).
    static bool sort_ScheduleDayInfoList(ScheduleDayInfo a, ScheduleDayInfo b) {
        return a.regist_dt < b.regist_dt;
    }
};

class MonthlyScheduleList {
public:
    std::string date;  // "YYYY-MM-DD"
    std::vector<ScheduleDayInfo> schedules;
};
