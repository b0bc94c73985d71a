/*
 * Build-time generator of the skeleton database shipped with the app.
 *
 *   make_skeleton <schema.sql> <indexes.sql> <output.sqlite>
 *
 * Creates every table of the schema and then runs the index file (the
 * indexes and the planner statistics it sets) in a fresh database, empty but
 * for the version row. The output is written to a temporary file and renamed
 * into place, so a failed build never leaves a half-made skeleton.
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

int main(int argc, char** argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: make_skeleton <schema.sql> <indexes.sql> <output.sqlite>\n");
        return 2;
    }
    char* schema = readFile(argv[1]);
    char* indexes = readFile(argv[2]);
    if (!schema || !indexes) {
        fprintf(stderr, "make_skeleton: cannot read %s\n", schema ? argv[2] : argv[1]);
        free(schema);
        free(indexes);
        return 1;
    }
    const char* output = argv[3];
    size_t len = strlen(output);
    char* temp = malloc(len + 16);
    if (!temp) {
        free(schema);
        free(indexes);
        return 1;
    }
    snprintf(temp, len + 16, "%s.tmp", output);
    unlink(temp);

    sqlite3* db = NULL;
    int ok = sqlite3_open_v2(temp, &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, NULL) == SQLITE_OK ||
             fail(db, "open");
    ok = ok && run(db, schema) && run(db, indexes);
    if (sqlite3_close(db) != SQLITE_OK) ok = 0;
    if (ok && rename(temp, output) != 0) {
        perror("make_skeleton: rename");
        ok = 0;
    }
    if (!ok) unlink(temp);
    free(temp);
    free(schema);
    free(indexes);
    return ok ? 0 : 1;
}
