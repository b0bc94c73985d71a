package jni.struct;

import java.util.ArrayList;

/** Record object the library fills and reads by field name; fields start at sentinels. */
public class StudyInfo {
    public String study_code = Sentinel.TEXT;
    public String season_code = Sentinel.TEXT;
    public String product_code = Sentinel.TEXT;
    public int study_type = Sentinel.INT;
    public int goal_type = Sentinel.INT;
    public int activity_type = Sentinel.INT;
    public int day_order = Sentinel.INT;
    public int study_order = Sentinel.INT;
    public String study_title = Sentinel.TEXT;
    public ArrayList<Object> arrResource = null;

    public StudyInfo() {}
}
