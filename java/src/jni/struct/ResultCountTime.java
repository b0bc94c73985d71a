package jni.struct;

/** Record object the library fills and reads by field name; fields start at sentinels. */
public class ResultCountTime {
    public int lastStudyTime = Sentinel.INT;
    public int totalCount = Sentinel.INT;
    public int totalStudyTime = Sentinel.INT;

    public ResultCountTime() {}
}
