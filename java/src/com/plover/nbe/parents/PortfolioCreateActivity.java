package com.plover.nbe.parents;

import java.util.ArrayList;
import java.util.Collections;
import java.util.List;

import jni.struct.Portfolio;

/** The portfolio editor: file upload, create and change. */
public class PortfolioCreateActivity {
    static {
        System.loadLibrary("parents");
    }

    public final List<String> calls = Collections.synchronizedList(new ArrayList<>());

    public native void JNIFileUpload(int customerNo, String path);
    public native void JNIPutPortfolio(int customerNo, String message, ArrayList<String> names,
                                       ArrayList<String> paths, int kind);
    public native void JNIModifyPortfolio(String message, Portfolio portfolio, ArrayList<String> names,
                                          ArrayList<String> paths, ArrayList<Object> resources, int kind);

    public void callback(int percent) {
        calls.add("callback:" + percent);
    }

    public void callback_errmsg(String text) {
        calls.add("callback_errmsg:" + text);
    }

    public void file_upload_callback(String name, String url, int percent) {
        calls.add("file_upload_callback:" + name + "|" + url + "|" + percent);
    }
}
