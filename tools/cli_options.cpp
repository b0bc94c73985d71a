/*
 * Turns a command's arguments into a ParsedOptions and writes the help, both driven by the two
 * tables below. Sets of commands are bit masks, so one row can serve several commands and be
 * required by some of them. parse looks each argument up in the option table, checks its value by
 * kind and stores it as text; integer converts that text later without checking it again, so it
 * relies on a parse that succeeded. The help functions filter the same rows by mask and lay them
 * out through wrapped.
 */
#include "tools/cli_options.h"

#include <cerrno>
#include <cstdlib>

namespace cli {

namespace {

// Mask 6, the commands that work on one child's week; sync (1) is outside it.
constexpr unsigned kSelection = kAnalysis | kReport;

}  // namespace

// Built on the first call and kept for the program's life, so findOption may hand out pointers
// into it. Row order matters: it is the order of the help and the order in which missing options
// are reported. requiredBy must stay within commands, or parse would demand an option it also
// refuses, and a required row needs a valueName, because the message about a missing option
// appends it.
const std::vector<OptionSpec>& optionTable() {
    static const std::vector<OptionSpec> table = {
        {"--procedure", ValueKind::Url, "URL", kEveryCommand, kEveryCommand, "the procedure server's base URL"},
        {"--api", ValueKind::Url, "URL", kEveryCommand, kEveryCommand, "the API server's base URL"},
        {"--web", ValueKind::Url, "URL", kEveryCommand, kEveryCommand, "the web server's base URL"},
        {"--home", ValueKind::Text, "DIR", kEveryCommand, kEveryCommand,
         "the writable folder: the working database and downloaded books (made when missing)"},
        {"--id", ValueKind::Text, "ID", kEveryCommand, kEveryCommand, "the parent's sign-in id"},
        {"--password-stdin", ValueKind::None, nullptr, kEveryCommand, 0,
         "read the password from the first line of standard input"},
        {"--password", ValueKind::Text, "PASSWORD", kEveryCommand, 0,
         "the password itself (other users of the machine can read it; prefer --password-stdin or "
         "PARENTS_PASSWORD)"},
        {"--production", ValueKind::None, nullptr, kEveryCommand, 0,
         "sign in by the production servers' rules (the password as typed); by default the development "
         "servers' (its SHA-256)"},
        {"--json", ValueKind::None, nullptr, kEveryCommand, 0,
         "print one JSON document instead of text (report: the texts the page was made from)"},
        {"--download", ValueKind::Text, "BOOK_CODE|all", kSync, 0,
         "after the summary, download that book's content package, or every book not yet downloaded"},
        {"--child", ValueKind::Integer, "CUSTOMER_NO", kSelection, kSelection,
         "the child (its number is in the sync summary)"},
        {"--book-index", ValueKind::Integer, "N", kSelection, 0,
         "the book by its place in the catalogue, from 0; without it (and without --season and --initialize) "
         "the book of the child's latest study"},
        {"--season", ValueKind::Season, "1|2", kSelection, 0, "the season of --book-index (2 adds 12; default 1)"},
        {"--initialize", ValueKind::None, nullptr, kSelection, 0,
         "move the selection by the number of the child's latest studied book, as the first analysis does"},
        {"--week", ValueKind::Integer, "OFFSET", kSelection, 0,
         "the week from this one (0 this week, -1 last week); default: the analysis' own start week, the "
         "previous one on a Sunday"},
        {"--html", ValueKind::Text, "FILE", kReport, kReport, "where to write the page"},
    };
    return table;
}

// A name may have at most 10 characters: helpText puts two blanks before it and cuts or pads the
// result to 12 columns.
const std::vector<CommandSpec>& commandTable() {
    static const std::vector<CommandSpec> table = {
        {kSync, "sync", "sign in, store the family's data and print what the store then holds"},
        {kAnalysis, "analysis", "sign in and print one child's weekly analysis texts"},
        {kReport, "report", "sign in and write one child's week as a self-contained HTML page"},
    };
    return table;
}

// Leaves command untouched when the name is unknown, so the caller must look at the result first.
bool commandNamed(const std::string& name, Command& command) {
    for (const CommandSpec& entry : commandTable())
        if (name == entry.name) {
            command = entry.command;
            return true;
        }
    return false;
}

// A switch has no entry in values_, so it gives "" whether it was given or not; ask has() about
// switches.
std::string ParsedOptions::text(const std::string& name) const {
    const auto found = values_.find(name);
    return found == values_.end() ? std::string() : found->second;
}

// The fallback stands for an absent option, not for zero: "--week 0" returns 0. The conversion
// needs no error check because parse has already passed the text through wholeNumber.
int ParsedOptions::integer(const std::string& name, int fallback) const {
    const auto found = values_.find(name);
    if (found == values_.end()) return fallback;
    return static_cast<int>(std::strtol(found->second.c_str(), nullptr, 10));
}

namespace {

// Matches the full name, so abbreviations are unknown options. The pointer leads into the static
// table and is not to be freed.
const OptionSpec* findOption(const std::string& name) {
    for (const OptionSpec& entry : optionTable())
        if (name == entry.name) return &entry;
    return nullptr;
}

// Expects a single command; a mask of several matches no row and gives "?".
const char* commandName(Command command) {
    for (const CommandSpec& entry : commandTable())
        if (entry.command == command) return entry.name;
    return "?";
}

bool wholeNumber(const std::string& text) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtol sets errno on overflow but does not clear it on success, so an old value would make a
    // good number look bad.
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    // Three tests together: no overflow of long, nothing left after the digits ("12x" stops at the
    // x), and a value that fits an int, which matters where long is wider. The lower bound is
    // written as a subtraction because 2147483648 does not fit a 32-bit long.
    return errno == 0 && *end == '\0' && value >= -2147483647L - 1 && value <= 2147483647L;
}

// Empty when `value` suits the option; else what is wrong with it.
std::string checkValue(const OptionSpec& entry, const std::string& value) {
    const std::string shown = "'" + value + "'";
    switch (entry.kind) {
        case ValueKind::None:
            return std::string();
        case ValueKind::Text:
            return value.empty() ? "wants a " + std::string(entry.valueName) + ", not an empty text"
                                 : std::string();
        case ValueKind::Url:
            if (value.rfind("http://", 0) == 0 || value.rfind("https://", 0) == 0) {
                if (value.find_first_of(" \t\r\n") == std::string::npos) return std::string();
                return shown + " holds a blank";
            }
            return shown + " is not an http:// or https:// address";
        case ValueKind::Integer:
            return wholeNumber(value) ? std::string() : shown + " is not a whole number";
        // Compared as text, so "01" is refused here although it would pass as an Integer.
        case ValueKind::Season:
            return value == "1" || value == "2" ? std::string() : shown + " is not a season (1 or 2)";
    }
    return std::string();
}

}  // namespace

// Stops at the first fault. options may then hold the arguments read before it, so a caller must
// not use them after false.
bool parse(Command command, const std::vector<std::string>& arguments, ParsedOptions& options,
           std::string& reason) {
    options = ParsedOptions();
    const std::string where = std::string(commandName(command)) + ": ";
    for (size_t i = 0; i < arguments.size(); ++i) {
        std::string name = arguments[i];
        std::string value;
        bool inlineValue = false;
        const size_t equals = name.find('=');
        if (name.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = name.substr(equals + 1);
            name = name.substr(0, equals);
            inlineValue = true;
        }
        const OptionSpec* entry = findOption(name);
        if (entry == nullptr) {
            reason = where + (name.rfind("-", 0) == 0 ? "unknown option " + name
                                                      : "unexpected argument '" + name + "'");
            return false;
        }
        // The masks share no bit when the command does not take the option: --html has 4 and
        // analysis is 2, and 4 & 2 is 0.
        if ((entry->commands & command) == 0) {
            reason = where + name + " is not an option of this command";
            return false;
        }
        // A repeat is an error instead of letting the last value win silently.
        if (options.given_.count(name) > 0) {
            reason = where + name + " is given twice";
            return false;
        }
        if (entry->kind == ValueKind::None) {
            // Tests the flag and not the value, so "--json=" with nothing after it is refused as
            // well.
            if (inlineValue) {
                reason = where + name + " takes no value";
                return false;
            }
        } else if (!inlineValue) {
            if (i + 1 >= arguments.size()) {
                reason = where + name + " wants a value: " + entry->valueName;
                return false;
            }
            // Takes the next word whatever it looks like and steps past it. That makes "--week -1"
            // work, and it also means "--id --json" reads "--json" as the id.
            value = arguments[++i];
        }
        // Also catches the empty value of "--id=", which the branch above lets through.
        const std::string wrong = checkValue(*entry, value);
        if (!wrong.empty()) {
            reason = where + name + " " + wrong;
            return false;
        }
        options.given_.insert(name);
        if (entry->kind != ValueKind::None) options.values_[name] = value;
    }
    // Has to wait until the arguments are all read, since options may come in any order. The first
    // gap in table order is named, so a report without arguments complains about --procedure.
    for (const OptionSpec& entry : optionTable()) {
        if ((entry.requiredBy & command) != 0 && options.given_.count(entry.name) == 0) {
            reason = where + "missing " + entry.name + " " + entry.valueName + " (" + entry.help + ")";
            return false;
        }
    }
    return true;
}

namespace {

constexpr size_t kWidth = 79;

// `text` broken into lines of at most kWidth columns, each after `indent`
// blanks (the first line after `first`, which is that wide).
std::string wrapped(const std::string& first, size_t indent, const std::string& text) {
    std::string out = first;
    // Counts from the real width of first, which may differ from indent: commandHelp passes
    // "parents-cli report: ", 20 wide, with an indent of 2.
    size_t column = first.size();
    size_t start = 0;
    bool lineStart = true;
    while (start < text.size()) {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        // The 1 is the blank before the word: at column 76 a word of 2 ends at 79 and fits, a word
        // of 3 would reach 80 and moves down. The first word of a line is exempt, so a word longer
        // than the line stands unbroken instead of looping. Width is counted in bytes, which
        // equals columns for plain ASCII help.
        if (!lineStart && column + 1 + word.size() > kWidth) {
            out += "\n" + std::string(indent, ' ');
            column = indent;
            lineStart = true;
        }
        if (!lineStart) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        lineStart = false;
        start = end + 1;
    }
    return out + "\n";
}

// Lists options in table order. With exactly, a row's mask must equal commands, which gives
// helpText separate groups; without it one shared bit is enough, so --child (6) appears in the
// help of report (4).
std::string optionLines(unsigned commands, bool exactly) {
    size_t nameWidth = 0;
    // Measured over the whole table and not just the listed rows, so the help texts line up across
    // the groups. The longest entry now is "--download BOOK_CODE|all" with 24 characters, which
    // puts the help at column 28.
    for (const OptionSpec& entry : optionTable()) {
        const size_t w = std::string(entry.name).size() + (entry.valueName ? 1 + std::string(entry.valueName).size() : 0);
        if (w > nameWidth) nameWidth = w;
    }
    // The cap keeps a long entry from squeezing the help text into a narrow strip.
    nameWidth = nameWidth > 28 ? 28 : nameWidth;
    std::string out;
    for (const OptionSpec& entry : optionTable()) {
        if (exactly ? entry.commands != commands : (entry.commands & commands) == 0) continue;
        std::string name = std::string("  ") + entry.name + (entry.valueName ? std::string(" ") + entry.valueName : "");
        std::string help = entry.help;
        if ((entry.requiredBy & commands) != 0) help += " (required)";
        // Both sides include the two leading blanks. An entry wider than the cap gets a line of
        // its own, and the emptied name is then padded below to a blank margin for the help.
        if (name.size() > nameWidth + 2) {
            out += name + "\n";
            name.clear();
        }
        name.resize(nameWidth + 4, ' ');
        out += wrapped(name, nameWidth + 4, help);
    }
    return out;
}

std::string commandNames(unsigned commands) {
    std::vector<std::string> names;
    for (const CommandSpec& entry : commandTable())
        if ((commands & entry.command) != 0) names.push_back(entry.name);
    std::string out;
    // Gives "sync", "analysis and report" or "sync, analysis and report", depending on how many
    // names there are.
    for (size_t i = 0; i < names.size(); ++i)
        out += (i == 0 ? "" : i + 1 == names.size() ? " and " : ", ") + names[i];
    return out;
}

// Written by hand, so it has to be kept in step with the order of the branches in readPassword.
const char* const kPasswordNote =
    "The password comes from --password-stdin, else --password, else the environment variable "
    "PARENTS_PASSWORD, else a prompt that does not echo when standard input is a terminal.";

const char* const kExitNote =
    "Exit status: 0 done; 1 the sign-in, the analysis, a download or writing the page failed (the error "
    "text on standard error, its cause on the line after it); 2 a bad command line.";

}  // namespace

// Prints an option once, under the group of commands that share it, where commandHelp lists what a
// single command takes.
std::string helpText() {
    std::string out;
    out += wrapped("", 0, "parents-cli: the parents' core on a workstation. It signs in to the service's three "
                          "servers (or the sandbox that plays them), stores the family's data in a working "
                          "database and shows it.");
    out += "\n";
    out += "usage: parents-cli COMMAND OPTIONS\n"
           "       parents-cli COMMAND --help\n"
           "       parents-cli --help | --version\n\n";
    out += "Commands:\n";
    for (const CommandSpec& entry : commandTable()) {
        std::string name = std::string("  ") + entry.name;
        name.resize(12, ' ');
        out += wrapped(name, 12, entry.summary);
    }
    // Options grouped by the commands that take them, in table order.
    std::vector<unsigned> groups;
    // Collects the distinct masks in order of first appearance. The present table gives 7, 1, 6
    // and 4, so the headings are every command, sync, analysis and report, and report.
    for (const OptionSpec& entry : optionTable()) {
        bool seen = false;
        for (unsigned g : groups) seen = seen || g == entry.commands;
        if (!seen) groups.push_back(entry.commands);
    }
    for (unsigned group : groups) {
        out += group == kEveryCommand ? "\nOptions of every command:\n"
                                      : "\nOptions of " + commandNames(group) + ":\n";
        out += optionLines(group, true);
    }
    out += "\n" + wrapped("", 0, kPasswordNote) + "\n" + wrapped("", 0, kExitNote);
    return out;
}

// Uses the loose match of optionLines, so the shared options and the command's own come in one
// list, with "(required)" judged for this command alone.
std::string commandHelp(Command command) {
    std::string out;
    for (const CommandSpec& entry : commandTable())
        if (entry.command == command) out += wrapped(std::string("parents-cli ") + entry.name + ": ", 2, entry.summary);
    out += "\nusage: parents-cli " + std::string(commandName(command)) + " OPTIONS\n\nOptions:\n";
    out += optionLines(command, false);
    out += "\n" + wrapped("", 0, kPasswordNote) + "\n" + wrapped("", 0, kExitNote);
    return out;
}

}  // namespace cli
