/*
 * Build-time generator of the skeleton database shipped with the app.
 *
 *   make_skeleton <schema.sql> <output.sqlite>
 *
 * Creates every table and index of the schema, then gives SQLite's query
 * planner statistics (ANALYZE) measured on a synthetic family history of the
 * size the statistics screens must handle, and removes that history again:
 * the skeleton ships empty, with sqlite_stat1 describing realistic key
 * distributions. The output is written to a temporary file and renamed into
 * place, so a failed build never leaves a half-made skeleton.
 */
#include <sqlite3.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int fail(sqlite3* db, const char* what) {
    fprintf(stderr, "make_skeleton: %s: %s\n", what, db ? sqlite3_errmsg(db) : "");
    return 0;
}

static int run(sqlite3* db, const char* sql) {
    char* err = NULL;
    if (sqlite3_exec(db, sql, NULL, NULL, &err) != SQLITE_OK) {
        fprintf(stderr, "make_skeleton: %s\n  in: %.200s\n", err ? err : "?", sql);
        sqlite3_free(err);
        return 0;
    }
    return 1;
}

static char* readFile(const char* path) {
    FILE* f = fopen(path, "rb");
    if (!f) return NULL;
    if (fseek(f, 0, SEEK_END) != 0) { fclose(f); return NULL; }
    long size = ftell(f);
    if (size < 0 || fseek(f, 0, SEEK_SET) != 0) { fclose(f); return NULL; }
    char* text = malloc((size_t)size + 1);
    if (text && fread(text, 1, (size_t)size, f) != (size_t)size) { free(text); text = NULL; }
    if (text) text[size] = '\0';
    fclose(f);
    return text;
}

/* A synthetic history: 2 children, 12 books of 21 units (days 1..6), about
 * 20,000 results with 2 resource results each, portfolios with media, praise,
 * chats and visits. Only its shape matters; it is deleted after ANALYZE. */
static int seedHistory(sqlite3* db) {
    static const int unitsPerDay[6] = {3, 3, 4, 4, 3, 4};
    const int children = 2, books = 12;
    sqlite3_stmt *unit = NULL, *result = NULL, *resource = NULL, *pf = NULL, *media = NULL;
    int ok = 0;
    if (sqlite3_prepare_v2(db, "insert into study_info values(?, ?, ?, ?, ?, ?, ?, ?, ?)", -1, &unit, NULL) ||
        sqlite3_prepare_v2(db, "insert into result_study values(null, ?, ?, ?, ?, ?, 1, ?, ?, '')", -1, &result, NULL) ||
        sqlite3_prepare_v2(db, "insert into result_resource values(null, last_insert_rowid(), ?, ?, ?, 'R', 'O', ?, 0, '')", -1, &resource, NULL) ||
        sqlite3_prepare_v2(db, "insert into portfolio values(null, 1, ?, 1, 0, ?, ?, 't', 'p', 'm', 'Y', 'Y', 0, ?, ?, '')", -1, &pf, NULL) ||
        sqlite3_prepare_v2(db, "insert into portfolio_resource values(null, ?, 'r', 1, 'f', 'o', 'p', ?, ?, '')", -1, &media, NULL)) {
        fail(db, "prepare");
        goto done;
    }
    char code[32], product[32], season[16], day[64], start[96], end[96];
    for (int b = 0; b < books; ++b) {
        snprintf(product, sizeof product, "P%02d", b);
        snprintf(season, sizeof season, "%d", 1 + b / 4);
        int order = 0;
        for (int d = 0; d < 6; ++d) {
            for (int u = 0; u < unitsPerDay[d]; ++u, ++order) {
                snprintf(code, sizeof code, "P%02d_S%02d", b, order);
                sqlite3_bind_text(unit, 1, code, -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(unit, 2, season, -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(unit, 3, product, -1, SQLITE_TRANSIENT);
                sqlite3_bind_int(unit, 4, 1 + order % 8);
                sqlite3_bind_int(unit, 5, 1 + order % 6);
                sqlite3_bind_int(unit, 6, 1 + order % 4);
                sqlite3_bind_int(unit, 7, d + 1);
                sqlite3_bind_int(unit, 8, u + 1);
                sqlite3_bind_text(unit, 9, code, -1, SQLITE_TRANSIENT);
                if (sqlite3_step(unit) != SQLITE_DONE) { fail(db, "study_info"); goto done; }
                sqlite3_reset(unit);
            }
        }
    }
    for (int i = 0; i < 20000; ++i) {
        int child = 1 + i % children, b = (i / 40) % books, order = i % 21;
        snprintf(product, sizeof product, "P%02d", b);
        snprintf(code, sizeof code, "P%02d_S%02d", b, order);
        snprintf(day, sizeof day, "20%02d-%02d-%02d", 20 + i / 8000, 1 + (i / 600) % 12, 1 + (i / 20) % 28);
        snprintf(start, sizeof start, "%s %02d:%02d:00", day, 8 + i % 12, i % 60);
        snprintf(end, sizeof end, "%s %02d:%02d:30", day, 8 + i % 12, i % 60);
        sqlite3_bind_int(result, 1, child);
        sqlite3_bind_text(result, 2, product, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(result, 3, code, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(result, 4, start, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(result, 5, end, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(result, 6, end, -1, SQLITE_TRANSIENT);
        sqlite3_bind_int(result, 7, i + 1);
        if (sqlite3_step(result) != SQLITE_DONE) { fail(db, "result_study"); goto done; }
        sqlite3_reset(result);
        sqlite3_bind_int(resource, 1, child);
        sqlite3_bind_text(resource, 2, product, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(resource, 3, code, -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(resource, 4, end, -1, SQLITE_TRANSIENT);
        if (sqlite3_step(resource) != SQLITE_DONE) { fail(db, "result_resource"); goto done; }
        sqlite3_reset(resource);
        if (i % 20 == 0) {
            sqlite3_bind_int(pf, 1, child);
            sqlite3_bind_text(pf, 2, code, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(pf, 3, product, -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(pf, 4, end, -1, SQLITE_TRANSIENT);
            sqlite3_bind_int(pf, 5, i + 1);
            if (sqlite3_step(pf) != SQLITE_DONE) { fail(db, "portfolio"); goto done; }
            sqlite3_reset(pf);
            sqlite3_int64 key = sqlite3_last_insert_rowid(db);
            for (int m = 0; m < 3; ++m) {
                sqlite3_bind_int64(media, 1, key);
                sqlite3_bind_text(media, 2, end, -1, SQLITE_TRANSIENT);
                sqlite3_bind_int(media, 3, i * 3 + m + 1);
                if (sqlite3_step(media) != SQLITE_DONE) { fail(db, "portfolio_resource"); goto done; }
                sqlite3_reset(media);
            }
        }
    }
    ok = run(db,
             "insert into study_resource select study_code || '_R', study_code, product_code, 'w', 'i', 'v', 'm' from study_info;"
             "insert into message_praise select null, customer_no, 1, 1, study_code, 2, 'm', '', '', '', '', 'N', 'N', regist_dt, seq, '' from result_study where seq % 10 = 0;"
             "insert into message_chat select null, customer_no, 1, 1, 1, 'm', regist_dt, seq, '', 'Y' from result_study where seq % 10 = 0;"
             "insert into visit_report select null, customer_no, 1, 2, product_code, 1 + seq % 2, '1', 'm', 'r', regist_dt, regist_dt, seq, '' from result_study where seq % 50 = 0;"
             "insert into visit_result select null, v.seq, v.customer_no, v.product_code, v.week_order, 'I', 'R', v.regist_dt from visit_report v;"
             "insert into customer values(1, 1, 'a', 5, '', 0, '', '', 'p', 1), (2, 1, 'b', 6, '', 1, '', '', 'p', 1);"
             "insert into user_info values(1, 1, 'p'), (2, 1, 'p');");
done:
    sqlite3_finalize(unit);
    sqlite3_finalize(result);
    sqlite3_finalize(resource);
    sqlite3_finalize(pf);
    sqlite3_finalize(media);
    return ok;
}

static const char* const kSeededTables[] = {
    "study_info", "study_resource", "result_study", "result_resource", "portfolio",
    "portfolio_resource", "message_praise", "message_chat", "visit_report", "visit_result",
    "customer", "user_info",
};

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: make_skeleton <schema.sql> <output.sqlite>\n");
        return 2;
    }
    char* schema = readFile(argv[1]);
    if (!schema) {
        fprintf(stderr, "make_skeleton: cannot read %s\n", argv[1]);
        return 1;
    }
    size_t len = strlen(argv[2]);
    char* temp = malloc(len + 16);
    snprintf(temp, len + 16, "%s.tmp", argv[2]);
    unlink(temp);

    sqlite3* db = NULL;
    int ok = sqlite3_open_v2(temp, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, NULL) == SQLITE_OK ||
             fail(db, "open");
    ok = ok && run(db, schema);
    ok = ok && run(db, "BEGIN") && seedHistory(db) && run(db, "COMMIT");
    ok = ok && run(db, "ANALYZE");
    for (size_t i = 0; ok && i < sizeof kSeededTables / sizeof kSeededTables[0]; ++i) {
        char sql[96];
        snprintf(sql, sizeof sql, "delete from %s", kSeededTables[i]);
        ok = run(db, sql);
    }
    ok = ok && run(db, "delete from sqlite_sequence") && run(db, "VACUUM");
    if (sqlite3_close(db) != SQLITE_OK) ok = 0;
    if (ok && rename(temp, argv[2]) != 0) {
        perror("make_skeleton: rename");
        ok = 0;
    }
    if (!ok) unlink(temp);
    free(temp);
    free(schema);
    return ok ? 0 : 1;
}
