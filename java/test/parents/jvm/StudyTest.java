package parents.jvm;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.ArrayList;
import java.util.List;

import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Order;
import org.junit.jupiter.api.Test;

import com.fz.common.JNIActivity;
import com.plover.nbe.parents.WordActivity;
import com.plover.nbe.parents.fragment.BaseFragment;

import jni.struct.Delivery;
import jni.struct.ResultCountTime;
import jni.struct.ResultStudyDetailInfo;
import jni.struct.StudyInfo;
import jni.struct.StudyResource;

/** The study plan, the result summaries and the statistics on the demo family, against the store. */
@Order(2)
class StudyTest {
    private static final BaseFragment FRAGMENT = new BaseFragment();
    private static final JNIActivity ACTIVITY = new JNIActivity();
    private static int child;
    private static String product;

    @BeforeAll
    static void signIn() {
        Session.signIn();
        List<String> studied = Session.query(
                "select customer_no || '|' || product_code from result_study group by customer_no, product_code "
                        + "order by count(*) desc limit 1");
        String[] parts = studied.get(0).split("\\|");
        child = Integer.parseInt(parts[0]);
        product = parts[1];
    }

    private static void assertUnits(List<Object> list, int expectedUnits, String where) {
        assertEquals(expectedUnits, list.size(), where);
        for (Object o : list) {
            StudyInfo unit = (StudyInfo) o;
            assertEquals(List.of(), Session.unwritten(unit), "every StudyInfo field written");
            int resources = Session.queryInt("select count(*) from study_resource where study_code = '" + unit.study_code + "'");
            assertEquals(resources, unit.arrResource.size(), "nested resources of " + unit.study_code);
            for (Object r : unit.arrResource) {
                StudyResource res = (StudyResource) r;
                assertEquals(List.of(), Session.unwritten(res));
                assertEquals(unit.study_code, res.study_code);
            }
        }
    }

    @Test
    void studyListsByDayAndByCodeCarryTheirResources() {
        int units = Session.queryInt("select count(*) from study_info where product_code = '" + product + "' and day_order = 3");
        assertTrue(units > 0);
        assertUnits(FRAGMENT.StudyList(0, product, 3, ""), units, "by day, fragment");
        assertUnits(ACTIVITY.StudyList(0, product, 3, ""), units, "by day, activity");
        String code = Session.query("select study_code from study_info where product_code = '" + product + "' limit 1").get(0);
        assertUnits(FRAGMENT.StudyList(1, "", 0, code), 1, "by code, fragment");
        assertUnits(ACTIVITY.StudyList(1, "", 0, code), 1, "by code, activity");
        // A day without units is an empty list, never null.
        ArrayList<Object> none = FRAGMENT.StudyList(0, product, 99, "");
        assertNotNull(none);
        assertEquals(0, none.size());

        ArrayList<Object> resources = ACTIVITY.JNIStudyResourceList(code);
        assertEquals(Session.queryInt("select count(*) from study_resource where study_code = '" + code + "'"), resources.size());
        for (Object r : resources) assertEquals(code, ((StudyResource) r).study_code);
    }

    @Test
    void resultSummariesEqualTheStore() {
        String where = " from result_study where customer_no = " + child + " and product_code = '" + product + "'";
        ResultCountTime last = FRAGMENT.getLastResultInfo(child, product);
        assertEquals(List.of(), Session.unwritten(last));
        assertEquals(Session.queryInt("select sum(study_count)" + where), last.totalCount);
        assertEquals(Session.queryInt("select sum(strftime('%s', end_dt) - strftime('%s', start_dt))" + where), last.totalStudyTime);
        assertEquals(Session.queryInt("select strftime('%s', end_dt) - strftime('%s', start_dt)" + where
                + " order by regist_dt desc limit 1"), last.lastStudyTime);
        assertTrue(last.totalCount > 0);

        ResultCountTime nothing = FRAGMENT.getLastResultInfo(child, "NO-SUCH-BOOK");
        assertEquals(List.of(0, 0, 0), List.of(nothing.lastStudyTime, nothing.totalCount, nothing.totalStudyTime));

        ResultStudyDetailInfo detail = FRAGMENT.ResultStudyDetailInfo(child, product);
        assertEquals(List.of(), Session.unwritten(detail), "every ResultStudyDetailInfo field written");

        String latest = " from result_study where customer_no = " + child + " order by seq desc limit 1";
        assertEquals(Session.query("select product_code" + latest).get(0), FRAGMENT.RecentProductCode(child));
        assertEquals("", FRAGMENT.RecentProductCode(987654));
        assertEquals(0, FRAGMENT.RecentStudyCount(987654, "1"));
        assertEquals(0, FRAGMENT.RecentStudyTime(987654, "1"));

        String season = Session.query("select season_code from product_info where product_code = '" + product + "'").get(0);
        String code = FRAGMENT.RecentStudyCode(child, season);
        // One of the child's studied units of that season (the season, not a book, was asked for).
        assertTrue(Session.queryInt("select count(*) from result_study r join study_info i on r.study_code = i.study_code"
                + " where r.customer_no = " + child + " and i.season_code = '" + season + "' and r.study_code = '" + code + "'") > 0,
                code);
        // Count and time are the totals over the book of the season's latest result.
        String book = Session.query("select r.product_code from result_study r join study_info i on r.study_code = i.study_code"
                + " where r.customer_no = " + child + " and i.season_code = '" + season + "' order by r.seq desc limit 1").get(0);
        String ofBook = " from result_study r join study_info i on r.study_code = i.study_code where r.customer_no = " + child
                + " and r.product_code = '" + book + "'";
        assertEquals(Session.queryInt("select sum(study_count)" + ofBook), FRAGMENT.RecentStudyCount(child, season));
        assertEquals(Session.queryInt("select sum(strftime('%s', end_dt) - strftime('%s', start_dt))" + ofBook),
                FRAGMENT.RecentStudyTime(child, season));
        assertTrue(FRAGMENT.RecentStudyCount(child, season) > 0);
        assertFalse(FRAGMENT.RecentUploadDate(child, season, product).isEmpty());

        int state = FRAGMENT.getCheckResultStudyDayOrder(child, product, 1);
        assertTrue(state >= 0 && state <= 2, "day state " + state);
        int studiedUnits = Session.queryInt("select count(distinct s.day_order || '-' || s.study_order) from result_study r "
                + "join study_info s on r.study_code = s.study_code where r.customer_no = " + child
                + " and r.product_code = '" + product + "' and r.study_count > 0");
        assertEquals(studiedUnits == 21, FRAGMENT.isCompleteBook(child, product));
    }

    @Test
    void deliveriesAndSoundState() {
        ArrayList<Object> deliveries = FRAGMENT.getDeliveryList(child);
        assertEquals(Session.queryInt("select count(*) from delivery where customer_no = " + child), deliveries.size());
        for (Object d : deliveries) assertEquals(List.of(), Session.unwritten((Delivery) d));
        assertEquals(0, FRAGMENT.getDeliveryList(987654).size());

        String notDownloaded = Session.query("select product_code from product_info where ifnull(download_dt, '') = '' limit 1").get(0);
        assertFalse(new WordActivity().JNISoundExists(notDownloaded));
    }
}
