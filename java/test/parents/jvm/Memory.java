package parents.jvm;

import java.io.IOException;
import java.lang.management.ManagementFactory;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

import javax.management.ObjectName;

/**
 * The process's memory at a quiet moment, in the parts a growth can come from: the resident set, the Java
 * heap in use after a full collection, what the JVM itself has committed (native memory tracking, when the
 * JVM runs with -XX:NativeMemoryTracking), the rest of the resident set (the library, libc's arenas, the
 * libraries it uses, mapped files), the threads, and the live platform records (a record kept by a leaked
 * JNI reference never goes away).
 */
final class Memory {
    final long rssKb;
    final long threads;
    final long heapUsedKb;
    final long jvmCommittedKb;  // -1 when native memory tracking is off
    final long liveRecords;

    private Memory(long rssKb, long threads, long heapUsedKb, long jvmCommittedKb, long liveRecords) {
        this.rssKb = rssKb;
        this.threads = threads;
        this.heapUsedKb = heapUsedKb;
        this.jvmCommittedKb = jvmCommittedKb;
        this.liveRecords = liveRecords;
    }

    /** Takes the figures; the class histogram runs a full collection first, so the heap figure is what is live. */
    static Memory now() {
        long records = liveRecords(diagnostic("gcClassHistogram"));
        long heap = ManagementFactory.getMemoryMXBean().getHeapMemoryUsage().getUsed() / 1024;
        Matcher total = Pattern.compile("Total: reserved=\\d+KB, committed=(\\d+)KB").matcher(diagnostic("vmNativeMemory", "summary"));
        long jvm = total.find() ? Long.parseLong(total.group(1)) : -1;
        return new Memory(status("VmRSS:"), status("Threads:"), heap, jvm, records);
    }

    /** The resident set outside what the JVM has committed; -1 without native memory tracking. */
    long restKb() {
        return jvmCommittedKb < 0 ? -1 : rssKb - jvmCommittedKb;
    }

    static double growthPercent(long from, long to) {
        return 100.0 * (to - from) / Math.max(1, from);
    }

    /** Both snapshots side by side with each part's change (the percentage only where the part is a whole). */
    static String compare(Memory warm, Memory end) {
        StringBuilder out = new StringBuilder(String.format("%-44s %10s %10s %10s%n",
                "memory after the warm-up round and at the end", "warm-up", "end", "change"));
        row(out, "RSS (KiB)", warm.rssKb, end.rssKb, true);
        row(out, "Java heap live after a full GC (KiB)", warm.heapUsedKb, end.heapUsedKb, true);
        if (warm.jvmCommittedKb >= 0 && end.jvmCommittedKb >= 0) {
            row(out, "JVM's own committed memory (KiB)", warm.jvmCommittedKb, end.jvmCommittedKb, true);
            // RSS counts mapped files and leaves out committed pages never touched, so
            // only the change of the rest is meaningful: what grew outside the JVM.
            row(out, "rest: RSS - JVM's committed (KiB)", warm.restKb(), end.restKb(), false);
        } else {
            out.append("  (the JVM's own memory: native memory tracking is off)\n");
        }
        row(out, "threads", warm.threads, end.threads, false);
        row(out, "live platform records", warm.liveRecords, end.liveRecords, false);
        return out.toString();
    }

    private static void row(StringBuilder out, String name, long from, long to, boolean percent) {
        out.append(String.format("  %-42s %10d %10d %+10d%s%n", name, from, to, to - from,
                percent ? String.format(" (%+.1f %%)", growthPercent(from, to)) : ""));
    }

    /** Instances of the records and screen classes that the library fills or calls back. */
    private static long liveRecords(String histogram) {
        long count = 0;
        Matcher row = Pattern.compile("(?m)^\\s*\\d+:\\s+(\\d+)\\s+\\d+\\s+(jni\\.struct\\.|com\\.plover\\.|com\\.fz\\.)").matcher(histogram);
        while (row.find()) count += Long.parseLong(row.group(1));
        return count;
    }

    private static String diagnostic(String operation, String... arguments) {
        try {
            Object text = ManagementFactory.getPlatformMBeanServer().invoke(
                    new ObjectName("com.sun.management:type=DiagnosticCommand"), operation,
                    new Object[] {arguments}, new String[] {String[].class.getName()});
            return String.valueOf(text);
        } catch (Exception e) {
            throw new IllegalStateException("diagnostic command " + operation + ": " + e, e);
        }
    }

    private static long status(String field) {
        try {
            for (String line : Files.readAllLines(Path.of("/proc/self/status")))
                if (line.startsWith(field)) return Long.parseLong(line.replaceAll("[^0-9]", ""));
        } catch (IOException e) {
            return -1;
        }
        return -1;
    }
}
