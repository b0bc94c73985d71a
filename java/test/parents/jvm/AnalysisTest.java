package parents.jvm;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.ArrayList;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.MethodOrderer;
import org.junit.jupiter.api.Order;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestMethodOrder;

import com.fz.common.JNIActivity;

/**
 * The analysis screens' setters and text getters, compared byte for byte with what the command-line
 * host prints for the same child and selection (the same analysis without the bridge).
 */
@Order(6)
@TestMethodOrder(MethodOrderer.OrderAnnotation.class)
class AnalysisTest {
    private static final JNIActivity SCREEN = new JNIActivity();
    private static int child;

    @BeforeAll
    static void signInAndChooseChild() {
        Session.signIn();
        child = Integer.parseInt(Session.query("select customer_no from result_study group by customer_no"
                + " order by count(*) desc limit 1").get(0));
        SCREEN.JNISetCurrentCustomer(child);
    }

    private static Map<String, String> bridgeTexts() {
        Map<String, String> t = new LinkedHashMap<>();
        t.put("thumb", SCREEN.JNIGetThumbPathJson());
        t.put("recent", SCREEN.JNIGetRecentActivityJson());
        t.put("word", SCREEN.JNIGetWordJson());
        t.put("sentence", SCREEN.JNIGetSentenceJson());
        t.put("result", SCREEN.JNIGetResultJson());
        t.put("activity", SCREEN.JNIGetActivityResultJson());
        t.put("activity_graph", SCREEN.JNIGetActivityGraphJson());
        t.put("goal_graph", SCREEN.JNIGetGoalGraphJson());
        t.put("day_of_week", SCREEN.JNIGetDayOfWeekJson());
        t.put("title", SCREEN.JNIGetTitle());
        return t;
    }

    private static Map<String, String> cliTexts(String... selection) throws Exception {
        Path home = Files.createTempDirectory(Path.of(System.getenv("PARENTS_JVM_FILES")), "cli");
        List<String> cmd = new ArrayList<>(List.of(System.getenv("PARENTS_CLI"), "analysis",
                "--procedure", Sandbox.PROCEDURE, "--api", Sandbox.API, "--web", Sandbox.WEB,
                "--home", home.toString(), "--id", "demo", "--password", "demo1234", "--child", Integer.toString(child)));
        cmd.addAll(List.of(selection));
        Process p = new ProcessBuilder(cmd).redirectError(ProcessBuilder.Redirect.INHERIT).start();
        Map<String, String> t = new LinkedHashMap<>();
        try (BufferedReader r = new BufferedReader(new InputStreamReader(p.getInputStream(), StandardCharsets.UTF_8))) {
            for (String line; (line = r.readLine()) != null; ) {
                int tab = line.indexOf('\t');
                if (tab > 0) t.put(line.substring(0, tab), line.substring(tab + 1));
            }
        }
        assertEquals(0, p.waitFor(), "parents-cli analysis " + cmd);
        return t;
    }

    @Test
    @Order(1)
    void firstTextsAreThoseOfTheFirstAnalysis() throws Exception {
        Map<String, String> texts = bridgeTexts();
        assertEquals(cliTexts(), texts);
        for (Map.Entry<String, String> e : texts.entrySet()) {
            if (e.getKey().equals("title")) continue;
            MiniJson.parse(e.getValue());  // each is one JSON text
        }
        assertTrue(texts.get("title").matches("\\d+년\\d+월\\d+일 ~ \\d+년\\d+월\\d+일"), texts.get("title"));
    }

    @Test
    @Order(2)
    void selectionShowsAfterItsRecomputation() throws Exception {
        SCREEN.JNISetCurrentIndex(3);
        assertEquals(3, SCREEN.JNIGetCurrentIndex());
        SCREEN.JNISetHelperInitialize(false);
        SCREEN.JNISetCurrentSeasonCode("2");
        SCREEN.JNISetAnalysisData();
        assertEquals(15, SCREEN.JNIGetCurrentIndex(), "season 2 shifts the index by twelve");
        SCREEN.JNISetWeekOffset(-1);
        SCREEN.JNISetWeekData();
        Map<String, String> texts = bridgeTexts();
        assertEquals(cliTexts("--book-index", "3", "--season", "2", "--week", "-1"), texts);
        assertFalse(texts.get("word").isEmpty());
    }
}
