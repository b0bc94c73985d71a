package parents.jvm;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.time.LocalDateTime;
import java.time.format.DateTimeFormatter;
import java.util.ArrayList;
import java.util.List;

import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Order;
import org.junit.jupiter.api.Test;

import com.fz.common.JNIActivity;
import com.plover.nbe.parents.MessageViewActivity;

import jni.struct.Customer;
import jni.struct.MessageChat;
import jni.struct.Notice;
import jni.struct.VisitReport;
import jni.struct.VisitResult;

/** Chat, praise, notices and visit reports, and the strings and lists that cross with them. */
@Order(3)
class MessagingTest {
    private static final String CHAT_UPLOAD = "%s/customers/%d/message/chat";
    private static final String PRAISE_UPLOAD = "%s/customers/%d/message/praise";
    private static final String NOTICE_VIEW = "%s/api/notice_view.do?notice_seq=%d";
    private static final JNIActivity ACTIVITY = new JNIActivity();
    private static Customer child;

    @BeforeAll
    static void signIn() {
        Session.signIn();
        child = Session.children().get(0);
    }

    private static List<MessageChat> chats(int customer, int user) {
        List<MessageChat> out = new ArrayList<>();
        for (Object o : ACTIVITY.JNIGetMessageChat(customer, user)) out.add((MessageChat) o);
        return out;
    }

    @Test
    void chatTextsTravelToTheStoreAndBackUnchanged() {
        int customer = 70001, user = 71;
        ACTIVITY.JNIDeleteMessageChat(customer, user);
        for (String text : Texts.SAMPLES) ACTIVITY.JNIPutMessageChat(Records.chat(customer, user, text));
        List<MessageChat> back = chats(customer, user);
        assertEquals(Texts.SAMPLES.size(), back.size());
        for (int i = 0; i < back.size(); i++) {
            MessageChat c = back.get(i);
            assertEquals(Texts.SAMPLES.get(i), c.message, "chat " + i);
            assertEquals(List.of(), Session.unwritten(c), "every MessageChat field written");
            assertEquals(customer, c.customer_no);
            assertEquals(user, c.user_no);
            assertEquals("2026-01-02 03:04:05", c.regist_dt);
        }
        assertEquals(Texts.WITH_NUL.length(), back.get(4).message.length(), "the NUL is kept, not cut");
        assertTrue(ACTIVITY.JNIDeleteMessageChat(customer, user));
        assertFalse(ACTIVITY.JNIDeleteMessageChat(customer, user), "nothing left to delete");
        ArrayList<Object> empty = ACTIVITY.JNIGetMessageChat(customer, user);
        assertNotNull(empty);
        assertEquals(0, empty.size());
    }

    @Test
    void nullTextFieldsReadAsEmpty() {
        int customer = 70002, user = 72;
        MessageChat c = Records.chat(customer, user, null);
        c.regist_dt = null;
        c.upload_dt = null;
        ACTIVITY.JNIPutMessageChat(c);
        MessageChat back = chats(customer, user).get(0);
        assertEquals("", back.message);
        assertEquals("", back.regist_dt);
        assertEquals("", back.upload_dt);
        ACTIVITY.JNIDeleteMessageChat(customer, user);
    }

    @Test
    void chatUploadSendsTheCallTimeAndReportsProgress() {
        Sandbox.reset();
        MessageViewActivity screen = new MessageViewActivity();
        String text = Texts.KOREAN + Texts.EMOJI + Texts.WITH_NUL;
        MessageChat chat = Records.chat(child.customer_no, child.user_no, text);
        chat.regist_dt = "1999-09-09 09:09:09";
        String before = LocalDateTime.now().format(DateTimeFormatter.ofPattern("yyyy-MM-dd HH:mm"));
        screen.JNIUploadMessageChat(chat);
        assertEquals("callback:100", screen.calls.get(screen.calls.size() - 1), screen.calls.toString());
        assertFalse(screen.calls.stream().anyMatch(s -> s.startsWith("callback_errmsg")), screen.calls.toString());
        List<Sandbox.Received> sent = Sandbox.requests(CHAT_UPLOAD);
        assertEquals(1, sent.size());
        String body = sent.get(0).body;
        assertTrue(body.contains(Texts.KOREAN), body);
        assertTrue(body.contains("\uD83D\uDC96"), "the emoji as UTF-8: " + body);
        assertTrue(body.contains("before\\u0000after"), "the NUL escaped, not cut: " + body);
        assertFalse(body.contains("1999-09-09"), "regist_dt is the call's time: " + body);
        String after = LocalDateTime.now().format(DateTimeFormatter.ofPattern("yyyy-MM-dd HH:mm"));
        assertTrue(body.contains(before) || body.contains(after), body);
        // The server's copy is stored and reads back with the same text.
        assertTrue(chats(child.customer_no, child.user_no).stream().anyMatch(c -> text.equals(c.message)));
    }

    @Test
    void chatUploadFailureGivesOneErrorAndThrowingCallbackEndsTheWait() {
        Sandbox.reset();
        Sandbox.fault("{\"tag\":\"" + CHAT_UPLOAD + "\",\"status\":500}");
        MessageViewActivity screen = new MessageViewActivity();
        screen.JNIUploadMessageChat(Records.chat(child.customer_no, child.user_no, "x"));
        assertEquals(1, screen.calls.stream().filter(s -> s.startsWith("callback_errmsg:")).count(), screen.calls.toString());
        assertTrue(screen.calls.get(screen.calls.size() - 1).startsWith("callback_errmsg:"));

        Sandbox.reset();
        Sandbox.fault("{\"tag\":\"" + CHAT_UPLOAD + "\",\"delay_ms\":300}");
        MessageViewActivity throwing = new MessageViewActivity();
        throwing.throwOnProgress = new IllegalArgumentException("closed");
        assertThrows(IllegalArgumentException.class,
                () -> throwing.JNIUploadMessageChat(Records.chat(child.customer_no, child.user_no, "y")));
        assertEquals(List.of("callback:0"), throwing.calls);
        Await.request(CHAT_UPLOAD);
        Await.quiet();
    }

    @Test
    void praiseIsStoredAndUploaded() throws InterruptedException {
        Sandbox.reset();
        assertEquals("", ACTIVITY.getLastPraiseDate(987654));
        ACTIVITY.putPraise(child.customer_no, Texts.KOREAN, "Y");
        Sandbox.Received sent = Await.request(PRAISE_UPLOAD).get(0);
        assertTrue(sent.body.contains(Texts.KOREAN), sent.body);
        String date = "";
        for (int i = 0; i < 100 && date.isEmpty(); i++) {
            Thread.sleep(50);
            date = ACTIVITY.getLastPraiseDate(child.customer_no);
        }
        assertFalse(date.isEmpty(), "the uploaded praise has its upload date");
        Await.quiet();
    }

    @Test
    void noticesAndOneNoticeView() {
        ArrayList<Object> notices = ACTIVITY.JNINoticeList();
        assertEquals(Session.queryInt("select count(*) from notice"), notices.size());
        assertTrue(notices.size() > 0);
        for (Object o : notices) assertEquals(List.of(), Session.unwritten((Notice) o));
        Notice first = (Notice) notices.get(0);
        Sandbox.reset();
        String content = ACTIVITY.JNIGetNoticeView(first.notice_seq);
        assertFalse(content.isEmpty());
        assertEquals(1, Sandbox.requests(NOTICE_VIEW).size());
        assertTrue(Sandbox.requests(NOTICE_VIEW).get(0).target.endsWith("notice_seq=" + first.notice_seq));

        Sandbox.fault("{\"tag\":\"" + NOTICE_VIEW + "\",\"status\":500}");
        assertEquals("", ACTIVITY.JNIGetNoticeView(first.notice_seq), "a failed view ends with empty text");
    }

    private static List<VisitReport> visits(int customer, String date) {
        List<VisitReport> out = new ArrayList<>();
        for (Object o : ACTIVITY.JNIVisitReport(customer, date)) out.add((VisitReport) o);
        return out;
    }

    @Test
    void visitReportsAreReadWithResultsAndWrittenLocally() {
        List<VisitReport> before = visits(child.customer_no, "");
        assertEquals(before.size(), visits(child.customer_no, "2020-01-01").size(), "the date is not used");
        assertEquals(Session.queryInt("select count(*) from visit_report where customer_no = " + child.customer_no
                + " and schedule_type = 2"), before.size());
        for (VisitReport v : before) {
            assertEquals(List.of("user_info_arr"), Session.unwritten(v), "every tabled VisitReport field written");
            assertNotNull(v.arrResult);
            for (Object r : v.arrResult) assertEquals(List.of(), Session.unwritten((VisitResult) r));
        }

        String product = "PUT-" + System.nanoTime();
        VisitReport report = Records.visitReport(child.customer_no, child.teacher_no, product, Texts.KOREAN + Texts.EMOJI);
        report.user_info_arr.add(new UserInfo("엄마", child.customer_no, child.user_no));
        report.arrResult.add(Records.visitResult(child.customer_no, product, "ITEM1", "GOOD"));
        report.arrResult.add(Records.visitResult(child.customer_no, product, "ITEM2", "좋음"));
        ACTIVITY.JNIPutVisitReport(report);

        VisitReport stored = visits(child.customer_no, "").stream().filter(v -> product.equals(v.product_code))
                .findFirst().orElseThrow();
        assertEquals(List.of(report.customer_no, report.teacher_no, 2, report.week_order, report.season_code,
                        Texts.KOREAN + Texts.EMOJI, report.result_message, report.visit_dt, report.regist_dt, 0, ""),
                List.of(stored.customer_no, stored.teacher_no, stored.schedule_type, stored.week_order, stored.season_code,
                        stored.message, stored.result_message, stored.visit_dt, stored.regist_dt, stored.upload_seq,
                        stored.upload_dt), "every read VisitReport field stored");
        assertEquals(2, stored.arrResult.size());
        VisitResult firstResult = (VisitResult) stored.arrResult.get(0);
        assertEquals(List.of(stored.seq, child.customer_no, product, 2, "ITEM1", "2026-01-02 03:04:05"),
                List.of(firstResult.vr_seq, firstResult.customer_no, firstResult.product_code, firstResult.week_order,
                        firstResult.report_item_code, firstResult.regist_dt), "every read VisitResult field stored");
        List<String> results = new ArrayList<>();
        for (Object r : stored.arrResult) results.add(((VisitResult) r).report_result_code);
        assertEquals(List.of("GOOD", "좋음"), results);

        String bare = "BARE-" + System.nanoTime();
        ACTIVITY.JNIPutVisitReport(Records.visitReport(child.customer_no, child.teacher_no, bare, "empty lists"));
        VisitReport noResults = visits(child.customer_no, "").stream().filter(v -> bare.equals(v.product_code))
                .findFirst().orElseThrow();
        assertEquals(0, noResults.arrResult.size());
    }

    @Test
    void tenThousandRecordListReturnsWithoutLocalReferenceGrowth() {
        int customer = 70003, user = 73;
        ACTIVITY.JNIDeleteMessageChat(customer, user);
        long t0 = System.nanoTime();
        for (int i = 0; i < 10_000; i++) ACTIVITY.JNIPutMessageChat(Records.chat(customer, user, "m" + i));
        long t1 = System.nanoTime();
        ArrayList<Object> all = ACTIVITY.JNIGetMessageChat(customer, user);
        long t2 = System.nanoTime();
        assertEquals(10_000, all.size());
        for (int i = 0; i < all.size(); i += 999) assertEquals("m" + i, ((MessageChat) all.get(i)).message);
        System.out.printf("MEASURE 10000 chats: stored in %.0f ms, listed in %.0f ms%n", (t1 - t0) / 1e6, (t2 - t1) / 1e6);
        // -Xcheck:jni counts the live local references of the native frame and
        // prints a WARNING line once they pass its capacity (the suite fails on it).
        assertTrue(ACTIVITY.JNIDeleteMessageChat(customer, user));
    }
}
