package jni.struct;

import java.util.ArrayList;

/** Record object the library fills and reads by field name; fields start at sentinels. */
public class Portfolio {
    public int seq = Sentinel.INT;
    public int portfolio_type = Sentinel.INT;
    public int customer_no = Sentinel.INT;
    public int user_no = Sentinel.INT;
    public int teacher_no = Sentinel.INT;
    public String study_code = Sentinel.TEXT;
    public String product_code = Sentinel.TEXT;
    public String thumb_file_name = Sentinel.TEXT;
    public String thumb_path = Sentinel.TEXT;
    public String message = Sentinel.TEXT;
    public String user_share_yn = Sentinel.TEXT;
    public String share_yn = Sentinel.TEXT;
    public int share_heart_count = Sentinel.INT;
    public String regist_dt = Sentinel.TEXT;
    public int upload_seq = Sentinel.INT;
    public String upload_dt = Sentinel.TEXT;
    public ArrayList<Object> arrResource = null;

    public Portfolio() {}
}
