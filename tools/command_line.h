// A tool's command line, read the same way by every tool of tools/ and
// bench/: "--help" (or "-h") prints the usage on standard output and ends
// the program with 0; an option the tool does not know, an option without
// its value, a value it cannot take or a wrong number of arguments prints
// why and the usage on standard error and ends it with 2. Each tool reads
// its command line first, so a refusal makes and writes nothing. "--" ends
// the options, for an argument that starts with "-".
//
// The usage is the tool's text, beginning "usage: <program> ".
#pragma once

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <initializer_list>
#include <iostream>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tool {

// An option the tool knows, "--seed", and whether a value follows it.
struct Option {
  std::string_view name;
  bool takes_value = false;
};

class CommandLine {
 public:
  CommandLine(int argc, char** argv, std::string_view usage, std::initializer_list<Option> known)
      : usage_(usage) {
    bool options_done = false;
    for (int i = 1; i < argc; ++i) {
      const std::string_view arg = argv[i];
      if (!options_done && arg == "--") {
        options_done = true;
      } else if (!options_done && (arg == "--help" || arg == "-h")) {
        std::cout << usage_ << std::flush;
        std::exit(0);
      } else if (!options_done && arg.size() > 1 && arg.front() == '-') {
        const Option* option = nullptr;
        for (const Option& o : known) {
          if (o.name == arg) option = &o;
        }
        if (option == nullptr) refuse("unknown option " + std::string(arg));
        if (!option->takes_value) {
          options_[std::string(arg)] = "";
        } else if (i + 1 < argc) {
          options_[std::string(arg)] = argv[++i];
        } else {
          refuse(std::string(arg) + " needs a value");
        }
      } else {
        arguments_.emplace_back(arg);
      }
    }
  }

  // The arguments that are not options: refused unless there are `least`
  // to `most` of them.
  const std::vector<std::string>& arguments(std::size_t least, std::size_t most) const {
    if (arguments_.size() < least || arguments_.size() > most) {
      refuse(arguments_.size() < least ? "too few arguments" : "too many arguments");
    }
    return arguments_;
  }

  bool has(std::string_view option) const { return options_.count(std::string(option)) != 0; }

  std::optional<std::string> value(std::string_view option) const {
    const auto found = options_.find(std::string(option));
    if (found == options_.end()) return std::nullopt;
    return found->second;
  }

  // `text` as a whole number from `least` to `most`, or refused: `what` names it.
  long long whole_number(const std::string& text, long long least, long long most,
                         std::string_view what) const {
    char* end = nullptr;
    errno = 0;
    const long long n = std::strtoll(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || n < least || n > most) {
      refuse(std::string(what) + " must be a whole number from " + std::to_string(least) + " to " +
             std::to_string(most) + ", not \"" + text + "\"");
    }
    return n;
  }

  // `text` as a number above 0, or refused: `what` names it.
  double positive_number(const std::string& text, std::string_view what) const {
    char* end = nullptr;
    errno = 0;
    const double x = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || errno != 0 || !std::isfinite(x) || x <= 0) {
      refuse(std::string(what) + " must be a number above 0, not \"" + text + "\"");
    }
    return x;
  }

  // Says why on standard error, with the usage, and ends the program with 2.
  [[noreturn]] void refuse(std::string_view why) const {
    std::string_view program = usage_.substr(usage_.find(' ') + 1);
    program = program.substr(0, program.find_first_of(" \n"));
    std::cerr << program << ": " << why << '\n' << usage_ << std::flush;
    std::exit(2);
  }

 private:
  std::string_view usage_;
  std::map<std::string, std::string> options_;
  std::vector<std::string> arguments_;
};

}  // namespace tool
