/*
 * Implements the engine's out-of-line parts: memory tables rendered as JSON arrays, the envelope
 * builders, the framing checks of a request body and the strict conversion of positional
 * parameters. RpcDispatch calls RpcParseRequest on the parsed body, then RpcConvertParams with the
 * matched row's declared types, then wraps the method's result with RpcResultToJson and
 * RpcSuccessResponse. A written text goes through RpcWrittenTextResponse instead. Texts and
 * objects are moved out of the request document, not copied, so its params are left partly emptied
 * after conversion.
 */
#include "server/jsonrpc/JSONRPC.Engine.h"

#include <cctype>
#include <cmath>
#include <limits>

#include "platform/base/JsonParse.h"
#include "platform/base/Text.h"

// These names appear in the "Invalid params" messages; the "?" after the switch is reached only
// for a value outside the enumerators.
const char* RpcParamTypeName(TRpcParamType type) {
  switch (type) {
    case TRpcParamType::String: return "string";
    case TRpcParamType::Integer: return "Integer";
    case TRpcParamType::Boolean: return "Boolean";
    case TRpcParamType::Single: return "Single";
    case TRpcParamType::Extended: return "Extended";
    case TRpcParamType::Object: return "object";
  }
  return "?";
}

// ---- Memory tables ----

void TRpcTable::Append() { rows_.emplace_back(fields_.size()); }

// A linear, case-insensitive search in which the first matching field wins, so two names differing
// only in case always resolve to the earlier one.
std::size_t TRpcTable::IndexOf(std::string_view field) const {
  for (std::size_t i = 0; i < fields_.size(); ++i)
    if (platform::equalsNoCase(fields_[i].name, field)) return i;
  throw std::invalid_argument("Field not found: " + std::string(field));
}

void TRpcTable::Set(std::string_view field, platform::db::Value value) {
  // Set always writes the last appended row; with no row yet it throws rather than writing
  // nowhere.
  if (rows_.empty()) throw std::logic_error("TRpcTable::Set before Append");
  rows_.back()[IndexOf(field)] = std::move(value);
}

const platform::db::Value& TRpcTable::Get(std::size_t row, std::string_view field) const {
  // at() throws std::out_of_range for a row past the end; an unknown field throws
  // std::invalid_argument from IndexOf.
  return rows_.at(row)[IndexOf(field)];
}

namespace {

// The first `size` code points of a UTF-8 text.
std::string CutToCharacters(const std::string& text, int size) {
  // A size of zero or less means no limit, so the text is returned whole.
  if (size <= 0) return text;
  std::size_t at = 0;
  int count = 0;
  while (at < text.size() && count < size) {
    const auto lead = static_cast<unsigned char>(text[at]);
    // The byte length comes from the lead byte: 0xC3 >> 5 is 0x6, giving 2 bytes. A stray
    // continuation byte or an invalid lead counts as one character of one byte. Example: "héllo"
    // cut to 2 takes 'h' (1 byte) and 'é' (2 bytes), giving "hé".
    std::size_t length = lead < 0x80           ? 1
                         : (lead >> 5) == 0x6  ? 2
                         : (lead >> 4) == 0xE  ? 3
                         : (lead >> 3) == 0x1E ? 4
                                               : 1;
    // Clamping keeps a sequence truncated at the end of the text from moving past it, so substr
    // never overruns.
    at = std::min(text.size(), at + length);
    ++count;
  }
  return text.substr(0, at);
}

}  // namespace

TRpcJson RpcDateTimeJson(TDateTime value) {
  return value.isZero() ? TRpcJson(nullptr) : TRpcJson(OVLocalToISO8601(value));
}

TRpcJson TRpcTable::ToJson() const {
  TRpcJson array = TRpcJson::array();
  for (const auto& row : rows_) {
    TRpcJson object = TRpcJson::object();
    for (std::size_t i = 0; i < fields_.size(); ++i) {
      const TRpcField& field = fields_[i];
      const platform::db::Value& value = row[i];
      // A NULL becomes JSON null whatever the field type, before any conversion is tried.
      if (value.isNull()) {
        object[field.name] = nullptr;
        continue;
      }
      switch (field.type) {
        // The cut counts code points, not bytes, so a multi-byte character is never split.
        case TRpcFieldType::String: object[field.name] = CutToCharacters(value.asText(), field.size); break;
        case TRpcFieldType::Integer: object[field.name] = value.asInt(); break;
        case TRpcFieldType::Float: object[field.name] = value.asFloat(); break;
        case TRpcFieldType::Boolean: object[field.name] = value.asBool(); break;
        case TRpcFieldType::DateTime: object[field.name] = RpcDateTimeJson(OVFromDBDateTime(value)); break;
      }
    }
    array.push_back(std::move(object));
  }
  return array;
}

// ---- Envelope ----

TRpcJson RpcErrorResponse(int code, const std::string& message, const TRpcJson& id) {
  TRpcJson response = TRpcJson::object();
  response["jsonrpc"] = "2.0";
  response["error"] = TRpcJson::object();
  response["error"]["code"] = code;
  response["error"]["message"] = message;
  response["id"] = id;
  return response;
}

TRpcJson RpcSuccessResponse(TRpcJson result, const TRpcJson& id) {
  TRpcJson response = TRpcJson::object();
  response["jsonrpc"] = "2.0";
  response["result"] = std::move(result);
  response["id"] = id;
  return response;
}

TRpcJson RpcResultToJson(TRpcResult result) {
  return std::visit(
      [](auto&& value) -> TRpcJson {
        using V = std::decay_t<decltype(value)>;
        if constexpr (std::is_same_v<V, TRpcTable>) {
          return value.ToJson();
        } else if constexpr (std::is_same_v<V, TRpcWrittenText>) {
          // A written text is assembled here in full as one JSON string; RpcDispatch sends written
          // texts through RpcWrittenTextResponse instead, which counts the memory first.
          std::string text = std::move(value.head);
          if (value.writeMiddle) value.writeMiddle(text);
          return TRpcJson(text + value.tail);
        } else {
          return TRpcJson(std::move(value));
        }
      },
      std::move(result));
}

std::string RpcResponseText(const TRpcJson& response) {
  // The text is compact and non-ASCII is kept as UTF-8; invalid UTF-8 is replaced with U+FFFD
  // instead of throwing.
  return response.dump(-1, ' ', false, TRpcJson::error_handler_t::replace);
}

namespace {

// The characters of a text as a JSON string holds them, without its quotes.
std::string JsonStringCharacters(const std::string& text) {
  // The text is serialized as a JSON string and its two quotes are stripped. Example: a"b becomes
  // "a\"b" and then a\"b.
  std::string quoted = RpcResponseText(TRpcJson(text));
  return quoted.substr(1, quoted.size() - 2);
}

}  // namespace

std::string RpcWrittenTextResponse(platform::web::WebContext& context, TRpcWrittenText result, const TRpcJson& id) {
  // {"jsonrpc":"2.0","result":"…","id":…} as RpcResponseText writes it.
  const std::string head = R"({"jsonrpc":"2.0","result":")" + JsonStringCharacters(result.head);
  const std::string tail = JsonStringCharacters(result.tail) + R"(","id":)" + RpcResponseText(id) + "}";
  // The length is exact. Example: a head of 30, a middle of 1000 and a tail of 10 give 1040, which
  // is counted before anything is reserved.
  const std::size_t size = head.size() + static_cast<std::size_t>(result.middleSize) + tail.size();
  // This throws MemoryBusy or std::runtime_error before any allocation, so a refused answer costs
  // nothing.
  platform::web::TakeAnswerMemory(context, size);
  std::string text;
  try {
    text.reserve(size);
    text += head;
    if (result.writeMiddle) result.writeMiddle(text);
    // What the middle was written from goes now, and its count with it.
    result.writeMiddle = nullptr;
    // If writeMiddle appended a length other than the one announced, the counted memory would be
    // wrong, so the answer is abandoned.
    if (text.size() != head.size() + result.middleSize)
      throw std::logic_error("The answer's text is not as long as announced");
    text += tail;
  } catch (...) {
    // The text is released before its count is given back, then the failure is rethrown to the
    // dispatcher.
    text = std::string();
    platform::web::GiveAnswerMemory(context, size);
    throw;
  }
  return text;
}

std::variant<TRpcRequest, TRpcJson> RpcParseRequest(platform::JsonParseResult parsed, TRpcJson&& document) {
  switch (parsed) {
    case platform::JsonParseResult::Parsed: break;
    // Text that is not JSON gets -32700 with a null id, since no id could be read.
    case platform::JsonParseResult::Malformed: return RpcErrorResponse(rpcParseError, "Parse error", nullptr);
    case platform::JsonParseResult::TooDeep:
    case platform::JsonParseResult::TooLarge:
    case platform::JsonParseResult::Busy:
      // Bodies refused by the parser's limits are answered -32600 without reading their id.
      return RpcErrorResponse(rpcInvalidRequest, "Invalid Request: " + platform::describe(parsed), nullptr);
  }
  if (document.is_array())
    return RpcErrorResponse(rpcInvalidRequest, "Invalid Request: batch requests are not supported", nullptr);
  if (!document.is_object()) return RpcErrorResponse(rpcInvalidRequest, "Invalid Request", nullptr);

  TRpcRequest request;
  const auto id = document.find("id");
  // Only an absent "id" makes a notification; "id": null is a request whose answer carries null.
  request.notification = id == document.end();
  if (!request.notification) {
    if (!(id->is_string() || id->is_number() || id->is_null()))
      return RpcErrorResponse(rpcInvalidRequest, "Invalid Request: \"id\" must be a string, a number or null", nullptr);
    request.id = *id;
  }
  const auto version = document.find("jsonrpc");
  // From here on the error answers carry the request's id, since it has been validated.
  if (version == document.end() || !version->is_string() || version->get<std::string>() != "2.0")
    return RpcErrorResponse(rpcInvalidRequest, "Invalid Request: \"jsonrpc\" must be \"2.0\"", request.id);
  const auto method = document.find("method");
  if (method == document.end() || !method->is_string())
    return RpcErrorResponse(rpcInvalidRequest, "Invalid Request: \"method\" must be a string", request.id);
  request.method = method->get<std::string>();
  const auto params = document.find("params");
  if (params != document.end()) {
    // A params object is refused; absent params leaves the default empty array.
    if (!params->is_array())
      return RpcErrorResponse(rpcInvalidRequest, "Invalid Request: \"params\" must be an array", request.id);
    request.params = std::move(*params);
  }
  return request;
}

std::variant<std::vector<TRpcArgument>, std::string> RpcConvertParams(const std::string& method,
                                                                      const std::vector<TRpcParamType>& types,
                                                                      TRpcJson&& params) {
  // The count must match exactly. Example: a method declared with 3 parameters that is sent 2
  // answers "takes 3 parameters, got 2".
  if (params.size() != types.size())
    return "Invalid params: " + method + " takes " + std::to_string(types.size()) + " parameters, got " +
           std::to_string(params.size());
  std::vector<TRpcArgument> arguments;
  arguments.reserve(types.size());
  for (std::size_t i = 0; i < types.size(); ++i) {
    TRpcJson& value = params[i];
    bool ok = false;
    switch (types[i]) {
      case TRpcParamType::String:
        if ((ok = value.is_string())) arguments.emplace_back(std::move(value.get_ref<std::string&>()));
        break;
      case TRpcParamType::Integer:
        if (value.is_number_integer()) {
          // Unsigned numbers are checked only against the upper bound; 3000000000 is refused.
          if (value.is_number_unsigned()) {
            const auto number = value.get<std::uint64_t>();
            if ((ok = number <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())))
              arguments.emplace_back(static_cast<std::int32_t>(number));
          } else {
            const auto number = value.get<std::int64_t>();
            if ((ok = number >= std::numeric_limits<std::int32_t>::min() &&
                      number <= std::numeric_limits<std::int32_t>::max()))
              arguments.emplace_back(static_cast<std::int32_t>(number));
          }
        }
        break;
      case TRpcParamType::Boolean:
        if ((ok = value.is_boolean())) arguments.emplace_back(value.get<bool>());
        break;
      case TRpcParamType::Single:
      case TRpcParamType::Extended:
        // Single and Extended are both held as double; ArgumentAs narrows to float for a Single
        // parameter.
        if ((ok = value.is_number())) arguments.emplace_back(value.get<double>());
        break;
      case TRpcParamType::Object:
        if ((ok = value.is_object())) arguments.emplace_back(std::move(value));
        break;
    }
    // Conversion stops at the first bad parameter, numbered from 1, for example "parameter 2 of X
    // must be Integer, got string". A value is moved only after it passes, so its type name is
    // still readable here.
    if (!ok)
      return "Invalid params: parameter " + std::to_string(i + 1) + " of " + method + " must be " +
             RpcParamTypeName(types[i]) + ", got " + value.type_name();
  }
  return arguments;
}
