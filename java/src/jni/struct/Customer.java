package jni.struct;

/** Record object the library fills and reads by field name; fields start at sentinels. */
public class Customer {
    public int teacher_no = Sentinel.INT;
    public int customer_no = Sentinel.INT;
    public int user_no = Sentinel.INT;
    public String name = Sentinel.TEXT;
    public String p_name = Sentinel.TEXT;
    public int age = Sentinel.INT;
    public String contact = Sentinel.TEXT;
    public boolean gender = false;
    public String remain_addr = Sentinel.TEXT;
    public String profile_url = Sentinel.TEXT;

    public Customer() {}
}
