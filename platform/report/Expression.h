#pragma once
// Report expressions: the text inside "[...]" of a memo.
// Supported: literals ('text' with '' inside, #13 character codes, numbers, true/false), field references
// <dataset."field"> and dataset."field" (field names compared without regard to case), report and system
// variables ([reporttitle], [Date], [Page#], [TotalPages#]), + - * / div mod with parentheses, calls of
// registered functions (names compared without regard to case), and the aggregate SUM(expr, Band, flags).
// Nothing else: an expression can read values and call the registered functions, never change anything.

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/report/Format.h"
#include "platform/report/Value.h"

namespace platform::report {

class ExpressionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Names in reports (functions, variables, data sets, markup tags) compare without regard to ASCII case; this is
// their key form.
std::string LowerName(std::string_view name);

// Functions callable from expressions. Filled at start-up, then only read (shared by all report threads).
class FunctionRegistry {
 public:
  using Function = std::function<Value(const std::vector<Value>& args, const FormatSettings& formats)>;

  // A registry holding the built-in functions (EncodeDate, EncodeTime, IntToStr, FloatToStr, FormatFloat,
  // FormatDateTime, Copy, Length, UpperCase, LowerCase, Trim, Round, Trunc).
  static FunctionRegistry WithBuiltins();

  void add(const std::string& name, Function function);
  const Function* find(std::string_view name) const;

 private:
  std::map<std::string, Function> functions_;  // keys lower case
};

class Expression;

// What an expression reads while it is evaluated; the report layout implements it per band and row.
class EvalScope {
 public:
  virtual ~EvalScope() = default;
  virtual Value field(std::string_view dataSet, std::string_view field) = 0;
  virtual Value variable(std::string_view name) = 0;
  virtual const FunctionRegistry::Function* function(std::string_view name) = 0;
  virtual Value sum(const Expression& inner, std::string_view bandName, int flags) = 0;
  virtual const FormatSettings& formats() = 0;
};

class Expression {
 public:
  struct Node;
  // Throws ExpressionError with the position for text that is not an expression.
  static Expression Parse(std::string_view text);
  Value evaluate(EvalScope& scope) const;
  // Stable identity of this (sub-)expression, for caches of aggregates.
  const void* id() const { return root_.get(); }

 private:
  explicit Expression(std::shared_ptr<const Node> root) : root_(std::move(root)) {}
  std::shared_ptr<const Node> root_;
  friend struct Evaluator;
};

// A memo text: literal runs and "[...]" expressions. The scanner respects quotes and nested brackets.
class MemoText {
 public:
  struct Part {
    std::string literal;
    std::shared_ptr<Expression> expression;  // set for an expression part
  };
  static MemoText Parse(const std::string& text);
  const std::vector<Part>& parts() const { return parts_; }

 private:
  std::vector<Part> parts_;
};

// A text as an expression literal: 'O''Brien'.
std::string QuotedLiteral(std::string_view text);

}  // namespace platform::report
