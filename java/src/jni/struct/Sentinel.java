package jni.struct;

/** Values the record classes start with, so that a field the library never wrote shows. */
public final class Sentinel {
    public static final int INT = -727272;
    public static final String TEXT = "<unwritten>";

    private Sentinel() {}
}
