package parents.jvm;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.List;

import org.junit.jupiter.api.Order;
import org.junit.jupiter.api.Test;

/** The debug log lines and tags of the study, visit, catalogue and download entry points. */
@Order(8)
class LogLineTest {
    @Test
    void entryPointsWriteTheirTaggedLines() throws Exception {
        Path home = Files.createTempDirectory(Path.of(System.getenv("PARENTS_JVM_FILES")), "log");
        ProcessBuilder pb = new ProcessBuilder(Path.of(System.getProperty("java.home"), "bin", "java").toString(),
                "-Xcheck:jni", "-Djava.library.path=" + System.getProperty("java.library.path"),
                "-cp", System.getenv("PARENTS_JVM_CLASSES"), LogLines.class.getName());
        pb.environment().put("PARENTS_LOG", "1");
        pb.environment().put("PARENTS_HOME", home.toString());
        pb.redirectErrorStream(true);
        Process p = pb.start();
        String out = new String(p.getInputStream().readAllBytes(), StandardCharsets.UTF_8);
        assertEquals(0, p.waitFor(), out);
        List<String> expected = List.of(
                "[JNI STUDY] StudyList Start\n",
                "[JNI STUDY] StudyList Get res\n",
                "[JNI STUDY] res is NULL\n",
                "[JNI STUDY] StudyList Start study_code\n",
                "[TEST JNI VISIT] VISIT REPORT CUSTOMER_NO : 4321\n",
                "[TEST JNI VISIT] VISIT REPORT regist_dt : \n",
                "[TEST JNI VISIT] test start VisitReport set count : 0\n",
                "[JNI_SHARE] Java_com_fz_common_JNIActivity_JNIgetBookStudyCode_word_study_code start\n",
                "[JNI_SHARE] product_code: NO-BOOK\n",
                "[JNI_SHARE] Java_com_fz_common_JNIActivity_JNIgetBookStudyCode_word_study_code end\n",
                "[TEST JNI MAIN] jni download dt = \n",
                "[TEST JNI MAIN] jni product_url = \n");
        int from = 0;
        for (String line : expected) {
            int at = out.indexOf(line, from);
            assertTrue(at >= 0, "missing or out of order: " + line + " in\n" + out);
            from = at + line.length();
        }
        assertTrue(!out.contains("WARNING"), out);
    }
}
