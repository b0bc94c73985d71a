#pragma once
// The command line of parents-cli: one table of every option, which commands
// take it and what value it wants. The parser checks a command's arguments
// against that table and gives the one-line reason of the first thing wrong;
// the help text is written from the same table, so the two cannot differ.
// Plain functions and values; called from the program's main thread.
#include <map>
#include <set>
#include <string>
#include <vector>

namespace cli {

enum Command : unsigned { kSync = 1u, kAnalysis = 2u, kReport = 4u };
constexpr unsigned kEveryCommand = kSync | kAnalysis | kReport;

// What an option's value must be.
enum class ValueKind {
    None,     // a switch: no value
    Text,     // any text that is not empty
    Url,      // an http:// or https:// address
    Integer,  // a whole decimal number that fits an int
    Season,   // "1" or "2"
};

struct OptionSpec {
    const char* name;      // "--api"
    ValueKind kind;
    const char* valueName;  // "URL" in the help; nullptr for a switch
    unsigned commands;      // the commands that take it
    unsigned requiredBy;    // the commands that need it
    const char* help;
};

const std::vector<OptionSpec>& optionTable();

struct CommandSpec {
    Command command;
    const char* name;
    const char* summary;
};
const std::vector<CommandSpec>& commandTable();
// The command of a name; false for an unknown name.
bool commandNamed(const std::string& name, Command& command);

// The arguments of one command as given, checked against the table.
class ParsedOptions {
public:
    bool has(const std::string& name) const { return given_.count(name) > 0; }
    // The value given (only for options with a value); "" when not given.
    std::string text(const std::string& name) const;
    // The number given; `fallback` when not given. Only for Integer options.
    int integer(const std::string& name, int fallback) const;

private:
    friend bool parse(Command, const std::vector<std::string>&, ParsedOptions&, std::string&);
    std::set<std::string> given_;
    std::map<std::string, std::string> values_;
};

// Parses the arguments after the command word. `--name value` and
// `--name=value` both give a value; "--help" and "-h" are not options of the
// table (the caller looks for them first). False with `reason` set to one
// line naming the option and what is wrong with it.
bool parse(Command command, const std::vector<std::string>& arguments, ParsedOptions& options,
           std::string& reason);

// The whole help (every command with its options), and one command's.
std::string helpText();
std::string commandHelp(Command command);

}  // namespace cli
