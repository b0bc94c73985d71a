package parents.jvm;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;
import static org.junit.jupiter.api.Assertions.fail;

import java.io.IOException;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.List;
import java.util.stream.Stream;

import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Order;
import org.junit.jupiter.api.Test;

import com.fz.common.JNIActivity;
import com.plover.nbe.parents.WordActivity;
import com.plover.nbe.parents.fragment.BaseFragment;

/** Book look-ups and the word screen's sound package download. */
@Order(5)
class CatalogueTest {
    private static final BaseFragment FRAGMENT = new BaseFragment();
    private static final JNIActivity ACTIVITY = new JNIActivity();
    private static final WordActivity WORDS = new WordActivity();

    @BeforeAll
    static void signIn() {
        Session.signIn();
    }

    @Test
    void bookLookUpsMatchTheStoredBooks() {
        List<String> stored = Session.query("select product_code from product_info order by season_code, product_order");
        List<String> ids = new ArrayList<>();
        for (Object o : FRAGMENT.getAllBookIDs()) ids.add((String) o);
        assertEquals(stored.size(), ids.size());
        assertEquals(new java.util.TreeSet<>(stored), new java.util.TreeSet<>(ids));

        for (String row : Session.query("select product_code || '|' || product_name || '|' || product_order || '|' || season_code"
                + " from product_info order by season_code, product_order limit 3")) {
            String[] f = row.split("\\|");
            assertEquals(f[1], ACTIVITY.JNIgetBookTitle(f[0]));
            assertEquals(Integer.parseInt(f[2]), ACTIVITY.JNIgetBookNumber(f[0]));
            assertEquals(f[3], ACTIVITY.JNIgetBookSeasonCode(f[0]));
            assertEquals(f[0], FRAGMENT.getBookID(Integer.parseInt(f[2]), Integer.parseInt(f[3])));
            String[][] units = {{ACTIVITY.JNIWordStudyCode(f[0]), "Play with Me 04"},
                                {ACTIVITY.JNISentenceStudyCode(f[0]), "Play with Me + 05"},
                                {ACTIVITY.JNISentenceResultStudySode(f[0]), "Play with Me + 02"}};
            for (String[] u : units) {
                assertFalse(u[0].isEmpty(), u[1]);
                assertEquals(1, Session.queryInt("select count(*) from study_info where product_code = '" + f[0]
                        + "' and study_code = '" + u[0] + "' and study_title = '" + u[1] + "'"), u[1] + " of " + f[0]);
            }
        }
        assertEquals("", ACTIVITY.JNIgetBookTitle("NO-SUCH-BOOK"));
        assertEquals(1, ACTIVITY.JNIgetBookNumber("NO-SUCH-BOOK"));
        assertEquals("", FRAGMENT.getBookID(999, 1));
    }

    private static long filesUnder(Path dir) throws IOException {
        if (!Files.isDirectory(dir)) return 0;
        try (Stream<Path> s = Files.walk(dir)) {
            return s.filter(Files::isRegularFile).count();
        }
    }

    /** Polls the download check until it reports 101 or a non-number; returns everything it reported. */
    private static List<String> pollDownload(String product) throws InterruptedException {
        List<String> seen = new ArrayList<>();
        for (int i = 0; i < 600; i++) {
            String state = WORDS.JNISoundDownloadCheck(product);
            seen.add(state);
            if (!state.matches("\\d+") || state.equals("101")) return seen;
            int value = Integer.parseInt(state);
            assertTrue(value >= 0 && value <= 100, "progress " + value);
            Thread.sleep(50);
        }
        fail("the download never finished: " + seen.subList(Math.max(0, seen.size() - 5), seen.size()));
        return seen;
    }

    @Test
    void soundPackageDownloadsToOneHundredOneAndUnpacks() throws Exception {
        List<String> books = Session.query("select product_code || '|' || season_code from product_info"
                + " where ifnull(download_dt, '') = '' and ifnull(product_url, '') <> '' order by product_order limit 2");
        assertEquals(2, books.size());
        String[] ok = books.get(0).split("\\|");
        String[] bad = books.get(1).split("\\|");
        Path season = Path.of(System.getenv("PARENTS_HOME"), "Season" + ok[1]);
        long before = filesUnder(season);

        assertFalse(WORDS.JNISoundExists(ok[0]));
        Sandbox.reset();
        WORDS.JNISoundDownload(ok[0]);
        List<String> states = pollDownload(ok[0]);
        assertEquals("101", states.get(states.size() - 1), states.toString());
        assertTrue(filesUnder(season) > before, "the package is unpacked under " + season);
        assertTrue(WORDS.JNISoundExists(ok[0]), "a downloaded book has its download date");
        int packages = Sandbox.requests("CONTENT_PACKAGE").size();
        assertEquals(1, packages);

        // A downloaded book starts nothing.
        WORDS.JNISoundDownload(ok[0]);
        Thread.sleep(300);
        assertEquals(packages, Sandbox.requests("CONTENT_PACKAGE").size());

        // A failed download hands its error text back once.
        Sandbox.reset();
        Sandbox.fault("{\"tag\":\"CONTENT_PACKAGE\",\"status\":500,\"times\":5}");
        WORDS.JNISoundDownload(bad[0]);
        List<String> failed = pollDownload(bad[0]);
        String error = failed.get(failed.size() - 1);
        assertFalse(error.matches("\\d+"), "an error text: " + failed);
        assertTrue(WORDS.JNISoundDownloadCheck(bad[0]).matches("\\d+"), "the error is handed back only once");
        assertFalse(WORDS.JNISoundExists(bad[0]));
    }
}
