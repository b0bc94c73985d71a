package parents.jvm;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.lang.management.ManagementFactory;
import java.lang.management.ThreadMXBean;
import java.util.ArrayList;
import java.util.List;

import org.junit.jupiter.api.MethodOrderer;
import org.junit.jupiter.api.Order;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestMethodOrder;

import com.fz.common.JNIActivity;
import com.plover.nbe.parents.LoginActivity;
import com.plover.nbe.parents.fragment.BaseFragment;

import jni.struct.Customer;

/** The sign-in screen: progress, errors, the version check, the teacher's name, child choice. */
@Order(1)
@TestMethodOrder(MethodOrderer.OrderAnnotation.class)
class SignInTest {
    private static final String AUTHENTICATE = "%s/login/authenticate?id=%s&logintype=%s&password=%s";
    private static final String BOOK_INFO = "%s/getBookInfo";
    // The last request of a sign-in chain (asked by the portfolio list's completion).
    private static final String HEART_LIST = "%s/api/findHeartMultiList.do";

    private static List<String> signInWithFault(String fault) {
        Sandbox.reset();
        if (fault != null) Sandbox.fault(fault);
        LoginActivity login = new LoginActivity();
        login.JNISendVersionInfo(true);
        LoginActivity.staticCalls.clear();
        login.JNILogin("demo", "demo1234");
        return new ArrayList<>(LoginActivity.staticCalls);
    }

    private static void assertNoLaterCallbacks(int seen) throws InterruptedException {
        Thread.sleep(300);
        assertEquals(seen, LoginActivity.staticCalls.size(), "callbacks after the entry point returned");
    }

    @Test
    @Order(1)
    void teacherNameIsEmptyBeforeAnySignIn() {
        assertEquals("", new BaseFragment().currentTeacherName());
    }

    @Test
    @Order(2)
    void successfulSignInReportsRisingTensEndingAtHundred() throws InterruptedException {
        List<String> calls = Session.signIn();
        int last = -1;
        for (String c : calls) {
            assertTrue(c.startsWith("callback:"), "only progress callbacks: " + calls);
            int percent = Integer.parseInt(c.substring("callback:".length()));
            assertEquals(0, percent % 10, "ten steps give tens: " + calls);
            assertTrue(percent >= last, "progress never goes back: " + calls);
            last = percent;
        }
        assertEquals(100, last);
        assertEquals(1, calls.stream().filter("callback:100"::equals).count(), "100 once, at the end");
        assertNoLaterCallbacks(calls.size());
        assertFalse(new BaseFragment().currentTeacherName().isEmpty(), "the teacher's name after sign-in");
    }

    @Test
    @Order(3)
    void failedFirstStepGivesZerosThenOneErrorAndNothingAfter() throws InterruptedException {
        List<String> calls = signInWithFault("{\"tag\":\"" + AUTHENTICATE + "\",\"status\":500}");
        assertTrue(calls.size() >= 2, calls.toString());
        for (String c : calls.subList(0, calls.size() - 1)) assertEquals("callback:0", c);
        String last = calls.get(calls.size() - 1);
        assertTrue(last.startsWith("callback_errmsg:") && last.length() > "callback_errmsg:".length(), last);
        assertNoLaterCallbacks(calls.size());
    }

    @Test
    @Order(4)
    void failedMiddleStepEndsWithItsSingleError() throws InterruptedException {
        List<String> calls = signInWithFault("{\"tag\":\"" + BOOK_INFO + "\",\"status\":503}");
        long errors = calls.stream().filter(c -> c.startsWith("callback_errmsg:")).count();
        assertEquals(1, errors, calls.toString());
        assertTrue(calls.get(calls.size() - 1).startsWith("callback_errmsg:"), calls.toString());
        assertTrue(calls.contains("callback:10") || calls.contains("callback:20"), "steps before the fault counted");
        assertFalse(calls.contains("callback:100"), calls.toString());
        assertNoLaterCallbacks(calls.size());
    }

    @Test
    @Order(5)
    void versionCheckDeliversVersionAndAddressOrItsError() {
        Sandbox.reset();
        LoginActivity login = new LoginActivity();
        login.JNIVersionCheck();
        assertEquals(List.of("version_check_callback:1.0.7|" + Sandbox.WEB + "/app/parents.apk"), login.calls);

        String tag = Sandbox.requests().get(0).tag;
        Sandbox.fault("{\"tag\":\"" + tag.replace("\\", "\\\\").replace("\"", "\\\"") + "\",\"status\":500}");
        LoginActivity failing = new LoginActivity();
        failing.JNIVersionCheck();
        assertEquals(1, failing.calls.size(), failing.calls.toString());
        assertTrue(failing.calls.get(0).startsWith("version_check_error_callback:"), failing.calls.toString());
    }

    @Test
    @Order(6)
    void callbackThatThrowsEndsTheWaitAtOnce() throws InterruptedException {
        Sandbox.reset();
        Sandbox.fault("{\"tag\":\"" + AUTHENTICATE + "\",\"delay_ms\":500}");
        LoginActivity.staticCalls.clear();
        LoginActivity.throwOnProgress = new IllegalStateException("screen gone");
        IllegalStateException e = assertThrows(IllegalStateException.class,
                () -> new LoginActivity().JNILogin("demo", "demo1234"));
        assertEquals("screen gone", e.getMessage());
        assertEquals(List.of("callback:0"), LoginActivity.staticCalls);
        // Let the abandoned sign-in finish on the worker before the next test
        // signs in: a step it counted after that start would end that test's
        // wait early. A pause between requests alone is no proof under load,
        // so its last request is awaited first.
        Await.request(HEART_LIST);
        Await.quiet();
        assertEquals(List.of("callback:0"), LoginActivity.staticCalls);
    }

    @Test
    @Order(7)
    void waitSleepsWhileSignInIsDelayed() {
        Sandbox.reset();
        Sandbox.fault("{\"tag\":\"" + AUTHENTICATE + "\",\"delay_ms\":3000}");
        ThreadMXBean threads = ManagementFactory.getThreadMXBean();
        LoginActivity.staticCalls.clear();
        long cpu0 = threads.getCurrentThreadCpuTime();
        long wall0 = System.nanoTime();
        new LoginActivity().JNILogin("demo", "demo1234");
        long wall = System.nanoTime() - wall0;
        long cpu = threads.getCurrentThreadCpuTime() - cpu0;
        double fraction = (double) cpu / wall;
        System.out.printf("MEASURE sign-in wait: wall %.0f ms, thread cpu %.1f ms, fraction of one core %.4f, callbacks %d%n",
                wall / 1e6, cpu / 1e6, fraction, LoginActivity.staticCalls.size());
        assertTrue(wall >= 3_000_000_000L, "the delay held the sign-in");
        assertEquals("callback:100", LoginActivity.staticCalls.get(LoginActivity.staticCalls.size() - 1));
        // A wait that polled without pause would use the whole core for three seconds.
        assertTrue(fraction < 0.25, "the wait spun: " + fraction);
    }

    @Test
    @Order(8)
    void encryptPasswordReturnsItsArgument() {
        LoginActivity login = new LoginActivity();
        for (String text : Texts.SAMPLES) assertEquals(text, login.JNIGetEncryptPassword(text));
    }

    @Test
    @Order(9)
    void tokenAndCurrentChild() {
        Session.signIn();
        JNIActivity screen = new JNIActivity();
        screen.JNIPutToken("device-token-1");
        List<Customer> children = Session.children();
        assertEquals(Session.queryInt("select count(*) from customer"), children.size());
        for (Customer c : children) assertEquals(List.of(), Session.unwritten(c), "every Customer field written");
        screen.JNISetCurrentCustomer(children.get(0).customer_no);
        Await.request("%s/push_token");
    }
}
