package jni.struct;

import java.util.ArrayList;

/** Record object the library fills and reads by field name; fields start at sentinels. */
public class VisitReport {
    public int seq = Sentinel.INT;
    public int customer_no = Sentinel.INT;
    public int teacher_no = Sentinel.INT;
    public int schedule_type = Sentinel.INT;
    public String product_code = Sentinel.TEXT;
    public int week_order = Sentinel.INT;
    public String season_code = Sentinel.TEXT;
    public String message = Sentinel.TEXT;
    public String result_message = Sentinel.TEXT;
    public String visit_dt = Sentinel.TEXT;
    public String regist_dt = Sentinel.TEXT;
    public int upload_seq = Sentinel.INT;
    public String upload_dt = Sentinel.TEXT;
    public ArrayList<Object> arrResult = null;
    public ArrayList<Object> user_info_arr = null;

    public VisitReport() {}
}
