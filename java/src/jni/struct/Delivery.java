package jni.struct;

/** Record object the library fills and reads by field name; fields start at sentinels. */
public class Delivery {
    public int customer_no = Sentinel.INT;
    public String product_no = Sentinel.TEXT;
    public String product_kind = Sentinel.TEXT;
    public String product_code = Sentinel.TEXT;
    public String product_name = Sentinel.TEXT;
    public int status = Sentinel.INT;

    public Delivery() {}
}
