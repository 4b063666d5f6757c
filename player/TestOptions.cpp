// The command line of `quarnel test` (`--opt value`, `--opt=value`, `--`).
#include "player/OptionTable.h"
#include "player/Options.h"

#include <cmath>
#include <cstdlib>
#include <iterator>
#include <string>

namespace player {

// Turns the arguments of the test subcommand into a Command. parseTestArguments hands kTestOptions
// to scanOptions; the setters in that table write straight into the Command, plain arguments
// gather as test paths, and the outcome decides whether the kind becomes Help, Version or Test.
// The help text is a literal separate from the table, so a change to an option needs an edit in
// both places. A problem comes back as false with a message in error; nothing is printed or run
// here.
const char* testHelpText()
{
    return "usage: quarnel test [options] PATH [PATH ...]\n"
           "Runs script tests against the real library, each file in a process of its own, headless.\n"
           "PATH is a test file, or a folder: every test file under it (a .lua file that calls test(),\n"
           "outside the script/ folder of a game). A file registers cases with test(name, [opts,] fn)\n"
           "and may step frames with frame(n); a file beside a game folder of its name\n"
           "(NAME/NAME.lua next to NAME/script/Main.lua) runs with that game.\n"
           "Prints one line per case and a summary; the exit status is 1 when a case failed.\n"
           "\n"
           "  --no-java           run without the JVM (host.* services of Java are then missing)\n"
           "  --timeout S         end a case that takes more than S seconds of wall time (default\n"
           "                      30; a case's own {timeout = S} wins), with its last Lua line\n"
           "  --filter TEXT       run only the cases whose name contains TEXT\n"
           "  --junit FILE.xml    also write the results as a JUnit XML report\n"
           "  --tap               print the results as TAP (version 13) instead of the usual lines\n"
           "  --update-screenshots  expectScreenshot(name) writes name.png instead of comparing\n"
           "  --debug [HOST:]PORT serve the Lua debugger there while each file runs (as for run)\n"
           "  --debug-wait        with --debug: each file waits for a client before its Lua runs\n"
           "  --help              this text\n";
}

namespace {

// Each entry holds the name without its dashes, whether a value follows, and a setter that returns
// false to reject it. The setters lean on the comma operator: storing the message and then naming
// false yields false. The one for debug-wait needs no comma, because assigning true itself yields
// true.
const OptionEntry<Command> kTestOptions[] = {
    {"no-java", false, [](Command& command, const char*, std::string&) { return command.javaForTests = false, true; }},
    {"timeout", true,
     [](Command& command, const char* value, std::string& error) {
         char* end = nullptr;
         double seconds = std::strtod(value, &end);
         // "30s" is refused because strtod stops at the s, and an empty value because end has not
         // moved. Writing !(seconds > 0) instead of seconds <= 0 also catches NaN, for which both
         // comparisons are false. "1.5" and exactly 86400 pass.
         if (end == value || *end != '\0' || !(seconds > 0) || !std::isfinite(seconds) || seconds > 86400)
             return error = std::string("--timeout expects seconds (more than 0, at most 86400), got ") + value, false;
         command.testOptions.timeout = seconds;
         return true;
     }},
    {"filter", true,
     [](Command& command, const char* value, std::string& error) {
         // An empty text is contained in every name, so it would filter nothing; it is refused
         // instead.
         if (*value == '\0')
             return error = "--filter expects a text", false;
         command.testOptions.filter = value;
         return true;
     }},
    {"junit", true,
     [](Command& command, const char* value, std::string& error) {
         if (*value == '\0')
             return error = "--junit expects a file name", false;
         command.testOptions.junit = value;
         return true;
     }},
    {"debug", true, [](Command& command, const char* value, std::string&) { return command.run.debug = value, true; }},
    {"debug-wait", false, [](Command& command, const char*, std::string&) { return command.run.debugWait = true; }},
    {"tap", false, [](Command& command, const char*, std::string&) { return command.testOptions.tap = true, true; }},
    {"update-screenshots", false,
     [](Command& command, const char*, std::string&) { return command.testOptions.updateScreenshots = true, true; }},
};

} // namespace

bool parseTestArguments(int argc, char** argv, Command& command, std::string& error)
{
    std::vector<std::string> files;
    Scan scan = scanOptions(argc, argv, kTestOptions, std::size(kTestOptions), command, files, nullptr, error);
    // Looked at before Scan::Failed, so a request for help wins even when another argument could
    // not be parsed.
    if (wantsHelp(argc, argv) || scan == Scan::Help) {
        command.kind = Command::Kind::Help;
        command.helpText = testHelpText();
        return true;
    }
    if (scan == Scan::Version) {
        command.kind = Command::Kind::Version;
        return true;
    }
    if (scan == Scan::Failed)
        return false;
    command.kind = Command::Kind::Test;
    command.testFiles.insert(command.testFiles.end(), files.begin(), files.end());
    // Tested after the insert, so paths that command.testFiles held before this call count too.
    if (command.testFiles.empty())
        return error = "test: no test file or folder given", false;
    return true;
}

} // namespace player
