package jni.struct;

/** Record object the library fills and reads by field name; fields start at sentinels. */
public class DeleteStudyPortfolio {
    public int pf_seq = Sentinel.INT;
    public int customer_no = Sentinel.INT;

    public DeleteStudyPortfolio() {}
}
