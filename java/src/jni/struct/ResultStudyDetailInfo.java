package jni.struct;

/** Record object the library fills and reads by field name; fields start at sentinels. */
public class ResultStudyDetailInfo {
    public String study_title = Sentinel.TEXT;
    public int totalStudyCount = Sentinel.INT;
    public int totalStudyTime = Sentinel.INT;
    public int averageStudyCount = Sentinel.INT;
    public String activityStudyTime = Sentinel.TEXT;
    public int todayStudyCount = Sentinel.INT;
    public int dayOfStudyCount = Sentinel.INT;
    public int dayOfStudyTime = Sentinel.INT;
    public int curDayOrder = Sentinel.INT;
    public int curStudyOrder = Sentinel.INT;
    public int week1StudyTime = Sentinel.INT;
    public int week2StudyTime = Sentinel.INT;

    public ResultStudyDetailInfo() {}
}
