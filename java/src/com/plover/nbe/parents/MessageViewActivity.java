package com.plover.nbe.parents;

import com.fz.common.JNIActivity;

/** The chat screen: its upload reports progress and errors here. */
public class MessageViewActivity extends JNIActivity {
    public void callback(int percent) {
        record("callback:" + percent);
        RuntimeException e = throwOnProgress;
        if (e != null) {
            throwOnProgress = null;
            throw e;
        }
    }

    public void callback_errmsg(String text) {
        record("callback_errmsg:" + text);
    }
}
