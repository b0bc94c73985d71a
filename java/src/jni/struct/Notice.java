package jni.struct;

/** Record object the library fills and reads by field name; fields start at sentinels. */
public class Notice {
    public int notice_seq = Sentinel.INT;
    public String title = Sentinel.TEXT;
    public String content_url = Sentinel.TEXT;
    public String top_yn = Sentinel.TEXT;
    public String create_dt = Sentinel.TEXT;
    public String update_dt = Sentinel.TEXT;
    public String check_yn = Sentinel.TEXT;
    public String date = Sentinel.TEXT;

    public Notice() {}
}
