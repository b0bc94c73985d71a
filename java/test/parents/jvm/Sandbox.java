package parents.jvm;

import java.io.IOException;
import java.net.URI;
import java.net.http.HttpClient;
import java.net.http.HttpRequest;
import java.net.http.HttpResponse;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.Map;

/**
 * The sandbox the suite runs against (started by the suite's runner script, which also pointed the
 * library at it through PARENTS_*_URL): its record of received requests, fault rules and family data.
 */
final class Sandbox {
    static final String PROCEDURE = System.getenv("PARENTS_PROCEDURE_URL");
    static final String API = System.getenv("PARENTS_API_URL");
    static final String WEB = System.getenv("PARENTS_WEB_URL");
    private static final HttpClient HTTP = HttpClient.newHttpClient();

    /** One request as the sandbox received it. */
    static final class Received {
        final String server, method, target, body, tag;
        /** The fault rule that changed the answer ("status 503", "drop", "delay 250", ...); "" when none did. */
        final String fault;

        Received(Map<String, Object> m) {
            server = (String) m.get("server");
            method = (String) m.get("method");
            target = (String) m.get("target");
            body = (String) m.get("body");
            tag = (String) m.get("tag");
            Object f = m.get("fault");
            fault = f == null ? "" : (String) f;
        }

        @Override
        public String toString() {
            return method + " " + target + " [" + tag + "]";
        }
    }

    private Sandbox() {}

    static String control(String method, String path, String body) {
        try {
            HttpRequest.Builder b = HttpRequest.newBuilder(URI.create(API + path));
            b = "POST".equals(method)
                    ? b.POST(HttpRequest.BodyPublishers.ofString(body == null ? "" : body, StandardCharsets.UTF_8))
                    : b.GET();
            HttpResponse<String> r = HTTP.send(b.build(), HttpResponse.BodyHandlers.ofString(StandardCharsets.UTF_8));
            if (r.statusCode() / 100 != 2)
                throw new IllegalStateException(path + " answered " + r.statusCode() + ": " + r.body());
            return r.body();
        } catch (IOException | InterruptedException e) {
            throw new IllegalStateException("sandbox control " + path + " failed", e);
        }
    }

    static void reset() {
        control("POST", "/__sandbox/reset", "{}");
    }

    static void fault(String json) {
        control("POST", "/__sandbox/fault", json);
    }

    static List<Received> requests() {
        List<Received> out = new ArrayList<>();
        for (Object o : MiniJson.array(MiniJson.parse(control("GET", "/__sandbox/requests", null))))
            out.add(new Received(MiniJson.object(o)));
        return out;
    }

    static List<Received> requests(String tag) {
        List<Received> out = new ArrayList<>();
        for (Received r : requests())
            if (tag.equals(r.tag)) out.add(r);
        return out;
    }

    static Map<String, Object> family() {
        return MiniJson.object(MiniJson.parse(control("GET", "/__sandbox/family", null)));
    }
}
