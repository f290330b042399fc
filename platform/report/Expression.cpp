/*
 * Turns report expression text into an immutable tree of shared nodes and evaluates that tree
 * against an EvalScope. It also splits memo text into literal runs and bracketed expressions.
 * Parse runs a recursive-descent Parser whose levels (sum, product, unary, primary) give * / div
 * mod precedence over + and -, and all of them are left-associative. Parse errors throw
 * ExpressionError with the 1-based position. Evaluator walks the tree and asks the scope for
 * fields, variables, functions, aggregates and format settings, so the tree holds no per-row
 * state. FunctionRegistry keys callables by lower-cased name, so lookups ignore ASCII case.
 */
#include "platform/report/Expression.h"

#include <cctype>
#include <cmath>

namespace platform::report {

// Each byte reaches tolower as an unsigned char, because a negative char value is undefined there;
// under the default C locale only ASCII letters change.
std::string LowerName(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

namespace {

// Both bounds are inclusive, so ExpectArgs(a, 3, 4, ...) accepts three or four arguments; every
// builtin calls it before indexing into the argument vector.
void ExpectArgs(const std::vector<Value>& args, size_t min, size_t max, const char* name) {
  if (args.size() < min || args.size() > max)
    throw ExpressionError(std::string("Wrong number of arguments for ") + name);
}

}  // namespace

// ---------------------------------------------------------------- registry

FunctionRegistry FunctionRegistry::WithBuiltins() {
  FunctionRegistry r;
  r.add("EncodeDate", [](const std::vector<Value>& a, const FormatSettings&) -> Value {
    ExpectArgs(a, 3, 3, "EncodeDate");
    int y = static_cast<int>(a[0].toInt()), m = static_cast<int>(a[1].toInt()), d = static_cast<int>(a[2].toInt());
    // The date is checked here so that a bad date surfaces as an ExpressionError, whereas
    // EncodeDate itself throws std::invalid_argument.
    if (!IsValidDate(y, m, d)) throw ExpressionError("Invalid argument to date encode");
    return DateTime{EncodeDate(y, m, d)};
  });
  r.add("EncodeTime", [](const std::vector<Value>& a, const FormatSettings&) -> Value {
    // Milliseconds are optional and the components are not range-checked; EncodeTime(1, 30, 0)
    // gives 5400000 / 86400000 = 0.0625 of a day.
    ExpectArgs(a, 3, 4, "EncodeTime");
    return DateTime{EncodeTime(static_cast<int>(a[0].toInt()), static_cast<int>(a[1].toInt()),
                               static_cast<int>(a[2].toInt()), a.size() > 3 ? static_cast<int>(a[3].toInt()) : 0)};
  });
  r.add("IntToStr", [](const std::vector<Value>& a, const FormatSettings&) -> Value {
    ExpectArgs(a, 1, 1, "IntToStr");
    return std::to_string(a[0].toInt());
  });
  r.add("FloatToStr", [](const std::vector<Value>& a, const FormatSettings& fs) -> Value {
    ExpectArgs(a, 1, 1, "FloatToStr");
    return FloatToStr(a[0].toDouble(), fs);
  });
  r.add("FormatFloat", [](const std::vector<Value>& a, const FormatSettings& fs) -> Value {
    ExpectArgs(a, 2, 2, "FormatFloat");
    // The pattern comes first and the value second, as in FormatFloat('0.00', x); FormatDateTime
    // below takes the same order.
    return FormatFloat(ValueToText(a[0], fs), a[1].toDouble(), fs);
  });
  r.add("FormatDateTime", [](const std::vector<Value>& a, const FormatSettings& fs) -> Value {
    ExpectArgs(a, 2, 2, "FormatDateTime");
    return FormatDateTime(ValueToText(a[0], fs), a[1].toDouble(), fs);
  });
  r.add("Copy", [](const std::vector<Value>& a, const FormatSettings& fs) -> Value {
    // Positions are 1-based, so Copy('abcdef', 2, 3) gives 'bcd'. A start below 1 is moved to 1,
    // and a start past the end or a non-positive count gives ''. substr shortens a count that runs
    // past the end.
    ExpectArgs(a, 3, 3, "Copy");
    std::string s = ValueToText(a[0], fs);
    int64_t from = a[1].toInt(), count = a[2].toInt();
    if (from < 1) from = 1;
    if (count <= 0 || static_cast<size_t>(from) > s.size()) return std::string();
    return s.substr(static_cast<size_t>(from - 1), static_cast<size_t>(count));
  });
  r.add("Length", [](const std::vector<Value>& a, const FormatSettings& fs) -> Value {
    ExpectArgs(a, 1, 1, "Length");
    // Counts the bytes of the value's text form, so Length(12345) is 5.
    return static_cast<int64_t>(ValueToText(a[0], fs).size());
  });
  r.add("UpperCase", [](const std::vector<Value>& a, const FormatSettings& fs) -> Value {
    ExpectArgs(a, 1, 1, "UpperCase");
    std::string s = ValueToText(a[0], fs);
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  });
  r.add("LowerCase", [](const std::vector<Value>& a, const FormatSettings& fs) -> Value {
    ExpectArgs(a, 1, 1, "LowerCase");
    return LowerName(ValueToText(a[0], fs));
  });
  r.add("Trim", [](const std::vector<Value>& a, const FormatSettings& fs) -> Value {
    ExpectArgs(a, 1, 1, "Trim");
    std::string s = ValueToText(a[0], fs);
    // Only space, tab, CR and LF are stripped. When b is npos the text is empty or all whitespace,
    // so that case returns '' before e - b is computed.
    size_t b = s.find_first_not_of(" \t\r\n"), e = s.find_last_not_of(" \t\r\n");
    return b == std::string::npos ? std::string() : s.substr(b, e - b + 1);
  });
  r.add("Round", [](const std::vector<Value>& a, const FormatSettings&) -> Value {
    ExpectArgs(a, 1, 1, "Round");
    return static_cast<int64_t>(std::nearbyint(a[0].toDouble()));  // banker's rounding, as Delphi's Round
  });
  r.add("Trunc", [](const std::vector<Value>& a, const FormatSettings&) -> Value {
    ExpectArgs(a, 1, 1, "Trunc");
    // Truncates toward zero, so Trunc(-2.7) is -2.
    return static_cast<int64_t>(std::trunc(a[0].toDouble()));
  });
  return r;
}

void FunctionRegistry::add(const std::string& name, Function function) {
  // A name added twice keeps only the later function, because both share one lower-cased key;
  // adding 'trim' replaces the builtin Trim.
  functions_[LowerName(name)] = std::move(function);
}

// Returns null for an unknown name; otherwise returns a pointer into the map entry, which stays
// valid while the registry lives.
const FunctionRegistry::Function* FunctionRegistry::find(std::string_view name) const {
  auto it = functions_.find(LowerName(name));
  return it == functions_.end() ? nullptr : &it->second;
}

// ---------------------------------------------------------------- syntax tree

struct Expression::Node {
  // Kind decides which members are used. Literal uses literal; Field uses name and field; Variable
  // uses name; Call uses name and children as arguments; Sum uses children[0], name as band
  // (possibly empty) and flags; Binary uses op and two children; Negate uses one child.
  enum class Kind { Literal, Field, Variable, Call, Sum, Binary, Negate } kind;
  Value literal;
  std::string name;   // field's data set, variable or function name, SUM band
  std::string field;  // field name
  char op = 0;        // + - * / d(iv) m(od)
  // Set only for Sum, from its literal third argument.
  int flags = 0;
  // Children are shared and const, so Sum can wrap its inner node in a new Expression without
  // copying it.
  std::vector<std::shared_ptr<const Node>> children;
};

namespace {

using NodePtr = std::shared_ptr<const Expression::Node>;
using Node = Expression::Node;

// Holds only a view of the text, so the text must outlive the parser. Each method leaves pos_ just
// past what it consumed, and most skip leading whitespace first.
class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  // After the top-level sum only whitespace may remain, so '1 2' fails with position 3.
  NodePtr parseAll() {
    NodePtr n = parseSum();
    skipSpace();
    if (pos_ != s_.size()) fail("unexpected text");
    return n;
  }

 private:
  // The reported position is pos_ + 1 at the moment of failure, followed by the whole expression
  // text in quotes.
  [[noreturn]] void fail(const std::string& what) const {
    throw ExpressionError("Expression error at position " + std::to_string(pos_ + 1) + ": " + what + " in \"" +
                          std::string(s_) + "\"");
  }
  void skipSpace() {
    while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
  }
  // Skips whitespace as a side effect, so later raw reads of s_[pos_] start at the next token.
  bool peek(char c) {
    skipSpace();
    return pos_ < s_.size() && s_[pos_] == c;
  }
  bool accept(char c) {
    if (!peek(c)) return false;
    ++pos_;
    return true;
  }
  static bool isIdentStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
  static bool isIdentChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '#'; }
  // Names start with a letter or underscore and may continue with digits, underscores and '#', so
  // Page# and TotalPages# each read as one name.
  std::string ident() {
    skipSpace();
    size_t start = pos_;
    if (pos_ >= s_.size() || !isIdentStart(s_[pos_])) fail("name expected");
    while (pos_ < s_.size() && isIdentChar(s_[pos_])) ++pos_;
    return std::string(s_.substr(start, pos_ - start));
  }
  // word must be lower case. It matches case-insensitively and only as a whole word: in 'x divide'
  // the text 'div' is rejected because 'i' continues the identifier, and pos_ stays unchanged.
  bool keyword(const char* word) {
    skipSpace();
    size_t len = std::char_traits<char>::length(word);
    if (pos_ + len > s_.size()) return false;
    if (LowerName(s_.substr(pos_, len)) != word) return false;
    if (pos_ + len < s_.size() && isIdentChar(s_[pos_ + len])) return false;
    pos_ += len;
    return true;
  }

  // op stores 'd' for div and 'm' for mod, so one char covers every operator.
  static NodePtr binary(char op, NodePtr l, NodePtr r) {
    auto n = std::make_shared<Node>();
    n->kind = Node::Kind::Binary;
    n->op = op;
    n->children = {std::move(l), std::move(r)};
    return n;
  }

  // The loop builds left-leaning trees, so 10 - 3 - 2 is (10 - 3) - 2 = 5.
  NodePtr parseSum() {
    NodePtr left = parseProduct();
    for (;;) {
      if (accept('+'))
        left = binary('+', left, parseProduct());
      else if (accept('-'))
        left = binary('-', left, parseProduct());
      else
        return left;
    }
  }
  NodePtr parseProduct() {
    NodePtr left = parseUnary();
    for (;;) {
      // Operands come from parseUnary, so 2 * -3 is accepted, and -2 * 3 negates 2 before
      // multiplying.
      if (accept('*'))
        left = binary('*', left, parseUnary());
      else if (accept('/'))
        left = binary('/', left, parseUnary());
      else if (keyword("div"))
        left = binary('d', left, parseUnary());
      else if (keyword("mod"))
        left = binary('m', left, parseUnary());
      else
        return left;
    }
  }
  // Unary minus nests, so '--1' is Negate(Negate(1)); unary plus adds no node.
  NodePtr parseUnary() {
    if (accept('-')) {
      auto n = std::make_shared<Node>();
      n->kind = Node::Kind::Negate;
      n->children = {parseUnary()};
      return n;
    }
    if (accept('+')) return parseUnary();
    return parsePrimary();
  }

  // A doubled quote stands for one quote character, so 'O''Brien' gives O'Brien. Reaching the end
  // of the text before the closing quote fails with 'unterminated text'.
  std::string quoted(char q) {
    // at the opening quote
    ++pos_;
    std::string out;
    for (;;) {
      if (pos_ >= s_.size()) fail("unterminated text");
      char c = s_[pos_++];
      if (c == q) {
        if (pos_ < s_.size() && s_[pos_] == q) {
          out += q;
          ++pos_;
          continue;
        }
        return out;
      }
      out += c;
    }
  }

  NodePtr literal(Value v) {
    auto n = std::make_shared<Node>();
    n->kind = Node::Kind::Literal;
    n->literal = std::move(v);
    return n;
  }

  // A name followed by '.' becomes a Field node with the name as its data set; without a dot it
  // becomes a Variable. The field part may be quoted to allow characters that ident rejects.
  NodePtr parseReference(std::string first) {
    // after the first name: optional ."field" or .field
    skipSpace();
    if (pos_ < s_.size() && s_[pos_] == '.') {
      ++pos_;
      skipSpace();
      std::string fieldName;
      if (pos_ < s_.size() && s_[pos_] == '"')
        fieldName = quoted('"');
      else
        fieldName = ident();
      auto n = std::make_shared<Node>();
      n->kind = Node::Kind::Field;
      n->name = std::move(first);
      n->field = std::move(fieldName);
      return n;
    }
    auto n = std::make_shared<Node>();
    n->kind = Node::Kind::Variable;
    n->name = std::move(first);
    return n;
  }

  NodePtr parsePrimary() {
    skipSpace();
    if (pos_ >= s_.size()) fail("value expected");
    char c = s_[pos_];
    if (c == '(') {
      ++pos_;
      NodePtr inner = parseSum();
      if (!accept(')')) fail("\")\" expected");
      return inner;
    }
    // Adjacent quoted runs and #code characters join into one text literal with no operator
    // between them, so 'Ab'#65 gives AbA.
    if (c == '\'' || c == '#') {
      std::string text;
      while (pos_ < s_.size() && (s_[pos_] == '\'' || s_[pos_] == '#')) {
        if (s_[pos_] == '\'') {
          text += quoted('\'');
        } else {
          ++pos_;
          int code = 0;
          size_t start = pos_;
          // Digits are read until a non-digit appears or the code reaches 256. Only codes 0 to 127
          // are accepted, so each added character is a single ASCII byte.
          while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_])) && code < 256)
            code = code * 10 + (s_[pos_++] - '0');
          if (start == pos_ || code > 127) fail("character code expected");
          text += static_cast<char>(code);
        }
      }
      return literal(text);
    }
    if (std::isdigit(static_cast<unsigned char>(c))) {
      size_t start = pos_;
      bool isFloat = false;
      while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
      // A '.' is a decimal point only when a digit follows it, so in '1.' the dot is left unread.
      if (pos_ + 1 < s_.size() && s_[pos_] == '.' && std::isdigit(static_cast<unsigned char>(s_[pos_ + 1]))) {
        isFloat = true;
        ++pos_;
        while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
      }
      // An 'e' without digits after it (an optional sign may sit between them) is handed back, so
      // '2e' reads 2 and then fails on the leftover 'e'.
      if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
        size_t save = pos_++;
        if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) ++pos_;
        if (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) {
          isFloat = true;
          while (pos_ < s_.size() && std::isdigit(static_cast<unsigned char>(s_[pos_]))) ++pos_;
        } else {
          pos_ = save;
        }
      }
      std::string number(s_.substr(start, pos_ - start));
      if (isFloat) return literal(std::stod(number));
      // Integers of up to 18 digits always fit int64_t, so longer ones are rejected here rather
      // than letting stoll throw out_of_range.
      if (number.size() > 18) fail("number too large");
      return literal(static_cast<int64_t>(std::stoll(number)));
    }
    // The form is <name> or <name.field>, with optional double quotes, and the closing '>' is
    // required.
    if (c == '<') {
      ++pos_;
      std::string first;
      skipSpace();
      if (pos_ < s_.size() && s_[pos_] == '"')
        first = quoted('"');
      else
        first = ident();
      NodePtr ref = parseReference(std::move(first));
      if (!accept('>')) fail("\">\" expected");
      return ref;
    }
    if (c == '"') {
      // "dataset"."field" written without angle brackets
      return parseReference(quoted('"'));
    }
    if (isIdentStart(c)) {
      std::string name = ident();
      std::string lower = LowerName(name);
      // true and false are recognised in any case before calls and references are considered.
      if (lower == "true") return literal(true);
      if (lower == "false") return literal(false);
      if (accept('(')) {
        std::vector<NodePtr> args;
        if (!accept(')')) {
          do {
            args.push_back(parseSum());
          } while (accept(','));
          if (!accept(')')) fail("\")\" expected");
        }
        // SUM is handled here, not through the registry. Its first argument stays unevaluated so
        // the scope can aggregate it. An optional second argument must be a bare name and is taken
        // as the band; an optional third must be a literal and is read as flags. SUM(x,
        // MasterData, 1) gives band MasterData and flags 1.
        if (lower == "sum") {
          if (args.empty() || args.size() > 3) fail("SUM takes an expression, a band and flags");
          auto n = std::make_shared<Node>();
          n->kind = Node::Kind::Sum;
          n->children = {args[0]};
          if (args.size() > 1) {
            if (args[1]->kind != Node::Kind::Variable) fail("SUM needs a band name");
            n->name = args[1]->name;
          }
          if (args.size() > 2) {
            if (args[2]->kind != Node::Kind::Literal) fail("SUM flags must be a number");
            n->flags = static_cast<int>(args[2]->literal.toInt());
          }
          return n;
        }
        // The name is kept as written and resolved only at evaluation, so an unknown function
        // parses and fails only when it is evaluated.
        auto n = std::make_shared<Node>();
        n->kind = Node::Kind::Call;
        n->name = std::move(name);
        n->children = std::move(args);
        return n;
      }
      return parseReference(std::move(name));
    }
    fail(std::string("unexpected \"") + c + "\"");
  }

  std::string_view s_;
  size_t pos_ = 0;
};

// Compares the converted double, so Int 0, Float 0.0 and -0.0 all count as zero.
bool IsZeroDivisor(const Value& v) { return v.toDouble() == 0; }

}  // namespace

// Recurses over the tree. Both operands of a binary node are evaluated left before right, and call
// arguments in order, before the operation runs.
struct Evaluator {
  static Value eval(const Node& n, EvalScope& scope) {
    switch (n.kind) {
      case Node::Kind::Literal: return n.literal;
      case Node::Kind::Field: return scope.field(n.name, n.field);
      case Node::Kind::Variable: return scope.variable(n.name);
      // The inner node is shared by a fresh Expression, so id() returns this node's address on
      // every evaluation, and the scope can key per-SUM caches on it.
      case Node::Kind::Sum: return scope.sum(Expression(n.children[0]), n.name, n.flags);
      case Node::Kind::Negate: {
        Value v = eval(*n.children[0], scope);
        // Negating an Int stays an Int; any other kind becomes a negated double.
        if (v.kind() == Value::Kind::Int) return -v.toInt();
        return -v.toDouble();
      }
      case Node::Kind::Call: {
        const FunctionRegistry::Function* f = scope.function(n.name);
        // The function is resolved before its arguments are evaluated, so an undeclared name fails
        // without evaluating them.
        if (!f) throw ExpressionError("Undeclared identifier: '" + n.name + "'");
        std::vector<Value> args;
        args.reserve(n.children.size());
        for (const auto& child : n.children) args.push_back(eval(*child, scope));
        return (*f)(args, scope.formats());
      }
      case Node::Kind::Binary: {
        Value l = eval(*n.children[0], scope);
        Value r = eval(*n.children[1], scope);
        return binary(n.op, l, r, scope.formats());
      }
    }
    return {};
  }

  static Value binary(char op, const Value& l, const Value& r, const FormatSettings& fs) {
    // Nulls count as 0 or '' (the engine converted NULL fields that way).
    if (op == '+' && (l.isString() || r.isString())) return ValueToText(l, fs) + ValueToText(r, fs);
    // Int, Null and Bool operands keep integer arithmetic; any Float or Date operand switches the
    // operation to doubles.
    bool ints = (l.kind() == Value::Kind::Int || l.kind() == Value::Kind::Null || l.kind() == Value::Kind::Bool) &&
                (r.kind() == Value::Kind::Int || r.kind() == Value::Kind::Null || r.kind() == Value::Kind::Bool);
    switch (op) {
      case '+':
        if (ints) return l.toInt() + r.toInt();
        // A date plus a number stays a date, so date + 1 is the next day; two dates or two numbers
        // give a plain number.
        if (l.isDate() != r.isDate()) return DateTime{l.toDouble() + r.toDouble()};
        return l.toDouble() + r.toDouble();
      case '-':
        if (ints) return l.toInt() - r.toInt();
        // date - number stays a date, while date - date gives the difference in days as a number.
        if (l.isDate() && !r.isDate()) return DateTime{l.toDouble() - r.toDouble()};
        return l.toDouble() - r.toDouble();
      case '*':
        if (ints) return l.toInt() * r.toInt();
        return l.toDouble() * r.toDouble();
      case '/':
        if (IsZeroDivisor(r)) throw ExpressionError("Division by zero");
        // '/' always divides doubles, so 7 / 2 is 3.5.
        return l.toDouble() / r.toDouble();
      case 'd':
        // div and mod convert both operands to integers and truncate toward zero: 7 div 2 is 3, -7
        // div 2 is -3 and -7 mod 2 is -1.
        if (r.toInt() == 0) throw ExpressionError("Division by zero");
        return l.toInt() / r.toInt();
      case 'm':
        if (r.toInt() == 0) throw ExpressionError("Division by zero");
        return l.toInt() % r.toInt();
    }
    return {};
  }
};

Expression Expression::Parse(std::string_view text) { return Expression(Parser(text).parseAll()); }

Value Expression::evaluate(EvalScope& scope) const { return Evaluator::eval(*root_, scope); }

// ---------------------------------------------------------------- memo text

MemoText MemoText::Parse(const std::string& text) {
  // Text outside brackets collects in literal. Each '[' starts a scan for its matching ']' in
  // which depth counts nested brackets and quotes hide brackets, so [Copy('a]b', 1, 1)] is one
  // expression.
  MemoText m;
  std::string literal;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '[') {
      literal += text[i++];
      continue;
    }
    // find the matching "]" outside quotes, counting nested brackets
    int depth = 0;
    char quote = 0;
    size_t j = i;
    for (; j < text.size(); ++j) {
      char c = text[j];
      if (quote) {
        if (c == quote) quote = 0;
        continue;
      }
      if (c == '\'' || c == '"')
        quote = c;
      else if (c == '[')
        ++depth;
      else if (c == ']' && --depth == 0)
        break;
    }
    if (j >= text.size()) {  // no closing bracket: the rest is text
      // An unmatched '[' keeps all following text literal, later brackets included.
      literal += text.substr(i);
      break;
    }
    // The pending literal is flushed first so parts keep source order. A bad expression, including
    // an empty '[]', makes the whole Parse throw.
    if (!literal.empty()) m.parts_.push_back({std::move(literal), nullptr});
    literal.clear();
    m.parts_.push_back({"", std::make_shared<Expression>(Expression::Parse(text.substr(i + 1, j - i - 1)))});
    i = j + 1;
  }
  if (!literal.empty()) m.parts_.push_back({std::move(literal), nullptr});
  return m;
}

// Doubles each single quote, the reverse of the parser's quoted(), so parsing the result yields a
// text literal equal to text.
std::string QuotedLiteral(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += '\'';
    out += c;
  }
  out += '\'';
  return out;
}

}  // namespace platform::report
