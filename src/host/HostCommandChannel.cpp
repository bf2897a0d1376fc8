/*
 * Answers a named command by looking it up in a constant table and handing it the one text
 * argument it takes from a JSON object. invoke finds the row first, because the row names the key
 * to look for, then checks the JSON step by step, so a command runs only after its argument has
 * proved to be a text. The outcome carries either the string the command returned or an error
 * text.
 */
#include "host/HostCommandChannel.h"

#include "host/DirectoryListing.h"
#include "host/FalseRestrictWarning.h"

#include <simdjson.h>

namespace duoscope::host {

namespace {

struct Command {
    std::string_view name;
    std::string_view argument;
    std::string (*run)(std::string_view argument);
};

std::string runGreet(std::string_view name) {
    return greeting(name);
}
std::string runReadDirectory(std::string_view path) {
    return readDirectory(path);
}

// A new command needs only a row here: its name, the key of its argument in the JSON object, and a
// function from text to text.
constexpr Command commands[] = {
    {"greet", "name", &runGreet},
    {"read_directory", "path", &runReadDirectory},
};

std::string quoted(std::string_view text) {
    DUOSCOPE_FALSE_RESTRICT_WARNING_OFF
    return "'" + std::string(text) + "'";
    DUOSCOPE_FALSE_RESTRICT_WARNING_ON
}

} // namespace

std::string greeting(std::string_view name) {
    return "Hello, " + std::string(name) + "! This greeting comes from the host side.";
}

CommandOutcome HostCommandChannel::invoke(std::string_view command, std::string_view argsJson) {
    const Command* found = nullptr;
    for (const Command& candidate : commands) {
        if (candidate.name == command)
            found = &candidate;
    }
    if (found == nullptr)
        return CommandOutcome::error("unknown command " + quoted(command));
    const std::string prefix = "command " + std::string(found->name) + ": ";

    // One parser per thread: the channel itself holds nothing, and the parser's buffers are reused.
    thread_local simdjson::dom::parser parser;
    simdjson::dom::element args;
    if (const auto error = parser.parse(argsJson.data(), argsJson.size()).get(args))
        return CommandOutcome::error(prefix + "the arguments are not valid JSON (" +
                                     simdjson::error_message(error) + ")");
    simdjson::dom::object object;
    if (args.get_object().get(object))
        return CommandOutcome::error(prefix + "the arguments must be a JSON object");
    simdjson::dom::element value;
    // Other members of the object are ignored: {"name": "Ann", "x": 1} greets Ann.
    if (object.at_key(found->argument).get(value))
        return CommandOutcome::error(prefix + "missing argument " + quoted(found->argument));
    // `text` points into this thread's parser, so it holds only until the next parse here; a
    // command must be done with it by then.
    std::string_view text;
    if (value.get_string().get(text))
        return CommandOutcome::error(prefix + "argument " + quoted(found->argument) +
                                     " must be a text");
    return CommandOutcome::result(found->run(text));
}

} // namespace duoscope::host
