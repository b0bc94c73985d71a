package com.plover.nbe.parents;

/** The word screen: whether a book's sounds are on the device, and their download. */
public class WordActivity {
    static {
        System.loadLibrary("parents");
    }

    public native boolean JNISoundExists(String productCode);
    public native void JNISoundDownload(String productCode);
    public native String JNISoundDownloadCheck(String productCode);
}
