package parents.jvm;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.util.List;

import org.junit.jupiter.api.MethodOrderer;
import org.junit.jupiter.api.Order;
import org.junit.jupiter.api.Test;
import org.junit.jupiter.api.TestMethodOrder;

import com.plover.nbe.parents.MessageViewActivity;
import com.plover.nbe.parents.PortfolioViewActivity;
import com.plover.nbe.parents.fragment.BaseFragment;

import jni.struct.Customer;
import jni.struct.MessageChat;
import jni.struct.Portfolio;

/** Many screens at once (runs last: it signs in and changes the family as it goes). */
@Order(20)
@TestMethodOrder(MethodOrderer.OrderAnnotation.class)
class ConcurrentTest {
    @Test
    @Order(1)
    void aHeartWaitEndsOnItsOwnAnswerNotOnAChatsThatArrivesFirst() throws Exception {
        Session.signIn();
        Customer child = Session.children().get(0);
        Portfolio p = null;
        for (Object o : new BaseFragment().PortfolioList(0, child.customer_no, 0, "", 0, 0, ""))
            if (((Portfolio) o).upload_seq > 0) p = (Portfolio) o;
        final Portfolio portfolio = p;
        final int count = portfolio.share_heart_count + 7;
        MessageChat chat = new MessageChat();
        chat.customer_no = child.customer_no;
        chat.user_no = child.user_no;
        chat.teacher_no = child.teacher_no;
        chat.message_type = 1;
        chat.message = "late chat";
        Sandbox.fault("{\"tag\":\"" + Mix.CHAT_UPLOAD + "\",\"delay_ms\":400}");
        Sandbox.fault("{\"tag\":\"" + Mix.HEART_MODIFY + "\",\"delay_ms\":300}");
        MessageViewActivity chatScreen = new MessageViewActivity();
        Thread chatting = new Thread(() -> chatScreen.JNIUploadMessageChat(chat));
        chatting.start();
        Await.request(Mix.CHAT_UPLOAD);
        PortfolioViewActivity heartScreen = new PortfolioViewActivity();
        heartScreen.JNISendHeart(portfolio, count);
        // When the heart's wait ends the heart's own answer has been stored.
        assertEquals("callback:100", heartScreen.calls.get(heartScreen.calls.size() - 1), heartScreen.calls.toString());
        int stored = -1;
        for (Object o : new BaseFragment().PortfolioList(0, child.customer_no, 0, "", 0, 0, ""))
            if (((Portfolio) o).upload_seq == portfolio.upload_seq) stored = ((Portfolio) o).share_heart_count;
        assertEquals(count, stored, "the heart's wait ended before its own answer");
        chatting.join(10_000);
        assertEquals("callback:100", chatScreen.calls.get(chatScreen.calls.size() - 1), chatScreen.calls.toString());
    }

    @Test
    @Order(2)
    void eightScreensAtOnce() throws Exception {
        String given = System.getenv("PARENTS_MIX_SECONDS");
        double seconds = given == null ? 10 : Double.parseDouble(given);
        Mix.Report report = new Mix(). run(seconds, Math.max(3, seconds / 3));
        System.out.println(Mix.figures(report));
        assertEquals(List.of(), report.problems);
        assertEquals(68, report.entriesCalled.size() + 0, "entry points called: " + report.entriesCalled.keySet());
        assertTrue(report.waitsByEntry.get("JNILogin").get() > 0);
    }
}
