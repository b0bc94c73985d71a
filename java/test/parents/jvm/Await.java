package parents.jvm;

import static org.junit.jupiter.api.Assertions.fail;

import java.util.List;

/** Waits for the sandbox to record a request that an entry point started without waiting. */
final class Await {
    private Await() {}

    static List<Sandbox.Received> request(String tag) {
        for (int i = 0; i < 100; i++) {
            List<Sandbox.Received> got = Sandbox.requests(tag);
            if (!got.isEmpty()) return got;
            try {
                Thread.sleep(50);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
                break;
            }
        }
        fail("the sandbox never received " + tag + "; it got " + Sandbox.requests());
        return null;
    }

    /** Returns once the sandbox has received no new request for 200 ms (at most 10 s). */
    static void quiet() {
        int seen = -1;
        for (int i = 0; i < 50; i++) {
            try {
                Thread.sleep(200);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
                return;
            }
            int now = Sandbox.requests().size();
            if (now == seen) return;
            seen = now;
        }
    }
}
