import com.fz.common.JNIActivity;

import java.nio.file.Files;
import java.nio.file.Path;

/** Loads the installed library through the installed screen class and calls it. */
public class ConsumerMain {
    public static void main(String[] args) {
        JNIActivity screen = new JNIActivity();
        screen.JNISetCurrentIndex(3);
        if (screen.JNIGetCurrentIndex() != 3) throw new AssertionError("the index did not stay");
        // The first analysis opens the store: the skeleton comes from the installed assets.
        String title = screen.JNIGetTitle();
        if (!title.matches("\\d{4}년\\d{2}월\\d{2}일 ~ \\d{4}년\\d{2}월\\d{2}일")) throw new AssertionError(title);
        if (!Files.isRegularFile(Path.of(args[0], "wrenny.sqlite"))) throw new AssertionError("no working database");
        System.out.println("loads in a JVM: " + title);
    }
}
