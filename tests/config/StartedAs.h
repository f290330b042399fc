// The program's start name for the length of a block, as a link or copy of the program gives it.
#pragma once

#include <errno.h>

#include <string>
#include <utility>

namespace configtest {

struct StartedAs {
  explicit StartedAs(std::string name) : name_(std::move(name)), saved_(program_invocation_name) {
    program_invocation_name = name_.data();
  }
  ~StartedAs() { program_invocation_name = saved_; }
  StartedAs(const StartedAs&) = delete;
  StartedAs& operator=(const StartedAs&) = delete;
  std::string name_;
  char* saved_;
};

}  // namespace configtest
