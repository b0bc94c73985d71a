package parents.jvm;

import java.io.BufferedReader;
import java.io.IOException;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.Collections;
import java.util.HashMap;
import java.util.List;
import java.util.Map;
import java.util.Random;
import java.util.TreeMap;
import java.util.concurrent.ConcurrentHashMap;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.TimeUnit;
import java.util.concurrent.atomic.AtomicBoolean;
import java.util.concurrent.atomic.AtomicInteger;
import java.util.concurrent.atomic.AtomicLong;
import java.util.concurrent.atomic.AtomicLongArray;

import com.fz.common.JNIActivity;
import com.plover.nbe.parents.LoginActivity;
import com.plover.nbe.parents.MessageViewActivity;
import com.plover.nbe.parents.PortfolioCreateActivity;
import com.plover.nbe.parents.PortfolioViewActivity;
import com.plover.nbe.parents.WordActivity;
import com.plover.nbe.parents.fragment.BaseFragment;

import jni.struct.Customer;
import jni.struct.MessageChat;
import jni.struct.Notice;
import jni.struct.Portfolio;
import jni.struct.VisitReport;

/**
 * Many screens at once: eight threads call a weighted random mix of all 68 entry points (sign-ins,
 * uploads and downloads again and again) while the sandbox injects faults now and then. The run goes
 * in rounds; at the end of each the threads pause, the library settles, and every wait of the round is
 * checked against the sandbox's record of the request it was for (then the record is reset). A watchdog
 * fails the run on any wait that outlives its deadline and prints every thread's stack, Java and native.
 */
final class Mix {
    static final String HEART_MODIFY = "%s/customers/%d/portfolio/%d";
    static final String CHAT_UPLOAD = "%s/customers/%d/message/chat";
    static final String FILE_UPLOAD = "%s/customers/%d/upload";
    static final String NOTICE_VIEW = "%s/api/notice_view.do?notice_seq=%d";
    static final String PORTFOLIO_UPLOAD = "%s/customers/portfolio";
    private static final String[] FAULT_TAGS = {HEART_MODIFY, CHAT_UPLOAD, FILE_UPLOAD, NOTICE_VIEW, PORTFOLIO_UPLOAD,
            "%s/api/toggleHeart.do?uploadSeq=%d&customerNo=%d", "%s/getBookInfo", "%s/customers/visit/report/list",
            "%s/customers/%d/portfolio/%d/share", "CONTENT_PACKAGE"};
    private static final String[] FAULT_KINDS = {"\"status\":503", "\"drop\":true", "\"delay_ms\":250"};
    static final long WAIT_DEADLINE_MS = 30_000;
    // What the mix adds to the family stays bounded, so that a soak's memory figures show what the
    // library keeps and not lists growing with the run: a child's chats on the device are deleted
    // (through the screen's own delete) when they reach this many, and no more than this many praises
    // and visit reports are made in a run (the server sends them all back at every sign-in).
    static final int DATA_BOUND = 150;

    /** One call of an entry point that waits, and what it saw. */
    static final class Wait {
        final String entry;
        final String key;  // what only this call's request carries ("" when nothing does)
        final long startNanos = System.nanoTime();
        long ms;
        boolean failed;
        String detail = "";

        Wait(String entry, String key) {
            this.entry = entry;
            this.key = key;
        }
    }

    /** What a run found; `problems` empty means it met every target. */
    static final class Report {
        final List<String> problems = Collections.synchronizedList(new ArrayList<>());
        final Map<String, Latencies> latencies = new ConcurrentHashMap<>();
        final Map<String, AtomicInteger> waitsByEntry = new ConcurrentHashMap<>();
        final AtomicLong calls = new AtomicLong();
        final Map<String, AtomicInteger> entriesCalled = new ConcurrentHashMap<>();
        double seconds;
        Memory afterWarmUp, atEnd;
        int rounds;

        void problem(String text) {
            if (problems.size() < 50) problems.add(text);
        }

        void timed(String entry, long startNanos) {
            long micros = (System.nanoTime() - startNanos) / 1000;
            latencies.computeIfAbsent(entry, k -> new Latencies()).add(micros);
            entriesCalled.computeIfAbsent(entry, k -> new AtomicInteger()).incrementAndGet();
            calls.incrementAndGet();
        }
    }

    /**
     * One kind's latencies in buckets 2 % wide, so that what the run keeps does not grow with its length (a
     * soak's memory figures would count it): the number of calls and quantiles within 2 %.
     */
    static final class Latencies {
        private static final double STEP = Math.log(1.02);
        private final AtomicLongArray buckets = new AtomicLongArray(1200);  // up to e^(1200 STEP) us, hours
        private final AtomicLong count = new AtomicLong();

        void add(long micros) {
            int i = micros <= 1 ? 0 : (int) Math.min(buckets.length() - 1, Math.ceil(Math.log(micros) / STEP));
            buckets.incrementAndGet(i);
            count.incrementAndGet();
        }

        long count() {
            return count.get();
        }

        /** The q-quantile in ms: the upper edge of the bucket of the call of that rank. */
        double quantileMs(double q) {
            long rank = Math.max(1, (long) Math.ceil(q * count.get()));
            long seen = 0;
            for (int i = 0; i < buckets.length(); i++) {
                seen += buckets.get(i);
                if (seen >= rank) return Math.exp(i * STEP) / 1000.0;
            }
            return Math.exp((buckets.length() - 1) * STEP) / 1000.0;
        }
    }

    private final Report report = new Report();
    private final List<Wait> roundWaits = Collections.synchronizedList(new ArrayList<>());
    private final Map<Thread, Wait> inWait = new ConcurrentHashMap<>();
    private final AtomicBoolean stop = new AtomicBoolean();
    private final List<Customer> children;
    private final List<Portfolio> portfolios = new ArrayList<>();
    private final Map<Integer, String> noticeContent = new HashMap<>();
    // The chats kept on the device (not uploaded), by child; written by the chat screen alone.
    private final Map<Integer, List<String>> localChats = new ConcurrentHashMap<>();
    private final Map<Integer, Integer> chatsOnDevice = new HashMap<>();  // the chat screen's
    private final List<String> madePortfolios = Collections.synchronizedList(new ArrayList<>());
    private final List<String> deletedPortfolios = Collections.synchronizedList(new ArrayList<>());
    private final AtomicInteger visitsPut = new AtomicInteger();
    private final AtomicInteger praisesPut = new AtomicInteger();
    private final Path files;
    private final AtomicInteger serial = new AtomicInteger();
    // The server's upload answer is matched to the rows made on the device by
    // child, unit and the second they were made in: two portfolios of a child
    // made in the same second cannot be told apart (as a parent never makes
    // them). The mix makes them on the children in turn, over a second apart.
    private final Map<Integer, Long> lastMadeNanos = new HashMap<>();
    private int nextMaker;

    Mix() {
        Session.signIn();
        children = Session.children();
        BaseFragment fragment = new BaseFragment();
        for (Customer c : children)
            for (Object o : fragment.PortfolioList(0, c.customer_no, 0, "", 0, 0, ""))
                if (((Portfolio) o).upload_seq > 0) portfolios.add((Portfolio) o);
        JNIActivity activity = new JNIActivity();
        for (Object o : activity.JNINoticeList()) {
            Notice n = (Notice) o;
            noticeContent.put(n.notice_seq, activity.JNIGetNoticeView(n.notice_seq));
        }
        files = Path.of(System.getenv("PARENTS_JVM_FILES"), "mix");
        try {
            Files.createDirectories(files);
        } catch (IOException e) {
            throw new IllegalStateException(e);
        }
        Sandbox.reset();
    }

    /** Runs rounds of `roundSeconds` until `seconds` have passed; the first round warms up. */
    Report run(double seconds, double roundSeconds) throws Exception {
        if (portfolios.size() < 4) throw new IllegalStateException("the family has too few portfolios");
        long end = System.nanoTime() + (long) (seconds * 1e9);
        long start = System.nanoTime();
        Thread watchdog = new Thread(this::watch, "mix-watchdog");
        watchdog.setDaemon(true);
        watchdog.start();
        while (System.nanoTime() < end || report.rounds == 0) {
            long roundEnd = Math.min(end, System.nanoTime() + (long) (roundSeconds * 1e9));
            runRound(roundEnd);
            checkRound();
            report.rounds++;
            if (report.rounds == 1) report.afterWarmUp = Memory.now();
        }
        report.seconds = (System.nanoTime() - start) / 1e9;
        report.atEnd = Memory.now();
        stop.set(true);
        checkEnd();
        return report;
    }

    private void runRound(long roundEnd) throws Exception {
        List<Runnable> screens = List.of(this::signInScreen, () -> portfolioScreen(0), () -> portfolioScreen(1),
                this::chatScreen, this::noticeScreen, this::studyScreen, this::createScreen, this::faultScreen);
        CyclicBarrier done = new CyclicBarrier(screens.size() + 1);
        for (int i = 0; i < screens.size(); i++) {
            Runnable body = screens.get(i);
            Thread t = new Thread(() -> {
                try {
                    while (System.nanoTime() < roundEnd) body.run();
                } catch (Throwable e) {
                    report.problem(Thread.currentThread().getName() + " threw " + e);
                } finally {
                    try {
                        done.await();
                    } catch (Exception e) {
                        Thread.currentThread().interrupt();
                    }
                }
            }, "mix-screen-" + i);
            t.start();
        }
        done.await();
    }

    // ---- the screens ----------------------------------------------------------------------------

    private final Random shared = new Random(1);

    private Random rng() {
        return new Random(shared.nextLong() ^ Thread.currentThread().getId());
    }

    /** Calls a waiting entry point, with the watchdog watching. */
    private Wait waiting(String entry, String key, Runnable call) {
        Wait w = new Wait(entry, key);
        inWait.put(Thread.currentThread(), w);
        try {
            call.run();
        } finally {
            inWait.remove(Thread.currentThread());
            w.ms = (System.nanoTime() - w.startNanos) / 1_000_000;
            report.timed(entry, w.startNanos);
            report.waitsByEntry.computeIfAbsent(entry, k -> new AtomicInteger()).incrementAndGet();
            roundWaits.add(w);
        }
        return w;
    }

    private <T> T read(String entry, java.util.function.Supplier<T> call) {
        long start = System.nanoTime();
        T value = call.get();
        report.timed(entry, start);
        return value;
    }

    private void signInScreen() {
        LoginActivity login = new LoginActivity();
        LoginActivity.staticCalls.clear();
        Wait w = waiting("JNILogin", "", () -> login.JNILogin("demo", "demo1234"));
        List<String> calls = new ArrayList<>(LoginActivity.staticCalls);
        String last = calls.isEmpty() ? "" : calls.get(calls.size() - 1);
        w.failed = last.startsWith("callback_errmsg:");
        if (!w.failed && !last.equals("callback:100")) report.problem("a sign-in ended on " + last + ": " + calls);
        long errors = calls.stream().filter(c -> c.startsWith("callback_errmsg:")).count();
        if (errors > 1) report.problem("a sign-in showed " + errors + " errors");
        read("currentTeacherName", () -> new BaseFragment().currentTeacherName());
    }

    private void portfolioScreen(int screen) {
        Random r = rng();
        PortfolioViewActivity view = new PortfolioViewActivity();
        PortfolioCreateActivity create = new PortfolioCreateActivity();
        Portfolio p = portfolios.get(screen + 2 * r.nextInt(portfolios.size() / 2));
        int n = serial.incrementAndGet();
        switch (r.nextInt(5)) {
            case 0: {
                int count = 100_000 + n;
                Wait w = waiting("JNISendHeart", "\"share_heart_count\":" + count + ",", () -> view.JNISendHeart(p, count));
                w.failed = endsInError(view.calls, w);
                break;
            }
            case 1: {
                String message = "mix change " + n;
                ArrayList<String> none = new ArrayList<>();
                Wait w = waiting("JNIModifyPortfolio", "\"message\":\"" + message + "\"",
                        () -> create.JNIModifyPortfolio(message, p, none, none, p.arrResource, 1));
                w.failed = endsInError(create.calls, w);
                break;
            }
            case 2: {
                Wait w = waiting("JNIToggleHeart", "", () -> view.JNIToggleHeart(p));
                String last = view.calls.isEmpty() ? "" : view.calls.get(view.calls.size() - 1);
                w.failed = last.startsWith("callback_errmsg:");
                if (!w.failed && !last.startsWith("callback_toggle:")) report.problem("a toggle ended on " + last);
                break;
            }
            case 3:
                read("PortfolioList", () -> new BaseFragment().PortfolioList(r.nextInt(4), p.customer_no, 1, p.product_code,
                        p.portfolio_type, 1, "1"));
                read("DeleteStudyPortfolioList", () -> new BaseFragment().DeleteStudyPortfolioList(p.customer_no));
                break;
            default:
                // The screens' no-wait sharing, and the web share that waits for the share to count.
                read("sharePortfolio", () -> {
                    view.sharePortfolio(p, p.customer_no, true, r.nextBoolean() ? 0 : 99999999, "Y", 0);
                    return null;
                });
        }
    }

    /** Whether a percent wait ended on its error callback; checks it ended at all (100 or an error). */
    private boolean endsInError(List<String> calls, Wait w) {
        String last = calls.isEmpty() ? "" : calls.get(calls.size() - 1);
        if (last.startsWith("callback_errmsg:")) return true;
        if (!last.equals("callback:100")) report.problem(w.entry + " ended on " + last);
        return false;
    }

    private void chatScreen() {
        Random r = rng();
        MessageViewActivity screen = new MessageViewActivity();
        Customer c = children.get(r.nextInt(children.size()));
        MessageChat chat = new MessageChat();
        chat.customer_no = c.customer_no;
        chat.user_no = c.user_no;
        chat.teacher_no = c.teacher_no;
        chat.message_type = 1;
        chat.message = "mix chat " + serial.incrementAndGet();
        chat.regist_dt = "";
        chat.upload_seq = 0;
        chat.upload_dt = "";
        chat.seq = 0;
        if (r.nextBoolean()) {
            read("JNIPutMessageChat", () -> {
                screen.JNIPutMessageChat(chat);
                return null;
            });
            localChats.computeIfAbsent(c.customer_no, k -> Collections.synchronizedList(new ArrayList<>())).add(chat.message);
        } else {
            Wait w = waiting("JNIUploadMessageChat", "\"message\":\"" + chat.message + "\"", () -> screen.JNIUploadMessageChat(chat));
            w.failed = endsInError(screen.calls, w);
        }
        read("JNIGetMessageChat", () -> screen.JNIGetMessageChat(c.customer_no, c.user_no));
        // A pair with no messages: nothing is deleted.
        read("JNIDeleteMessageChat", () -> screen.JNIDeleteMessageChat(c.customer_no, 987654));
        if (chatsOnDevice.merge(c.customer_no, 1, Integer::sum) >= DATA_BOUND) {
            // The child's chats so far leave the device (an upload still under way may store its chat afterwards).
            boolean deleted = read("JNIDeleteMessageChat", () -> screen.JNIDeleteMessageChat(c.customer_no, c.user_no));
            if (!deleted) report.problem("the chats of child " + c.customer_no + " were not deleted");
            localChats.remove(c.customer_no);
            chatsOnDevice.put(c.customer_no, 0);
        }
    }

    private void noticeScreen() {
        Random r = rng();
        JNIActivity activity = new JNIActivity();
        List<Integer> numbers = new ArrayList<>(noticeContent.keySet());
        int seq = numbers.get(r.nextInt(numbers.size()));
        String[] content = new String[1];
        Wait w = waiting("JNIGetNoticeView", "", () -> content[0] = activity.JNIGetNoticeView(seq));
        w.failed = content[0].isEmpty();
        if (!w.failed && !content[0].equals(noticeContent.get(seq)))
            report.problem("notice " + seq + " showed another notice's content");
        Customer c = children.get(r.nextInt(children.size()));
        read("JNINoticeList", activity::JNINoticeList);
        read("JNIVisitReport", () -> activity.JNIVisitReport(c.customer_no, ""));
        read("getActiveCustomerList", activity::getActiveCustomerList);
        read("getLastPraiseDate", () -> activity.getLastPraiseDate(c.customer_no));
        if (r.nextInt(8) == 0 && praisesPut.incrementAndGet() <= DATA_BOUND) {
            read("putPraise", () -> {
                activity.putPraise(c.customer_no, "mix praise", "Y");
                return null;
            });
        }
        if (r.nextInt(8) == 0 && visitsPut.get() < DATA_BOUND) {
            VisitReport v = new VisitReport();
            v.seq = 0;
            v.customer_no = c.customer_no;
            v.teacher_no = c.teacher_no;
            v.schedule_type = 2;
            v.product_code = "";
            v.week_order = 1;
            v.season_code = "1";
            v.message = "mix visit " + serial.incrementAndGet();
            v.result_message = "";
            v.visit_dt = "2020-01-01 10:00:00";
            v.regist_dt = "2020-01-01 10:00:00";
            v.upload_seq = 0;
            v.upload_dt = "";
            v.arrResult = new ArrayList<>();
            v.user_info_arr = new ArrayList<>();
            read("JNIPutVisitReport", () -> {
                activity.JNIPutVisitReport(v);
                return null;
            });
            visitsPut.incrementAndGet();
        }
    }

    private void studyScreen() {
        Random r = rng();
        BaseFragment f = new BaseFragment();
        JNIActivity a = new JNIActivity();
        Customer c = children.get(r.nextInt(children.size()));
        String product = read("RecentProductCode", () -> f.RecentProductCode(c.customer_no));
        String season = r.nextBoolean() ? "1" : "2";
        read("StudyList(fragment)", () -> f.StudyList(0, product, 1 + r.nextInt(6), ""));
        String unit = read("RecentStudyCode", () -> f.RecentStudyCode(c.customer_no, season));
        read("StudyList", () -> a.StudyList(1, product, 1, unit));
        read("JNIStudyResourceList", () -> a.JNIStudyResourceList(unit));
        read("getLastResultInfo", () -> f.getLastResultInfo(c.customer_no, product));
        read("ResultStudyDetailInfo", () -> f.ResultStudyDetailInfo(c.customer_no, product));
        read("RecentUploadDate", () -> f.RecentUploadDate(c.customer_no, season, product));
        read("RecentStudyCount", () -> f.RecentStudyCount(c.customer_no, season));
        read("RecentStudyTime", () -> f.RecentStudyTime(c.customer_no, season));
        read("getCheckResultStudyDayOrder", () -> f.getCheckResultStudyDayOrder(c.customer_no, product, 1 + r.nextInt(6)));
        read("isCompleteBook", () -> f.isCompleteBook(c.customer_no, product));
        read("getDeliveryList", () -> f.getDeliveryList(c.customer_no));
        read("getBookID", () -> f.getBookID(1 + r.nextInt(12), 1 + r.nextInt(2)));
        read("getAllBookIDs", f::getAllBookIDs);
        read("JNIWordStudyCode", () -> a.JNIWordStudyCode(product));
        read("JNISentenceStudyCode", () -> a.JNISentenceStudyCode(product));
        read("JNISentenceResultStudySode", () -> a.JNISentenceResultStudySode(product));
        read("JNIgetBookTitle", () -> a.JNIgetBookTitle(product));
        read("JNIgetBookNumber", () -> a.JNIgetBookNumber(product));
        read("JNIgetBookSeasonCode", () -> a.JNIgetBookSeasonCode(product));
        read("JNISetCurrentCustomer", () -> {
            a.JNISetCurrentCustomer(c.customer_no);
            return null;
        });
        // The analysis screens (one thread: the analysis keeps the screens' selection).
        read("JNISetHelperInitialize", () -> {
            a.JNISetHelperInitialize(r.nextBoolean());
            return null;
        });
        read("JNISetCurrentSeasonCode", () -> {
            a.JNISetCurrentSeasonCode(season);
            return null;
        });
        read("JNISetCurrentIndex", () -> {
            a.JNISetCurrentIndex(r.nextInt(12));
            return null;
        });
        read("JNISetAnalysisData", () -> {
            a.JNISetAnalysisData();
            return null;
        });
        read("JNIGetCurrentIndex", a::JNIGetCurrentIndex);
        read("JNISetWeekOffset", () -> {
            a.JNISetWeekOffset(-r.nextInt(3));
            return null;
        });
        read("JNISetWeekData", () -> {
            a.JNISetWeekData();
            return null;
        });
        read("JNIGetThumbPathJson", a::JNIGetThumbPathJson);
        read("JNIGetRecentActivityJson", a::JNIGetRecentActivityJson);
        read("JNIGetWordJson", a::JNIGetWordJson);
        read("JNIGetSentenceJson", a::JNIGetSentenceJson);
        read("JNIGetResultJson", a::JNIGetResultJson);
        read("JNIGetActivityResultJson", a::JNIGetActivityResultJson);
        read("JNIGetActivityGraphJson", a::JNIGetActivityGraphJson);
        read("JNIGetGoalGraphJson", a::JNIGetGoalGraphJson);
        read("JNIGetTitle", a::JNIGetTitle);
        read("JNIGetDayOfWeekJson", a::JNIGetDayOfWeekJson);
    }

    private void createScreen() {
        Random r = rng();
        PortfolioCreateActivity create = new PortfolioCreateActivity();
        Customer c = children.get(0);
        int n = serial.incrementAndGet();
        String name = "mix-" + n + ".jpg";
        Path file = files.resolve(name);
        try {
            Files.write(file, new byte[1500 + r.nextInt(500)]);
        } catch (IOException e) {
            throw new IllegalStateException(e);
        }
        switch (r.nextInt(5)) {
            case 4: {
                // A portfolio made here and uploaded is deleted again.
                for (Object o : new BaseFragment().PortfolioList(0, children.get(r.nextInt(children.size())).customer_no, 0,
                        "", 0, 0, "")) {
                    Portfolio p = (Portfolio) o;
                    if (p.upload_seq <= 0 || !p.message.startsWith("mix made ") || deletedPortfolios.contains(p.message)) continue;
                    deletedPortfolios.add(p.message);
                    PortfolioViewActivity view = new PortfolioViewActivity();
                    Wait w = waiting("JNIDeletePortfolio", "", () -> view.JNIDeletePortfolio(p));
                    w.failed = endsInError(view.calls, w);
                    break;
                }
                break;
            }
            case 0: {
                Customer maker = children.get(nextMaker++ % children.size());
                long since = System.nanoTime() - lastMadeNanos.getOrDefault(maker.customer_no, 0L);
                if (since < 1_100_000_000L) sleep((1_100_000_000L - since) / 1_000_000 + 1);
                lastMadeNanos.put(maker.customer_no, System.nanoTime());
                String message = "mix made " + n;
                ArrayList<String> names = new ArrayList<>(List.of(name));
                ArrayList<String> paths = new ArrayList<>(List.of(file.toString()));
                madePortfolios.add(message);
                Wait w = waiting("JNIPutPortfolio", "", () -> create.JNIPutPortfolio(maker.customer_no, message, names, paths, 1));
                w.failed = endsInError(create.calls, w);
                break;
            }
            case 1: {
                Wait w = waiting("JNIFileUpload", "filename=\"" + name + "\"", () -> create.JNIFileUpload(c.customer_no, file.toString()));
                String last = create.calls.isEmpty() ? "" : create.calls.get(create.calls.size() - 1);
                w.failed = !last.startsWith("file_upload_callback:");
                if (!w.failed && !last.contains(name)) report.problem("an upload of " + name + " got " + last);
                break;
            }
            case 2: {
                // The word screen of any book: its sounds, downloaded when missing, followed by
                // polling. (The child's latest book alone would have its sounds from an earlier
                // test already, and the download would never be asked for.)
                WordActivity word = new WordActivity();
                List<Object> books = new BaseFragment().getAllBookIDs();
                String product = books.isEmpty() ? new BaseFragment().RecentProductCode(c.customer_no)
                                                 : (String) books.get(r.nextInt(books.size()));
                if (!read("JNISoundExists", () -> word.JNISoundExists(product))) {
                    read("JNISoundDownload", () -> {
                        word.JNISoundDownload(product);
                        return null;
                    });
                }
                for (int i = 0; i < 20; i++) {
                    String state = read("JNISoundDownloadCheck", () -> word.JNISoundDownloadCheck(product));
                    if (state.equals("101") || !state.matches("\\d+")) break;
                    sleep(20);
                }
                break;
            }
            default:
                read("JNIPutToken", () -> {
                    new JNIActivity().JNIPutToken("mix-token");
                    return null;
                });
        }
    }

    private void faultScreen() {
        Random r = rng();
        Sandbox.fault("{\"tag\":\"" + FAULT_TAGS[r.nextInt(FAULT_TAGS.length)] + "\","
                + FAULT_KINDS[r.nextInt(FAULT_KINDS.length)] + "}");
        LoginActivity login = new LoginActivity();
        read("JNISendVersionInfo", () -> {
            login.JNISendVersionInfo(true);
            return null;
        });
        read("JNIGetEncryptPassword", () -> login.JNIGetEncryptPassword("mix"));
        Wait w = waiting("JNIVersionCheck", "", login::JNIVersionCheck);
        String last = login.calls.isEmpty() ? "" : login.calls.get(login.calls.size() - 1);
        w.failed = last.startsWith("version_check_error_callback:");
        if (!w.failed && !last.startsWith("version_check_callback:")) report.problem("a version check ended on " + last);
        sleep(150 + r.nextInt(250));
    }

    // ---- checks ---------------------------------------------------------------------------------

    /** After a round: every wait's outcome is the one the sandbox gave its own request. */
    private void checkRound() {
        Await.quiet();
        List<Sandbox.Received> record = Sandbox.requests();
        Sandbox.reset();
        List<Wait> waits;
        synchronized (roundWaits) {
            waits = new ArrayList<>(roundWaits);
            roundWaits.clear();
        }
        for (Wait w : waits) {
            if (w.ms > WAIT_DEADLINE_MS) report.problem(w.entry + " waited " + w.ms + " ms");
            if (w.key.isEmpty()) continue;
            List<Sandbox.Received> mine = new ArrayList<>();
            for (Sandbox.Received q : record)
                if ((q.body != null && q.body.contains(w.key)) || q.target.contains(w.key)) mine.add(q);
            if (mine.size() != 1) {
                report.problem(w.entry + " [" + w.key + "]: " + mine.size() + " requests carry it");
                continue;
            }
            String fault = mine.get(0).fault;
            boolean failing = fault.contains("status") || fault.contains("drop");
            if (w.failed != failing)
                report.problem(w.entry + " [" + w.key + "] " + (w.failed ? "failed" : "succeeded")
                        + " but the sandbox answered its request with fault \"" + fault + "\"");
        }
    }

    /** At the end: nothing made on the device is lost, the store is whole, a clean sign-in brings the server's rows. */
    private void checkEnd() {
        Sandbox.reset();
        for (String message : localChats.values().stream().flatMap(List::stream).toList())
            if (Session.queryInt("select count(*) from message_chat where message = '" + message + "'") != 1)
                report.problem("the chat kept on the device \"" + message + "\" is lost");
        if (Session.queryInt("select count(*) from visit_report where message like 'mix visit %'") != visitsPut.get())
            report.problem("visit reports kept on the device are lost");
        LoginActivity.staticCalls.clear();
        new LoginActivity().JNILogin("demo", "demo1234");
        List<String> calls = new ArrayList<>(LoginActivity.staticCalls);
        if (calls.isEmpty() || !calls.get(calls.size() - 1).equals("callback:100"))
            report.problem("the clean sign-in at the end ended on " + calls);
        Await.quiet();
        Map<String, Object> family = Sandbox.family();
        List<Object> serverPortfolios = MiniJson.array(family.get("portfolios"));
        for (String message : madePortfolios) {
            long onServer = serverPortfolios.stream().filter(o -> message.equals(MiniJson.object(o).get("message"))).count();
            int offline = Session.queryInt("select count(*) from portfolio where upload_seq = 0 and message = '" + message + "'");
            // A deleted one leaves the device at once; the server keeps it when the delete failed.
            boolean deleted = deletedPortfolios.contains(message);
            if (deleted ? offline != 0 || onServer > 1 : onServer + offline != 1)
                report.problem("the portfolio \"" + message + "\" is " + onServer + " times on the server and " + offline + " times offline");
        }
        if (!Session.query("pragma integrity_check").equals(List.of("ok"))) report.problem("the store is damaged");
        if (Session.queryInt("select count(*) from portfolio where upload_seq > 0") != serverPortfolios.size())
            report.problem("the store's portfolios differ from the server's after a clean sign-in");
        if (Session.queryInt("select count(*) from result_study") != MiniJson.array(family.get("results")).size())
            report.problem("the store's results differ from the server's after a clean sign-in");
        if (Session.queryInt("select count(*) from customer") != children.size())
            report.problem("the store's children differ from the server's after a clean sign-in");
    }

    // ---- the watchdog -----------------------------------------------------------------------------

    private void watch() {
        while (!stop.get()) {
            sleep(500);
            for (Map.Entry<Thread, Wait> e : inWait.entrySet()) {
                long ms = (System.nanoTime() - e.getValue().startNanos) / 1_000_000;
                if (ms <= WAIT_DEADLINE_MS) continue;
                System.out.println("FAILED: " + e.getValue().entry + " on " + e.getKey().getName() + " has waited " + ms
                        + " ms (deadline " + WAIT_DEADLINE_MS + " ms); every thread's stack follows");
                dumpStacks();
                System.out.flush();
                Runtime.getRuntime().halt(3);
            }
        }
    }

    /** Every Java thread's stack, then every native thread's (gdb when it can attach, else /proc). */
    static void dumpStacks() {
        for (Map.Entry<Thread, StackTraceElement[]> t : Thread.getAllStackTraces().entrySet()) {
            System.out.println("java thread \"" + t.getKey().getName() + "\" " + t.getKey().getState());
            for (StackTraceElement f : t.getValue()) System.out.println("    at " + f);
        }
        long pid = ProcessHandle.current().pid();
        try {
            Process gdb = new ProcessBuilder("gdb", "-p", Long.toString(pid), "-batch", "-ex", "thread apply all bt")
                    .redirectErrorStream(true).start();
            try (BufferedReader r = new BufferedReader(new InputStreamReader(gdb.getInputStream(), StandardCharsets.UTF_8))) {
                for (String line; (line = r.readLine()) != null; ) System.out.println("native " + line);
            }
            if (gdb.waitFor(60, TimeUnit.SECONDS) && gdb.exitValue() == 0) return;
        } catch (IOException | InterruptedException e) {
            System.out.println("native stacks: gdb unavailable (" + e.getMessage() + ")");
        }
        try (var tasks = Files.list(Path.of("/proc/self/task"))) {
            for (Path task : (Iterable<Path>) tasks::iterator) {
                String name = Files.readString(task.resolve("comm")).trim();
                String wchan = Files.exists(task.resolve("wchan")) ? Files.readString(task.resolve("wchan")).trim() : "";
                System.out.println("native task " + task.getFileName() + " " + name + " waiting in " + wchan);
            }
        } catch (IOException e) {
            System.out.println("native stacks: /proc unreadable (" + e.getMessage() + ")");
        }
    }

    private static void sleep(long ms) {
        try {
            Thread.sleep(ms);
        } catch (InterruptedException e) {
            Thread.currentThread().interrupt();
        }
    }

    /** The run's figures as the soak prints them. */
    static String figures(Report r) {
        StringBuilder out = new StringBuilder();
        out.append(String.format("calls %d in %.1f s: %.0f calls/s; %d rounds; %d entry points called%n", r.calls.get(),
                r.seconds, r.calls.get() / r.seconds, r.rounds, r.entriesCalled.size()));
        out.append("waits per entry point:");
        for (Map.Entry<String, AtomicInteger> e : new TreeMap<>(r.waitsByEntry).entrySet())
            out.append(' ').append(e.getKey()).append('=').append(e.getValue().get());
        out.append(String.format("%n%-30s %8s %10s %10s%n", "latency by kind", "calls", "p50 ms", "p99 ms"));
        for (Map.Entry<String, Latencies> e : new TreeMap<>(r.latencies).entrySet())
            out.append(String.format("%-30s %8d %10.2f %10.2f%n", e.getKey(), e.getValue().count(),
                    e.getValue().quantileMs(0.5), e.getValue().quantileMs(0.99)));
        out.append(Memory.compare(r.afterWarmUp, r.atEnd));
        out.append(r.problems.isEmpty() ? "no problems" : "PROBLEMS:\n  " + String.join("\n  ", r.problems));
        return out.toString();
    }
}
