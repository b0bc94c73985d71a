package com.plover.nbe.parents;

import com.fz.common.JNIActivity;

/** The chat screen: its upload reports progress and errors here. */
public class MessageViewActivity extends JNIActivity {
    public void callback(int percent) {
        recordProgress(percent);
    }

    public void callback_errmsg(String text) {
        record("callback_errmsg:" + text);
    }
}
