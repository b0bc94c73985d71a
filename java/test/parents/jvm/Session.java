package parents.jvm;

import static org.junit.jupiter.api.Assertions.assertEquals;

import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.lang.reflect.Field;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;

import com.fz.common.JNIActivity;
import com.plover.nbe.parents.LoginActivity;

import jni.struct.Customer;
import jni.struct.Sentinel;

/** Shared steps of the suite: a fresh sign-in of the demo parent, store queries, field checks. */
final class Session {
    private Session() {}

    /** Signs the demo parent in on the development servers and returns the static callbacks seen. */
    static List<String> signIn() {
        Sandbox.reset();
        LoginActivity login = new LoginActivity();
        login.JNISendVersionInfo(true);
        LoginActivity.staticCalls.clear();
        login.JNILogin("demo", "demo1234");
        List<String> calls = new ArrayList<>(LoginActivity.staticCalls);
        assertEquals("callback:100", calls.get(calls.size() - 1), "sign-in ends at 100: " + calls);
        Sandbox.reset();
        return calls;
    }

    /** The signed-in parent's children, through the library. */
    static List<Customer> children() {
        List<Customer> out = new ArrayList<>();
        for (Object o : new JNIActivity().getActiveCustomerList()) out.add((Customer) o);
        return out;
    }

    /** One column of the working database's rows for a query (sqlite3 on the library's file). */
    static List<String> query(String sql) {
        return sqlite(sql, "-readonly");
    }

    /** Writes into the working database beside the library (as another writer would). */
    static void execute(String sql) {
        sqlite(sql, "-bail");
    }

    private static List<String> sqlite(String sql, String mode) {
        String db = System.getenv("PARENTS_HOME") + "/wrenny.sqlite";
        try {
            Process p = new ProcessBuilder("sqlite3", "-cmd", ".timeout 5000", mode, db, sql).redirectErrorStream(true).start();
            List<String> rows = new ArrayList<>();
            try (BufferedReader r = new BufferedReader(new InputStreamReader(p.getInputStream(), StandardCharsets.UTF_8))) {
                for (String line; (line = r.readLine()) != null; ) rows.add(line);
            }
            assertEquals(0, p.waitFor(), "sqlite3 " + sql + ": " + rows);
            return rows;
        } catch (Exception e) {
            throw new IllegalStateException(e);
        }
    }

    static int queryInt(String sql) {
        List<String> rows = query(sql);
        return rows.isEmpty() || rows.get(0).isEmpty() ? 0 : Integer.parseInt(rows.get(0));
    }

    /** Names of the public fields of `object` still holding the record classes' sentinels. */
    static List<String> unwritten(Object object) {
        List<String> names = new ArrayList<>();
        for (Field f : object.getClass().getFields()) {
            try {
                Object v = f.get(object);
                if (v instanceof Integer && (Integer) v == Sentinel.INT) names.add(f.getName());
                if (v instanceof String && Sentinel.TEXT.equals(v)) names.add(f.getName());
                if (v == null) names.add(f.getName());
            } catch (IllegalAccessException e) {
                throw new IllegalStateException(e);
            }
        }
        return names;
    }
}
