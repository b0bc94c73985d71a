package com.fz.common;

import java.util.ArrayList;
import java.util.Collections;
import java.util.List;

import jni.struct.MessageChat;
import jni.struct.Portfolio;
import jni.struct.VisitReport;

/** The app's shared screen base: natives of the chat, notice, visit, heart, share and analysis screens. */
public class JNIActivity {
    static {
        System.loadLibrary("parents");
    }

    /** Every callback the library made on this object, in order, as "name:arguments". */
    public final List<String> calls = Collections.synchronizedList(new ArrayList<>());
    /** When set, the next progress callback throws this exception. */
    public volatile RuntimeException throwOnProgress;

    protected void record(String call) {
        calls.add(call);
    }

    /** Records a progress callback, then throws throwOnProgress once when it is set. */
    protected void recordProgress(int percent) {
        record("callback:" + percent);
        RuntimeException e = throwOnProgress;
        if (e != null) {
            throwOnProgress = null;
            throw e;
        }
    }

    public native void JNIPutToken(String token);
    public native void JNISetCurrentCustomer(int customerNo);

    public native ArrayList<Object> StudyList(int byCode, String productCode, int day, String studyCode);
    public native ArrayList<Object> JNIStudyResourceList(String studyCode);
    public native String JNIWordStudyCode(String productCode);
    public native String JNISentenceStudyCode(String productCode);
    public native String JNISentenceResultStudySode(String productCode);
    public native String JNIgetBookTitle(String productCode);
    public native int JNIgetBookNumber(String productCode);
    public native String JNIgetBookSeasonCode(String productCode);

    public native void JNIToggleHeart(Portfolio portfolio);
    public native void JNISendHeart(Portfolio portfolio, int count);
    public native void sharePortfolio(Portfolio portfolio, int customerNo, boolean share, int userNo,
                                      String userShareYn, int teacherNo);

    public native ArrayList<Object> getActiveCustomerList();
    public native void JNIPutMessageChat(MessageChat chat);
    public native void JNIUploadMessageChat(MessageChat chat);
    public native ArrayList<Object> JNIGetMessageChat(int customerNo, int userNo);
    public native boolean JNIDeleteMessageChat(int customerNo, int userNo);
    public native void putPraise(int customerNo, String message, String heart);
    public native String getLastPraiseDate(int customerNo);
    public native ArrayList<Object> JNINoticeList();
    public native String JNIGetNoticeView(int noticeSeq);
    public native ArrayList<Object> JNIVisitReport(int customerNo, String date);
    public native void JNIPutVisitReport(VisitReport report);

    public native void JNISetHelperInitialize(boolean initialize);
    public native void JNISetCurrentSeasonCode(String seasonCode);
    public native void JNISetCurrentIndex(int index);
    public native int JNIGetCurrentIndex();
    public native void JNISetAnalysisData();
    public native void JNISetWeekOffset(int offset);
    public native void JNISetWeekData();
    public native String JNIGetThumbPathJson();
    public native String JNIGetRecentActivityJson();
    public native String JNIGetWordJson();
    public native String JNIGetSentenceJson();
    public native String JNIGetResultJson();
    public native String JNIGetActivityResultJson();
    public native String JNIGetActivityGraphJson();
    public native String JNIGetGoalGraphJson();
    public native String JNIGetTitle();
    public native String JNIGetDayOfWeekJson();
}
