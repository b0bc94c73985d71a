package jni.struct;

/** Record object the library fills and reads by field name; fields start at sentinels. */
public class StudyResource {
    public String resource_code = Sentinel.TEXT;
    public String study_code = Sentinel.TEXT;
    public String product_code = Sentinel.TEXT;
    public String content = Sentinel.TEXT;
    public String resource_image = Sentinel.TEXT;
    public String resource_voice = Sentinel.TEXT;
    public String resource_movie = Sentinel.TEXT;

    public StudyResource() {}
}
