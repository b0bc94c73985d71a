package jni.struct;

/** Record object the library fills and reads by field name; fields start at sentinels. */
public class VisitResult {
    public int seq = Sentinel.INT;
    public int vr_seq = Sentinel.INT;
    public int customer_no = Sentinel.INT;
    public String product_code = Sentinel.TEXT;
    public int week_order = Sentinel.INT;
    public String report_item_code = Sentinel.TEXT;
    public String report_result_code = Sentinel.TEXT;
    public String regist_dt = Sentinel.TEXT;

    public VisitResult() {}
}
