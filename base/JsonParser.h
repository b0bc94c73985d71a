#pragma once
// Shared JSON toolbox: parses text into rapidjson documents (iteratively, so
// deep nesting cannot exhaust the stack), writes documents as compact text,
// reads JSON assets of the app package and looks failure keys up in the
// error-code table "json/error_codes.json". One instance, created on first
// use and never destroyed; it holds no data, so every operation may run on
// any thread. Returned documents belong to the caller.
#include <cstddef>
#include <string>

#include <rapidjson/document.h>

class JsonParser {
public:
    static JsonParser* getInstance();

    // The document parsed from the whole text (its length, not up to a NUL);
    // a parse failure is kept in the document (HasParseError, GetParseError).
    // A text nested deeper than settings::jsonDepthLimit() levels is read as
    // not JSON: the document holds a parse error at the first bracket beyond
    // the limit, and no more than that much was parsed.
    //
    // Text that survives: raw bytes that are not valid UTF-8 are read as
    // U+FFFD (one for each maximal ill-formed sequence, as browsers decode),
    // and so is an escaped lone surrogate ("\ud800" without its partner,
    // what a server that cuts an emoji in half sends), instead of failing
    // the whole document; every text of the document is valid UTF-8.
    rapidjson::Document stringToDocument(const std::string& json);
    rapidjson::Document parse(const char* text, size_t size);

    // The repair that parse applies, for readers of their own (the streamed
    // results list): false when the text needs none (the usual case, found
    // in one pass); otherwise true with the repaired text in `repaired`.
    static bool repairText(const char* text, size_t size, std::string& repaired);
    // The same repair for a text that arrives in pieces: appends to `out` the
    // repaired form of the piece up to the returned length, which leaves out
    // (unless the piece is the text's last, `complete`) an escape or UTF-8
    // sequence that the piece's end may have cut: at most 11 bytes, to be
    // given again at the start of the next piece.
    static size_t repairPiece(const char* text, size_t size, bool complete, std::string& out);

    // Compact text of the value: no blanks, no line breaks.
    std::string documentToString(const rapidjson::Value& document);

    // Parses the file at the path into the document and returns its compact
    // text, or "error" when it cannot be opened or does not parse.
    std::string getJsonFromFile(rapidjson::Document& document, const std::string& path);

    // Parses the asset (a name relative to the asset folder, or an absolute
    // path); whatever follows its last "}" is dropped first. A missing asset
    // gives a document with a parse error.
    rapidjson::Document getJsonFromResource(const std::string& path);

    // The error number for the failure key from "json/error_codes.json": the
    // first member, in file order, whose array lists the key and whose name
    // reads as a positive number. 0 when none does or the table is unusable.
    int getErrorCodeFromJson(const std::string& key);

    static constexpr const char* ERROR_CODES_ASSET = "json/error_codes.json";

private:
    JsonParser() = default;
};
