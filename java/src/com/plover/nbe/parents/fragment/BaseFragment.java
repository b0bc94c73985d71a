package com.plover.nbe.parents.fragment;

import java.util.ArrayList;

import jni.struct.ResultCountTime;
import jni.struct.ResultStudyDetailInfo;

/** The base of the study, result and portfolio tabs. */
public class BaseFragment {
    static {
        System.loadLibrary("parents");
    }

    public native String currentTeacherName();
    public native ArrayList<Object> StudyList(int byCode, String productCode, int day, String studyCode);
    public native ResultCountTime getLastResultInfo(int customerNo, String productCode);
    public native ResultStudyDetailInfo ResultStudyDetailInfo(int customerNo, String productCode);
    public native String RecentUploadDate(int customerNo, String seasonCode, String productCode);
    public native String RecentProductCode(int customerNo);
    public native String RecentStudyCode(int customerNo, String seasonCode);
    public native int RecentStudyCount(int customerNo, String seasonCode);
    public native int RecentStudyTime(int customerNo, String seasonCode);
    public native int getCheckResultStudyDayOrder(int customerNo, String productCode, int day);
    public native boolean isCompleteBook(int customerNo, String productCode);
    public native ArrayList<Object> getDeliveryList(int customerNo);
    public native String getBookID(int productOrder, int seasonCode);
    public native ArrayList<Object> getAllBookIDs();
    public native ArrayList<Object> PortfolioList(int kind, int customerNo, int number, String productCode,
                                                 int portfolioType, int activityType, String seasonCode);
    public native ArrayList<Object> DeleteStudyPortfolioList(int customerNo);
}
