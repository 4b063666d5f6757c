// The command line of `quarnel test`.
#include "player/OptionTable.h"
#include "player/Options.h"

#include <iterator>

namespace player {

const char* testHelpText()
{
    return "usage: quarnel test [--no-java] FILE.lua [FILE.lua ...]\n"
           "Runs script tests against the real library, each file in a process of its own, headless.\n"
           "A file registers cases with test(name, fn) and may step frames with frame(n); a file beside\n"
           "a game folder of its name (NAME/NAME.lua next to NAME/script/Main.lua) runs with that game.\n"
           "Prints one line per case and a summary; the exit status is 1 when a case failed.\n"
           "\n"
           "  --no-java           run without the JVM (host.* services of Java are then missing)\n"
           "  --help              this text\n";
}

namespace {

const OptionEntry<Command> kTestOptions[] = {
    {"no-java", false, [](Command& command, const char*, std::string&) { return command.javaForTests = false, true; }},
};

} // namespace

bool parseTestArguments(int argc, char** argv, Command& command, std::string& error)
{
    std::vector<std::string> files;
    Scan scan = scanOptions(argc, argv, kTestOptions, std::size(kTestOptions), command, files, nullptr, error);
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
    if (command.testFiles.empty())
        return error = "test: no test file given", false;
    return true;
}

} // namespace player
