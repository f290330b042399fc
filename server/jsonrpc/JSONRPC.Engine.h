// The JSON-RPC 2.0 engine under the JSON-RPC controller: the request envelope, positional parameters
// converted to the declared types, the four kinds of answers, memory tables, and the error objects.
// It knows nothing of time records: a controller hands it a method table and itself.
//
// Framing decisions (the clients rely on them, keep them):
//  - method names match without regard to case;
//  - "params" is an array (absent means []); a JSON object there is an invalid request;
//  - conversion is strict: a string parameter takes a JSON string only, an Integer an integral JSON number
//    in 32-bit range, a Boolean true/false, Single/Extended any JSON number, an object parameter a JSON object;
//  - a request without "id" is a notification: it runs and the answer has no body; "id": null is a request;
//  - batches (a JSON array as the body) are refused with -32600;
//  - so is a body that nests arrays and objects deeper than platform::kJsonNestingLimit: it may be valid JSON
//    (-32700 stays for text that is not), but it is no request of ours, and its "id" is never read;
//  - every answer, errors included, travels with HTTP status 200; only a body whose value outgrows the memory
//    the request may take is refused as the server refuses bodies (413, or 503 with Retry-After), and an answer
//    that does not fit the memory now is refused 503 with Retry-After as well (one that never could is an error
//    answer of its method).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/base/JsonParse.h"
#include "platform/base/Text.h"
#include "platform/db/Value.h"
#include "platform/web/RequestMemory.h"
#include "platform/web/WebError.h"
#include "server/core/BusinessObject.Json.h"
#include "server/core/OVDateTime.h"

using TRpcJson = platform::web::Json;

// Standard codes of the engine's own failures.
enum TRpcErrorCode : int {
  rpcParseError = -32700,
  rpcInvalidRequest = -32600,
  rpcMethodNotFound = -32601,
  rpcInvalidParams = -32602,
  rpcInternalError = -32603,
};

// A method failure with a code of its own; any other std::exception of a method answers code 0 with its
// message.
class ERpcError : public std::runtime_error {
 public:
  ERpcError(int code, const std::string& message) : std::runtime_error(message), code_(code) {}
  int code() const { return code_; }

 private:
  int code_;
};

enum class TRpcParamType { String, Integer, Boolean, Single, Extended, Object };
enum class TRpcAnswerKind { Text, Integer, Table, Object };

const char* RpcParamTypeName(TRpcParamType type);

// ---- Memory tables ----

enum class TRpcFieldType { String, Integer, Float, Boolean, DateTime };

struct TRpcField {
  std::string name;
  TRpcFieldType type = TRpcFieldType::String;
  int size = 0;  // strings: the most characters written (longer values are cut at a character boundary)
};

// Ordered fields and rows of values. Written as a JSON array with one object per row, keys the field names
// in their order; NULL values are JSON null, date-times the same ISO 8601 text as the REST answers.
class TRpcTable {
 public:
  TRpcTable() = default;
  explicit TRpcTable(std::vector<TRpcField> fields) : fields_(std::move(fields)) {}

  // Starts a new row of NULLs; the Set calls fill the last row.
  void Append();
  // Throws std::invalid_argument for an unknown field name.
  void Set(std::string_view field, platform::db::Value value);
  const platform::db::Value& Get(std::size_t row, std::string_view field) const;

  TRpcJson ToJson() const;

 private:
  std::size_t IndexOf(std::string_view field) const;
  std::vector<TRpcField> fields_;
  std::vector<std::vector<platform::db::Value>> rows_;
};

// A date-time as every JSON answer of the service writes it: ISO 8601 with the local offset; the zero date
// is null.
TRpcJson RpcDateTimeJson(TDateTime value);

// ---- Arguments and results ----

using TRpcArgument = std::variant<std::string, std::int32_t, bool, double, TRpcJson>;

// A text result too large to hold twice, written straight into the answer's text: `head` and `tail` as any text,
// and between them `middleSize` characters that `writeMiddle` appends, which a JSON string holds as they stand
// (ASCII letters, digits and signs, no quote or backslash: Base64, say). The text is counted against the memory of
// the request before it is allocated; what `writeMiddle` reads from goes with it once the text is written.
struct TRpcWrittenText {
  std::string head;
  std::uint64_t middleSize = 0;
  std::function<void(std::string& text)> writeMiddle;
  std::string tail;
};

// Text, integer, table, an object already written as JSON, or a text written into the answer.
using TRpcResult = std::variant<std::string, std::int32_t, TRpcTable, TRpcJson, TRpcWrittenText>;

namespace rpc_detail {

template <class T>
using Plain = std::remove_cv_t<std::remove_reference_t<T>>;

template <class T>
constexpr TRpcParamType ParamTypeOf() {
  using P = Plain<T>;
  if constexpr (std::is_same_v<P, std::string>)
    return TRpcParamType::String;
  else if constexpr (std::is_same_v<P, bool>)
    return TRpcParamType::Boolean;
  else if constexpr (std::is_same_v<P, int> || std::is_same_v<P, std::int32_t>)
    return TRpcParamType::Integer;
  else if constexpr (std::is_same_v<P, float>)
    return TRpcParamType::Single;
  else if constexpr (std::is_same_v<P, double>)
    return TRpcParamType::Extended;
  else {
    static_assert(std::is_same_v<P, TRpcJson>, "JSON-RPC parameters are strings, int, bool, float, double or JSON");
    return TRpcParamType::Object;
  }
}

// The argument as the method's parameter takes it: texts and objects by reference into the arguments, so that a
// parameter of several MB (a document's Base64) is not copied on its way into the method.
template <class T>
decltype(auto) ArgumentAs(const TRpcArgument& argument) {
  using P = Plain<T>;
  if constexpr (std::is_same_v<P, std::string>)
    return std::get<std::string>(argument);
  else if constexpr (std::is_same_v<P, bool>)
    return std::get<bool>(argument);
  else if constexpr (std::is_same_v<P, int> || std::is_same_v<P, std::int32_t>)
    return std::get<std::int32_t>(argument);
  else if constexpr (std::is_same_v<P, float>)
    return static_cast<float>(std::get<double>(argument));
  else if constexpr (std::is_same_v<P, double>)
    return std::get<double>(argument);
  else
    return std::get<TRpcJson>(argument);
}

template <class R>
constexpr TRpcAnswerKind AnswerKindOf() {
  if constexpr (std::is_same_v<R, std::string> || std::is_same_v<R, TRpcWrittenText>)
    return TRpcAnswerKind::Text;
  else if constexpr (std::is_same_v<R, int> || std::is_same_v<R, std::int32_t>)
    return TRpcAnswerKind::Integer;
  else if constexpr (std::is_same_v<R, TRpcTable>)
    return TRpcAnswerKind::Table;
  else
    return TRpcAnswerKind::Object;
}

// Objects are the result classes: anything described (written by the shared business-object serializer),
// or an object a service already built as JSON.
template <class R>
TRpcResult ToResult(R&& value) {
  using P = Plain<R>;
  if constexpr (std::is_same_v<P, std::string> || std::is_same_v<P, TRpcTable> || std::is_same_v<P, TRpcWrittenText>)
    return TRpcResult(std::forward<R>(value));
  else if constexpr (std::is_same_v<P, int> || std::is_same_v<P, std::int32_t>)
    return TRpcResult(std::int32_t{value});
  else if constexpr (std::is_same_v<P, TRpcJson>)
    return TRpcResult(std::forward<R>(value));
  else
    return TRpcResult(OVObjectToJson(*value));
}

}  // namespace rpc_detail

// The callable part of a method row, made from a member function by RpcBody; it also records the parameter
// types and the answer kind of the function, which a test compares with the row's declaration.
template <class C>
struct TRpcBody {
  std::vector<TRpcParamType> params;
  TRpcAnswerKind answer = TRpcAnswerKind::Text;
  std::function<TRpcResult(C&, const std::vector<TRpcArgument>&)> invoke;
};

template <class C, class R, class... A>
TRpcBody<C> RpcBody(R (C::*method)(A...)) {
  TRpcBody<C> body;
  body.params = {rpc_detail::ParamTypeOf<A>()...};
  body.answer = rpc_detail::AnswerKindOf<rpc_detail::Plain<R>>();
  body.invoke = [method](C& controller, const std::vector<TRpcArgument>& args) -> TRpcResult {
    return [&]<std::size_t... I>(std::index_sequence<I...>) {
      return rpc_detail::ToResult((controller.*method)(rpc_detail::ArgumentAs<A>(args[I])...));
    }
    (std::index_sequence_for<A...>{});
  };
  return body;
}

// One row of a method table: name, parameter types in the declared order, answer kind, body.
template <class C>
struct TRpcMethod {
  std::string name;
  std::vector<TRpcParamType> params;
  TRpcAnswerKind answer;
  TRpcBody<C> body;
};

// ---- Envelope ----

// {"jsonrpc":"2.0","error":{"code":…,"message":…},"id":…}
TRpcJson RpcErrorResponse(int code, const std::string& message, const TRpcJson& id);
TRpcJson RpcSuccessResponse(TRpcJson result, const TRpcJson& id);
// A result other than a written text as its JSON value.
TRpcJson RpcResultToJson(TRpcResult result);
// The text of a response: as the service writes every JSON answer.
std::string RpcResponseText(const TRpcJson& response);
// The text of the success response of a written text, written once into a text of its exact length, which is
// counted against the memory of the request first (platform::web::TakeAnswerMemory: MemoryBusy when it does not
// fit now, a std::runtime_error when it never could); the same text RpcResponseText writes for the whole text.
std::string RpcWrittenTextResponse(platform::web::WebContext& context, TRpcWrittenText result, const TRpcJson& id);

// An answer to a request: its text, and its "error" member when it is an error response (null otherwise).
struct TRpcAnswer {
  std::string text;
  TRpcJson error;
};

// A request object after the framing checks.
struct TRpcRequest {
  std::string method;
  TRpcJson params = TRpcJson::array();
  TRpcJson id;                // null when absent
  bool notification = false;  // no "id" member
};

// The request of a parsed body (`parsed`: how its parse went), its params taken from `document` without a copy; an
// error response for a body that is no single JSON-RPC 2.0 request.
std::variant<TRpcRequest, TRpcJson> RpcParseRequest(platform::JsonParseResult parsed, TRpcJson&& document);

// Converts the parameters to the declared types, taking texts and objects out of `params` without a copy; an
// error text for a wrong count or type.
std::variant<std::vector<TRpcArgument>, std::string> RpcConvertParams(const std::string& method,
                                                                      const std::vector<TRpcParamType>& types,
                                                                      TRpcJson&& params);

// Answers one parsed request body of the request `context` against the table. nullopt: a notification, no body.
// Throws only platform::web::MemoryBusy, for an answer that does not fit the memory of the request now.
template <class C>
std::optional<TRpcAnswer> RpcDispatch(platform::web::WebContext& context, C& controller,
                                      const std::vector<TRpcMethod<C>>& table, platform::JsonParseResult parsedBody,
                                      TRpcJson&& document) {
  const auto answerOf = [](TRpcJson response) {
    TRpcAnswer answer;
    answer.text = RpcResponseText(response);
    if (const auto error = response.find("error"); error != response.end()) answer.error = std::move(*error);
    return answer;
  };
  auto parsed = RpcParseRequest(parsedBody, std::move(document));
  if (auto* error = std::get_if<TRpcJson>(&parsed)) return answerOf(std::move(*error));
  TRpcRequest& request = std::get<TRpcRequest>(parsed);
  auto answer = [&](TRpcJson response) -> std::optional<TRpcAnswer> {
    if (request.notification) return std::nullopt;
    return answerOf(std::move(response));
  };

  const TRpcMethod<C>* row = nullptr;
  for (const auto& candidate : table)
    if (platform::equalsNoCase(candidate.name, request.method)) row = &candidate;
  if (!row) {
    platform::dropJson(request.params);
    return answer(RpcErrorResponse(rpcMethodNotFound, "Method not found: " + request.method, request.id));
  }

  auto converted = RpcConvertParams(row->name, row->params, std::move(request.params));
  // What the method does not take of the parameters goes now, without the library's uncounted copy of its list.
  platform::dropJson(request.params);
  if (auto* problem = std::get_if<std::string>(&converted))
    return answer(RpcErrorResponse(rpcInvalidParams, *problem, request.id));

  try {
    TRpcResult result = row->body.invoke(controller, std::get<std::vector<TRpcArgument>>(converted));
    if (auto* written = std::get_if<TRpcWrittenText>(&result)) {
      if (request.notification) return std::nullopt;
      return TRpcAnswer{RpcWrittenTextResponse(context, std::move(*written), request.id), nullptr};
    }
    return answer(RpcSuccessResponse(RpcResultToJson(std::move(result)), request.id));
  } catch (const platform::web::MemoryBusy&) {
    throw;
  } catch (const ERpcError& e) {
    return answer(RpcErrorResponse(e.code(), e.what(), request.id));
  } catch (const std::exception& e) {
    return answer(RpcErrorResponse(0, e.what(), request.id));
  } catch (...) {
    return answer(RpcErrorResponse(rpcInternalError, "Internal error", request.id));
  }
}
