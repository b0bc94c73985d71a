package com.plover.nbe.parents;

import java.util.ArrayList;
import java.util.Collections;
import java.util.List;

/** The sign-in screen: server choice, version check, sign-in with progress. */
public class LoginActivity {
    static {
        System.loadLibrary("parents");
    }

    /** The static sign-in callbacks, in order, as "name:arguments". */
    public static final List<String> staticCalls = Collections.synchronizedList(new ArrayList<>());
    /** When set, the next progress callback throws it (and the field is cleared). */
    public static volatile RuntimeException throwOnProgress;
    /** The instance callbacks of the version check. */
    public final List<String> calls = Collections.synchronizedList(new ArrayList<>());

    public native void JNISendVersionInfo(boolean development);
    public native void JNIVersionCheck();
    public native void JNILogin(String id, String password);
    public native String JNIGetEncryptPassword(String text);

    public static void callback(int percent) {
        staticCalls.add("callback:" + percent);
        RuntimeException e = throwOnProgress;
        if (e != null) {
            throwOnProgress = null;
            throw e;
        }
    }

    public static void callback_errmsg(String text) {
        staticCalls.add("callback_errmsg:" + text);
    }

    public void version_check_callback(String version, String url) {
        calls.add("version_check_callback:" + version + "|" + url);
    }

    public void version_check_error_callback(String text) {
        calls.add("version_check_error_callback:" + text);
    }
}
