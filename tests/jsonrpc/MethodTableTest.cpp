// The method table as the clients know it, and the engine's conversions of positional parameters and
// answers.
#include <set>

#include <gtest/gtest.h>

#include "server/jsonrpc/Controller.JSONRPC.h"

namespace {

using Json = nlohmann::ordered_json;

TEST(MethodTable, HoldsTheEightyThreeMethodsOnceWithBodiesThatMatchTheirDeclaration) {
  const auto& table = TJSONRPCController::Methods();
  ASSERT_EQ(table.size(), 83u);
  EXPECT_EQ(table.front().name, "TimestampStart");
  EXPECT_EQ(table.back().name, "GetUsername");
  std::set<std::string> names;
  for (const auto& row : table) {
    std::string lower = row.name;
    for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    EXPECT_TRUE(names.insert(lower).second) << "twice: " << row.name;
    EXPECT_TRUE(row.body.invoke) << row.name << ": no body";
    EXPECT_EQ(row.body.params, row.params) << row.name << ": the body takes other parameters than declared";
    EXPECT_EQ(row.body.answer, row.answer) << row.name << ": the body answers another kind than declared";
  }
  // The lifecycle and helper methods are never callable.
  for (const char* helper :
       {"OnBeforeAction", "LinkDocument", "BuildSQLActiveTimestamp", "BuildSQLTimestamp", "Destroy", "CreateDatamod"})
    EXPECT_EQ(names.count(helper), 0u) << helper;
}

TEST(ParameterConversion, StrictTypesAndCounts) {
  using T = TRpcParamType;
  struct Row {
    std::vector<T> types;
    const char* params;
    bool ok;
  } rows[] = {
      {{T::String, T::Integer}, R"(["a", 5])", true},
      {{T::String, T::Integer}, R"(["a", "5"])", false},  // no text for a number
      {{T::Integer}, R"([5.5])", false},                  // no fraction for an Integer
      {{T::Integer}, R"([2147483647])", true},
      {{T::Integer}, R"([2147483648])", false},  // beyond 32 bits
      {{T::Integer}, R"([-2147483649])", false},
      {{T::Extended, T::Single}, R"([1, 2.5])", true},  // any number for floats
      {{T::Boolean}, R"([1])", false},
      {{T::Boolean}, R"([false])", true},
      {{T::Object}, R"([{"a":1}])", true},
      {{T::Object}, R"([[1]])", false},
      {{T::String}, R"([null])", false},
      {{T::String}, R"([])", false},          // one too few
      {{T::String}, R"(["a", "b"])", false},  // one too many
      {{}, R"([])", true},
  };
  for (const auto& row : rows) {
    auto converted = RpcConvertParams("M", row.types, Json::parse(row.params));
    EXPECT_EQ(std::holds_alternative<std::vector<TRpcArgument>>(converted), row.ok) << row.params;
  }
  auto wrong = RpcConvertParams("GetTimestamp", {T::String}, Json::parse("[42]"));
  EXPECT_EQ(std::get<std::string>(wrong), "Invalid params: parameter 1 of GetTimestamp must be string, got number");
}

TEST(MemoryTable, RowsWithTypesSizesAndNulls) {
  TRpcTable table({{"name", TRpcFieldType::String, 3},
                   {"count", TRpcFieldType::Integer, 0},
                   {"lat", TRpcFieldType::Float, 0},
                   {"team", TRpcFieldType::Boolean, 0},
                   {"since", TRpcFieldType::DateTime, 0}});
  EXPECT_EQ(table.ToJson(), Json::array());
  table.Append();
  table.Set("name", platform::db::Value("Müller"));  // cut after three characters, not bytes
  table.Set("count", platform::db::Value(7));
  table.Set("lat", platform::db::Value(52.5));
  table.Set("team", platform::db::Value(true));
  table.Append();
  EXPECT_EQ(table.ToJson().dump(), R"([{"name":"Mül","count":7,"lat":52.5,"team":true,"since":null},)"
                                   R"({"name":null,"count":null,"lat":null,"team":null,"since":null}])");
  EXPECT_THROW(table.Set("nope", platform::db::Value(1)), std::invalid_argument);
}

}  // namespace
