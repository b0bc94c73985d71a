package parents.jvm;

import java.util.ArrayList;

import jni.struct.MessageChat;
import jni.struct.Portfolio;
import jni.struct.PortfolioResource;
import jni.struct.VisitReport;
import jni.struct.VisitResult;

/** Screen-made records with every field set (the classes start at sentinels). */
final class Records {
    private Records() {}

    static MessageChat chat(int customer, int user, String message) {
        MessageChat c = new MessageChat();
        c.seq = 0;
        c.customer_no = customer;
        c.user_no = user;
        c.teacher_no = 0;
        c.message_type = 1;
        c.message = message;
        c.regist_dt = "2026-01-02 03:04:05";
        c.upload_seq = 0;
        c.upload_dt = "";
        return c;
    }

    static VisitResult visitResult(int customer, String product, String item, String result) {
        VisitResult r = new VisitResult();
        r.seq = 0;
        r.vr_seq = 0;
        r.customer_no = customer;
        r.product_code = product;
        r.week_order = 2;
        r.report_item_code = item;
        r.report_result_code = result;
        r.regist_dt = "2026-01-02 03:04:05";
        return r;
    }

    static VisitReport visitReport(int customer, int teacher, String product, String message) {
        VisitReport v = new VisitReport();
        v.seq = 0;
        v.customer_no = customer;
        v.teacher_no = teacher;
        v.schedule_type = 2;
        v.product_code = product;
        v.week_order = 2;
        v.season_code = "1";
        v.message = message;
        v.result_message = "결과 " + message;
        v.visit_dt = "2026-01-02 10:00:00";
        v.regist_dt = "2026-01-02 10:00:00";
        v.upload_seq = 0;
        v.upload_dt = "";
        v.arrResult = new ArrayList<>();
        v.user_info_arr = new ArrayList<>();
        return v;
    }

    static PortfolioResource resource(Portfolio p) {
        PortfolioResource r = new PortfolioResource();
        r.seq = 0;
        r.pf_seq = p.seq;
        r.resource_code = "";
        r.resource_type = 1;
        r.file_name = "";
        r.org_file_name = "";
        r.file_path = "";
        r.regist_dt = "";
        r.upload_seq = 0;
        r.upload_dt = "";
        return r;
    }
}
