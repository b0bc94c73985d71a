package jni.struct;

/** Record object the library fills and reads by field name; fields start at sentinels. */
public class MessageChat {
    public int seq = Sentinel.INT;
    public int customer_no = Sentinel.INT;
    public int user_no = Sentinel.INT;
    public int teacher_no = Sentinel.INT;
    public int message_type = Sentinel.INT;
    public String message = Sentinel.TEXT;
    public String regist_dt = Sentinel.TEXT;
    public int upload_seq = Sentinel.INT;
    public String upload_dt = Sentinel.TEXT;

    public MessageChat() {}
}
