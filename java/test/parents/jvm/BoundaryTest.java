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
