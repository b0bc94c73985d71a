package parents.jvm;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertThrows;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;

import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.MethodOrderer;
import org.junit.jupiter.api.Order;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestMethodOrder;

import com.fz.common.JNIActivity;
import com.plover.nbe.parents.PortfolioCreateActivity;
import com.plover.nbe.parents.PortfolioViewActivity;
import com.plover.nbe.parents.fragment.BaseFragment;

import jni.struct.Customer;
import jni.struct.DeleteStudyPortfolio;
import jni.struct.Portfolio;
import jni.struct.PortfolioResource;

/** The portfolio screens: lists with media, upload, create, change, hearts, sharing, delete. */
@Order(4)
@TestMethodOrder(MethodOrderer.OrderAnnotation.class)
class PortfolioTest {
    private static final String FILE_UPLOAD = "%s/customers/%d/upload";
    private static final String PORTFOLIO_UPLOAD = "%s/customers/portfolio";
    private static final String PORTFOLIO_MODIFY = "%s/customers/%d/portfolio/%d";
    private static final String PORTFOLIO_DELETE = "%s/customers/%d/portfolio/%d/delete";
    private static final String SHARE = "%s/customers/%d/portfolio/%d/share";
    private static final String SHARE_TO_USER = "%s/customers/%d/portfolio/%d/share_to_user";
    private static final String WEB_SHARE = "%s/api/saveMystory.do";
    private static final String HEART_TOGGLE = "%s/api/toggleHeart.do?uploadSeq=%d&customerNo=%d";
    private static final String MESSAGE = Texts.ASCII + Texts.KOREAN + Texts.EMOJI + Texts.WITH_NUL;
    private static final BaseFragment FRAGMENT = new BaseFragment();
    private static Customer child;

    @BeforeAll
    static void signIn() {
        Session.signIn();
        child = Session.children().get(0);
    }

    private static List<Portfolio> portfolios(int kind, int number, String product, int type, int activity, String season) {
        List<Portfolio> out = new ArrayList<>();
        for (Object o : FRAGMENT.PortfolioList(kind, child.customer_no, number, product, type, activity, season))
            out.add((Portfolio) o);
        return out;
    }

    private static Portfolio withMessage(String message) {
        return portfolios(0, 0, "", 0, 0, "").stream().filter(p -> message.equals(p.message)).findFirst().orElse(null);
    }

    private static String file(String name, int size) throws IOException {
        Path p = Path.of(System.getenv("PARENTS_JVM_FILES"), name);
        byte[] bytes = new byte[size];
        for (int i = 0; i < size; i++) bytes[i] = (byte) (i * 31);
        Files.write(p, bytes);
        return p.toString();
    }

    private static void assertEndsAtHundredWithoutError(List<String> calls) {
        assertFalse(calls.isEmpty());
        assertEquals("callback:100", calls.get(calls.size() - 1), calls.toString());
        assertFalse(calls.stream().anyMatch(c -> c.startsWith("callback_errmsg")), calls.toString());
    }

    @Test
    @Order(1)
    void listsCarryEveryFieldAndTheirMedia() {
        List<Portfolio> all = portfolios(0, 0, "", 0, 0, "");
        assertFalse(all.isEmpty());
        for (Portfolio p : all) {
            assertEquals(List.of(), Session.unwritten(p), "every Portfolio field written, arrResource a list");
            for (Object r : p.arrResource) assertEquals(List.of(), Session.unwritten((PortfolioResource) r));
        }
        assertEquals(0, portfolios(4, 0, "", 0, 0, "").size(), "an unknown kind gives an empty list");
        String season = Session.query("select season_code from product_info where product_code = '"
                + FRAGMENT.RecentProductCode(child.customer_no) + "'").get(0);
        List<Portfolio> latest = portfolios(3, 0, "", 0, 0, season);
        assertTrue(latest.size() <= 1);
        Portfolio study = all.stream().filter(p -> !p.product_code.isEmpty()).findFirst().orElse(all.get(0));
        assertNotNull(FRAGMENT.PortfolioList(1, child.customer_no, 1, study.product_code, study.portfolio_type, 0, ""));
        for (Portfolio p : portfolios(2, 0, "", 2, 0, "")) assertEquals(2, p.portfolio_type);

        // Markers of deleted study portfolios are made by the store alone; one is put in beside the library.
        Session.execute("insert into DELETE_STUDY_PORTFOLIO (pf_seq, customer_no) values (424242, " + child.customer_no + ")");
        ArrayList<Object> markers = FRAGMENT.DeleteStudyPortfolioList(child.customer_no);
        assertEquals(Session.queryInt("select count(*) from DELETE_STUDY_PORTFOLIO where customer_no = " + child.customer_no),
                markers.size());
        assertTrue(markers.stream().anyMatch(m -> ((DeleteStudyPortfolio) m).pf_seq == 424242
                && ((DeleteStudyPortfolio) m).customer_no == child.customer_no), "the marker's two fields");
        for (Object m : markers) assertEquals(List.of(), Session.unwritten((DeleteStudyPortfolio) m));
    }

    @Test
    @Order(2)
    void fileUploadDeliversTheServersNameAndAddress() throws IOException {
        Sandbox.reset();
        PortfolioCreateActivity screen = new PortfolioCreateActivity();
        screen.JNIFileUpload(child.customer_no, file("photo.jpg", 2048));
        assertEquals(1, screen.calls.size(), screen.calls.toString());
        String call = screen.calls.get(0);
        assertTrue(call.startsWith("file_upload_callback:") && call.endsWith("|100"), call);
        String[] parts = call.substring("file_upload_callback:".length()).split("\\|");
        assertFalse(parts[0].isEmpty());
        assertTrue(parts[1].startsWith(Sandbox.API), call);
        assertEquals(1, Sandbox.requests(FILE_UPLOAD).size());

        // An answer without a file name and address ends the wait with one error.
        Sandbox.fault("{\"tag\":\"" + FILE_UPLOAD + "\",\"body\":\"empty\"}");
        PortfolioCreateActivity unanswered = new PortfolioCreateActivity();
        unanswered.JNIFileUpload(child.customer_no, file("photo2.jpg", 512));
        assertEquals(1, unanswered.calls.size(), unanswered.calls.toString());
        assertTrue(unanswered.calls.get(0).startsWith("callback_errmsg:"), unanswered.calls.toString());

        PortfolioCreateActivity missing = new PortfolioCreateActivity();
        missing.JNIFileUpload(child.customer_no, System.getenv("PARENTS_JVM_FILES") + "/no-such-file.jpg");
        assertEquals(1, missing.calls.size(), missing.calls.toString());
        assertTrue(missing.calls.get(0).startsWith("callback_errmsg:"), missing.calls.toString());
    }

    @Test
    @Order(3)
    void createdPortfolioTravelsToServerAndBackWithItsText() throws IOException {
        Sandbox.reset();
        PortfolioCreateActivity screen = new PortfolioCreateActivity();
        ArrayList<String> names = new ArrayList<>(List.of("a.jpg", "b.jpg", "c.jpg"));
        ArrayList<String> paths = new ArrayList<>(List.of(file("a.jpg", 100), file("b.jpg", 200), file("c.jpg", 300)));
        screen.JNIPutPortfolio(child.customer_no, MESSAGE, names, paths, 1);
        assertEndsAtHundredWithoutError(screen.calls);
        List<Sandbox.Received> sent = Sandbox.requests(PORTFOLIO_UPLOAD);
        assertEquals(1, sent.size());
        assertTrue(sent.get(0).body.contains(Texts.KOREAN) && sent.get(0).body.contains("before\\u0000after"), sent.get(0).body);

        Portfolio made = withMessage(MESSAGE);
        assertNotNull(made, "the stored portfolio reads back with the exact message");
        assertEquals(3, made.arrResource.size());
        for (Object r : made.arrResource) assertEquals(1, ((PortfolioResource) r).resource_type, "kind 1 is an image");

        // Lists of unequal length give the pairs that exist.
        Sandbox.reset();
        PortfolioCreateActivity uneven = new PortfolioCreateActivity();
        uneven.JNIPutPortfolio(child.customer_no, "uneven", new ArrayList<>(List.of("d.jpg", "e.jpg", "f.jpg")),
                new ArrayList<>(List.of(file("d.jpg", 100), file("e.jpg", 100))), 2);
        assertEndsAtHundredWithoutError(uneven.calls);
        Portfolio pairs = withMessage("uneven");
        assertNotNull(pairs);
        // Two pairs; for a movie the first is its thumbnail and the second its one medium.
        assertEquals("d.jpg", pairs.thumb_file_name);
        assertEquals(1, pairs.arrResource.size());
        PortfolioResource movie = (PortfolioResource) pairs.arrResource.get(0);
        assertEquals("e.jpg", movie.file_name);
        assertEquals(2, movie.resource_type, "kind 2 is a movie");

        // An empty list of names stores nothing and sends nothing.
        Sandbox.reset();
        PortfolioCreateActivity empty = new PortfolioCreateActivity();
        empty.JNIPutPortfolio(child.customer_no, "nothing", new ArrayList<>(), new ArrayList<>(), 1);
        assertEquals(List.of(), Sandbox.requests());
        assertEquals(null, withMessage("nothing"));
    }

    @Test
    @Order(4)
    void modifiedPortfolioKeepsItsMediaAndTakesTheNewText() {
        Portfolio made = withMessage(MESSAGE);
        assertNotNull(made);
        Sandbox.reset();
        PortfolioCreateActivity screen = new PortfolioCreateActivity();
        String changed = "바뀐 글 " + Texts.EMOJI;
        screen.JNIModifyPortfolio(changed, made, new ArrayList<>(), new ArrayList<>(), made.arrResource, 1);
        assertEndsAtHundredWithoutError(screen.calls);
        List<Sandbox.Received> sent = Sandbox.requests(PORTFOLIO_MODIFY);
        assertEquals(1, sent.size());
        assertTrue(sent.get(0).body.contains("바뀐 글"), sent.get(0).body);
        assertTrue(sent.get(0).target.endsWith("/" + made.upload_seq), sent.get(0).target);
        // The portfolio and its kept media were read from the screen's objects.
        for (Object r : made.arrResource)
            assertTrue(sent.get(0).body.contains(((PortfolioResource) r).file_name), "kept media in " + sent.get(0).body);
    }

    @Test
    @Order(5)
    void heartsAreToggledAndSent() {
        Portfolio p = portfolios(0, 0, "", 0, 0, "").stream().filter(x -> x.upload_seq > 0).findFirst().orElseThrow();
        Sandbox.reset();
        PortfolioViewActivity view = new PortfolioViewActivity();
        view.JNIToggleHeart(p);
        assertEquals(1, view.calls.size(), view.calls.toString());
        assertTrue(view.calls.get(0).startsWith("callback_toggle:"), view.calls.toString());
        String[] texts = view.calls.get(0).substring("callback_toggle:".length()).split("\\|");
        assertEquals(2, texts.length);
        assertEquals(1, Sandbox.requests(HEART_TOGGLE).size());

        Sandbox.fault("{\"tag\":\"" + HEART_TOGGLE + "\",\"status\":500}");
        PortfolioViewActivity failing = new PortfolioViewActivity();
        failing.JNIToggleHeart(p);
        assertEquals(1, failing.calls.size(), failing.calls.toString());
        assertTrue(failing.calls.get(0).startsWith("callback_errmsg:"), "a failed toggle ends with its error");

        Sandbox.reset();
        PortfolioViewActivity sender = new PortfolioViewActivity();
        sender.JNISendHeart(p, 7);
        assertEndsAtHundredWithoutError(sender.calls);
        List<Sandbox.Received> sent = Sandbox.requests(PORTFOLIO_MODIFY);
        assertEquals(1, sent.size());
        assertTrue(sent.get(0).body.replace(" ", "").contains("\"share_heart_count\":7")
                || sent.get(0).body.replace(" ", "").contains("\"share_heart_count\":\"7\""), sent.get(0).body);

        Sandbox.reset();
        Sandbox.fault("{\"tag\":\"" + PORTFOLIO_MODIFY + "\",\"delay_ms\":300}");
        PortfolioViewActivity throwing = new PortfolioViewActivity();
        throwing.throwOnProgress = new IllegalStateException("left the screen");
        assertThrows(IllegalStateException.class, () -> throwing.JNISendHeart(p, 8));
        assertEquals(List.of("callback:0"), throwing.calls);
        Await.quiet();
    }

    @Test
    @Order(6)
    void sharingTakesItsFourWays() {
        Portfolio p = portfolios(0, 0, "", 0, 0, "").stream().filter(x -> x.upload_seq > 0).findFirst().orElseThrow();
        JNIActivity screen = new JNIActivity();

        Sandbox.reset();
        screen.sharePortfolio(p, child.customer_no, true, 0, "Y", 0);
        Sandbox.Received user = Await.request(SHARE_TO_USER).get(0);
        assertTrue(user.target.contains("/" + child.customer_no + "/"), user.target);
        Await.quiet();
        assertEquals(1, Sandbox.requests().size(), "the share text goes nowhere: " + Sandbox.requests());

        Sandbox.reset();
        screen.sharePortfolio(p, child.customer_no, false, 0, "F", 5);
        Await.request(PORTFOLIO_MODIFY);
        Await.quiet();

        Sandbox.reset();
        screen.sharePortfolio(p, child.customer_no, true, 1234, "T", 5);
        Sandbox.Received teacher = Await.request(PORTFOLIO_MODIFY).get(0);
        assertTrue(teacher.body.contains("1234"), teacher.body);
        Await.quiet();

        Sandbox.reset();
        screen.sharePortfolio(p, child.customer_no, true, 99999999, "W", 0);
        Await.request(WEB_SHARE);
        List<Sandbox.Received> order = Sandbox.requests();
        assertEquals(SHARE, order.get(0).tag, "the web page follows the counted share: " + order);
        Await.quiet();
    }

    @Test
    @Order(7)
    void deletedPortfolioLeavesTheList() {
        Portfolio made = portfolios(0, 0, "", 0, 0, "").stream().filter(p -> p.message.startsWith("바뀐 글")).findFirst()
                .orElseThrow();
        Sandbox.reset();
        PortfolioViewActivity view = new PortfolioViewActivity();
        view.JNIDeletePortfolio(made);
        assertEndsAtHundredWithoutError(view.calls);
        assertEquals(1, Sandbox.requests(PORTFOLIO_DELETE).size());
        assertTrue(portfolios(0, 0, "", 0, 0, "").stream().noneMatch(p -> p.seq == made.seq));
    }
}
