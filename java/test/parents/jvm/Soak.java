package parents.jvm;

/**
 * The concurrent mix as a soak (scripts/soak.sh): `java ... parents.jvm.Soak SECONDS [ROUND_SECONDS]` prints
 * the figures and exits 1 when a target was missed: any problem of the mix, RSS after the warm-up
 * round growing by more than 10 % by the end, or platform records piling up.
 */
public final class Soak {
    private Soak() {}

    public static void main(String[] args) throws Exception {
        double seconds = args.length > 0 ? Double.parseDouble(args[0]) : 60;
        double round = args.length > 1 ? Double.parseDouble(args[1]) : 20;
        Mix.Report report = new Mix().run(seconds, round);
        System.out.println(Mix.figures(report));
        double growth = Memory.growthPercent(report.afterWarmUp.rssKb, report.atEnd.rssKb);
        // The mix keeps no platform record from one round to the next: more of them alive at
        // the end means references the library never deleted (a few in flight are allowed).
        boolean recordsKept = report.atEnd.liveRecords > report.afterWarmUp.liveRecords + 64;
        if (recordsKept) System.out.println("FAILED: platform records pile up (JNI references never deleted?)");
        boolean ok = report.problems.isEmpty() && !recordsKept && (report.rounds < 3 || growth <= 10.0);
        System.out.println(ok ? "soak passed" : "FAILED: soak missed a target");
        System.out.flush();
        Runtime.getRuntime().halt(ok ? 0 : 1);
    }
}
