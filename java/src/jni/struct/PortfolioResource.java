package jni.struct;

/** Record object the library fills and reads by field name; fields start at sentinels. */
public class PortfolioResource {
    public int seq = Sentinel.INT;
    public int pf_seq = Sentinel.INT;
    public String resource_code = Sentinel.TEXT;
    public int resource_type = Sentinel.INT;
    public String file_name = Sentinel.TEXT;
    public String org_file_name = Sentinel.TEXT;
    public String file_path = Sentinel.TEXT;
    public String regist_dt = Sentinel.TEXT;
    public int upload_seq = Sentinel.INT;
    public String upload_dt = Sentinel.TEXT;

    public PortfolioResource() {}
}
