package com.plover.nbe.parents;

import com.fz.common.JNIActivity;

import jni.struct.Portfolio;

/** One portfolio: delete, hearts (the heart natives are JNIActivity's). */
public class PortfolioViewActivity extends JNIActivity {
    public native void JNIDeletePortfolio(Portfolio portfolio);

    public void callback(int percent) {
        recordProgress(percent);
    }

    public void callback_errmsg(String text) {
        record("callback_errmsg:" + text);
    }

    public void callback_toggle(String result, String count) {
        record("callback_toggle:" + result + "|" + count);
    }
}
