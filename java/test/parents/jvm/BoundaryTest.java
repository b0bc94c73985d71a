package parents.jvm;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;

import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Order;
import org.junit.jupiter.api.Test;

import com.fz.common.JNIActivity;
import com.plover.nbe.parents.PortfolioCreateActivity;

import jni.struct.Customer;
import jni.struct.MessageChat;
import jni.struct.VisitReport;
import jni.struct.VisitResult;

/** Bad objects and lists from a screen: a clear Java exception, nothing stored, nothing sent, no crash. */
@Order(7)
class BoundaryTest {
    private static final JNIActivity ACTIVITY = new JNIActivity();
    private static Customer child;

    @BeforeAll
    static void signIn() {
        Session.signIn();
        child = Session.children().get(0);
    }

    @Test
    void failedFieldLookUpReachesTheCallerAndStoresNothing() {
        int reports = Session.queryInt("select count(*) from visit_report");
        VisitReport report = Records.visitReport(child.customer_no, child.teacher_no, "BAD-USER", "x");
        report.user_info_arr.add(new Object());  // has no p_name, customer_no or user_no
        assertThrows(NoSuchFieldError.class, () -> ACTIVITY.JNIPutVisitReport(report));
        assertEquals(reports, Session.queryInt("select count(*) from visit_report"));
    }

    /** Has the name of a visit report's user but not its numbers. */
    static final class PartUser {
        public String p_name = "part";
    }

    @Test
    void failedLookUpFailsAgainAndLeavesTheNextCallSound() {
        int reports = Session.queryInt("select count(*) from visit_report");
        for (int i = 0; i < 2; i++) {  // the second call finds the name it found before, then fails again
            VisitReport report = Records.visitReport(child.customer_no, child.teacher_no, "PART-USER", "x");
            report.user_info_arr.add(new PartUser());
            assertThrows(NoSuchFieldError.class, () -> ACTIVITY.JNIPutVisitReport(report));
        }
        assertEquals(reports, Session.queryInt("select count(*) from visit_report"));
        VisitReport good = Records.visitReport(child.customer_no, child.teacher_no, "GOOD-USER-" + System.nanoTime(), "x");
        good.user_info_arr.add(new UserInfo("아빠", child.customer_no, child.user_no));
        ACTIVITY.JNIPutVisitReport(good);
        assertEquals(reports + 1, Session.queryInt("select count(*) from visit_report"));
    }

    /** A screen's subclass that hides a field of its record class with one of its own. */
    static final class HidingChat extends MessageChat {
        public String message = "own";
    }

    static final class HidingResult extends VisitResult {
        public String report_result_code = "OWN";
    }

    @Test
    void subclassThatHidesAFieldIsReadThroughItsOwnField() {
        int customer = 70005, user = 75;
        ACTIVITY.JNIDeleteMessageChat(customer, user);
        ACTIVITY.JNIPutMessageChat(Records.chat(customer, user, "plain"));  // the record class is met first
        MessageChat hiding = new HidingChat();
        MessageChat plain = Records.chat(customer, user, "inherited");
        hiding.seq = plain.seq;
        hiding.customer_no = customer;
        hiding.user_no = user;
        hiding.teacher_no = plain.teacher_no;
        hiding.message_type = plain.message_type;
        hiding.message = plain.message;  // the record class's field, hidden by the subclass's
        hiding.regist_dt = plain.regist_dt;
        hiding.upload_seq = plain.upload_seq;
        hiding.upload_dt = plain.upload_dt;
        ACTIVITY.JNIPutMessageChat(hiding);
        List<String> messages = new ArrayList<>();
        for (Object c : ACTIVITY.JNIGetMessageChat(customer, user)) messages.add(((MessageChat) c).message);
        messages.sort(null);
        assertEquals(List.of("own", "plain"), messages);
        ACTIVITY.JNIDeleteMessageChat(customer, user);

        // A list that mixes the record class and the subclass, each element read through its own class.
        String product = "HIDE-" + System.nanoTime();
        VisitReport report = Records.visitReport(child.customer_no, child.teacher_no, product, "x");
        report.arrResult.add(Records.visitResult(child.customer_no, product, "ITEM1", "GOOD"));
        VisitResult second = Records.visitResult(child.customer_no, product, "ITEM2", "INHERITED");
        VisitResult hidingResult = new HidingResult();
        hidingResult.seq = second.seq;
        hidingResult.vr_seq = second.vr_seq;
        hidingResult.customer_no = second.customer_no;
        hidingResult.product_code = second.product_code;
        hidingResult.week_order = second.week_order;
        hidingResult.report_item_code = second.report_item_code;
        hidingResult.report_result_code = second.report_result_code;
        hidingResult.regist_dt = second.regist_dt;
        report.arrResult.add(hidingResult);
        report.arrResult.add(Records.visitResult(child.customer_no, product, "ITEM3", "LAST"));
        ACTIVITY.JNIPutVisitReport(report);
        assertEquals(List.of("GOOD", "OWN", "LAST"), Session.query(
                "select report_result_code from visit_result where product_code = '" + product + "' order by report_item_code"));
    }

    @Test
    void nativeErrorBecomesRuntimeExceptionWithItsMessage() {
        Sandbox.reset();
        @SuppressWarnings({"unchecked", "rawtypes"})
        ArrayList<String> names = (ArrayList) new ArrayList<>(List.of(42));
        RuntimeException e = assertThrows(RuntimeException.class,
                () -> new PortfolioCreateActivity().JNIPutPortfolio(child.customer_no, "m", names, names, 1));
        assertTrue(e.getMessage().contains("not a string"), e.getMessage());
        assertEquals(List.of(), Sandbox.requests());
        assertThrows(RuntimeException.class, () -> ACTIVITY.JNIPutMessageChat(null));
    }

    @Test
    void nullListsReadAsEmpty() {
        VisitReport report = Records.visitReport(child.customer_no, child.teacher_no, "NULL-LISTS", "x");
        report.user_info_arr = null;
        report.arrResult = null;
        ACTIVITY.JNIPutVisitReport(report);
        assertEquals(1, Session.queryInt("select count(*) from visit_report where product_code = 'NULL-LISTS'"));
    }

    @Test
    void everyChatFieldIsReadFromTheObject() {
        int customer = 70004, user = 74;
        MessageChat c = Records.chat(customer, user, "fields");
        c.teacher_no = 5;
        c.message_type = 3;
        c.upload_seq = 77;
        c.upload_dt = "2026-02-03 04:05:06";
        ACTIVITY.JNIPutMessageChat(c);
        MessageChat back = (MessageChat) ACTIVITY.JNIGetMessageChat(customer, user).get(0);
        assertEquals(List.of(customer, user, 5, 3, "fields", "2026-01-02 03:04:05", 77, "2026-02-03 04:05:06"),
                List.of(back.customer_no, back.user_no, back.teacher_no, back.message_type, back.message, back.regist_dt,
                        back.upload_seq, back.upload_dt));
        assertTrue(back.seq > 0, "the store's key");
        ACTIVITY.JNIDeleteMessageChat(customer, user);
    }
}
