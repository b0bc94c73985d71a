package parents.jvm;

import com.fz.common.JNIActivity;
import com.plover.nbe.parents.WordActivity;
import com.plover.nbe.parents.fragment.BaseFragment;

/** Run in a JVM of its own with PARENTS_LOG=1: entry points whose log lines LogLineTest reads. */
public final class LogLines {
    private LogLines() {}

    public static void main(String[] args) {
        new BaseFragment().StudyList(0, "NO-BOOK", 99, "");
        new JNIActivity().StudyList(1, "", 0, "NO-UNIT");
        new JNIActivity().JNIVisitReport(4321, "2020-01-01");
        new JNIActivity().JNIWordStudyCode("NO-BOOK");
        new WordActivity().JNISoundDownload("NO-BOOK");
        System.out.println("done");
    }
}
