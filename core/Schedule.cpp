// The monthly calendar of the teacher's visits to the parent's children.
#include <algorithm>

#include "core/DataInterface.h"
#include "store/DBInterface.h"

void DataInterface::getMonthlySchedule(std::vector<MonthlyScheduleList>& days) {
    // The calendar screen shows six weeks of seven days.
    if (days.size() != 42) return;
    std::vector<Customer> children;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        children = activeCustomers;
    }
    // A screen's read: through a read connection of its own.
    DBInterface::Reader db = DBInterface::getInstance()->reading();
    const int teacher = teacherNo.load();
    for (MonthlyScheduleList& day : days) {
        for (const VisitReport& report : db->getMonthVisitReportList(teacher, day.date)) {
            auto child = std::find_if(children.begin(), children.end(), [&](const Customer& c) {
                return c.customer_no == report.customer_no;
            });
            if (child == children.end()) continue;
            ScheduleDayInfo entry;
            entry.customer_no = report.customer_no;
            entry.customer_name = child->name;
            entry.regist_dt = report.regist_dt;
            entry.message = report.message;
            entry.schedule_type = report.schedule_type;
            day.schedules.push_back(entry);
        }
        std::sort(day.schedules.begin(), day.schedules.end(),
                  ScheduleDayInfo::sort_ScheduleDayInfoList);
    }
}
