// The JSON text of the answers, written straight from objects and rows, is byte for byte the compact dump of
// the JSON value the objects give (OVObjectToJson, which the JSON-RPC answers still use): for every kind of
// business object, tricky texts, numbers at their limits, NULLs, dates in and around zone changes, columns of
// another kind than their member, duplicate and missing columns. The plain row lists are checked against
// their literal text.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "server/core/BusinessObject.Json.h"
#include "server/domain/BusinessObject.Activities.h"
#include "server/domain/BusinessObject.Catalogitems.h"
#include "server/domain/BusinessObject.Clients.h"
#include "server/domain/BusinessObject.Contacts.h"
#include "server/domain/BusinessObject.Documents.h"
#include "server/domain/BusinessObject.Locations.h"
#include "server/domain/BusinessObject.Notes.h"
#include "server/domain/BusinessObject.Projectitems.h"
#include "server/domain/BusinessObject.Projects.h"
#include "server/domain/BusinessObject.System.h"
#include "server/domain/BusinessObject.Tasks.h"
#include "server/domain/BusinessObject.Times.h"
#include "server/domain/BusinessObject.TodoCategories.h"
#include "server/domain/BusinessObject.Userrights.h"
#include "server/domain/BusinessObject.Users.h"
#include "server/domain/BusinessObject.Usersettings.h"
#include "server/domain/BusinessObject.Workgroups.h"
#include "server/domain/Service.Entity.h"
#include "server/rest/Controller.Resource.h"
#include "tests/support/ZonePin.h"

namespace {

using platform::db::DateTime;
using platform::db::Field;
using platform::db::FieldType;
using platform::db::Query;
using platform::db::Value;
using Json = nlohmann::ordered_json;

std::string Dumped(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Values of every kind a column may bring, each meant to trip a different rule of the JSON text.
std::vector<Value> TrickyValues() {
  return {
      Value("say \"hi\" \\ / \t\n\r\x01\x1f\x7f"),
      Value("Grüße € \xF0\x9D\x84\x9E"),
      Value("broken \xC3\x28 \xE2\x82 \xFF"),
      Value(std::string("nul\0inside", 10)),
      Value(""),
      Value("12"),
      Value("{AAAAAAAA-0000-0000-0000-000000000001}"),
      Value(std::int64_t{0}),
      Value(std::int64_t{-1}),
      Value(std::int64_t{2147483647}),
      Value(std::int64_t{9007199254740993LL}),
      Value(std::numeric_limits<std::int64_t>::min()),
      Value(0.1),
      Value(-0.0),
      Value(1e300),
      Value(52.520008),
      Value(true),
      Value(false),
      Value(DateTime{2024, 3, 31, 2, 30, 0, 0}),   // in the spring-forward gap of Europe/Berlin
      Value(DateTime{2024, 10, 27, 2, 30, 0, 0}),  // in the autumn overlap
      Value(DateTime{2024, 1, 15, 8, 5, 9, 123}),  // milliseconds
      Value(DateTime{9999, 12, 31, 23, 59, 59, 0}),
      Value(DateTime{1899, 12, 30, 0, 0, 0, 0}),  // the zero date
      Value(DateTime{1900, 1, 1, 0, 0, 1, 0}),
      Value::null(FieldType::Text),
      Value::null(FieldType::Integer),
      Value::null(FieldType::DateTime),
      Value::null(),
  };
}

// Whether setting `value` into a property of `kind` works at all (a text that is no number cannot go into a
// number, and so on); the answers only ever see what the database layer could convert.
bool Converts(const TOVProperty& property, const Value& value) {
  TOVTimestamp probe;
  try {
    switch (property.kind) {
      case TOVPropertyKind::String: (void)value.asText(); break;
      case TOVPropertyKind::Integer: (void)value.asInt(); break;
      case TOVPropertyKind::Float: (void)value.asFloat(); break;
      case TOVPropertyKind::Boolean: (void)value.asBool(); break;
      case TOVPropertyKind::DateTime: (void)OVFromDBDateTime(value); break;
    }
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The `n`-th value of the table that the property can take.
Value ValueFor(const TOVProperty& property, std::size_t n) {
  const std::vector<Value> values = TrickyValues();
  for (std::size_t k = 0; k < values.size(); ++k) {
    const Value& value = values[(n + k) % values.size()];
    if (Converts(property, value)) return value;
  }
  return Value::null();
}

// One kind of business object: a fresh object, the reference text of a query's rows as objects (objects made
// one by one, then their JSON values) and the text written straight from the rows.
struct Entity {
  std::string name;
  std::function<std::unique_ptr<TOVDescribedObject>()> make;
  std::function<std::string(const Query&)> referenceRows;
  std::function<std::string(const Query&)> writtenRows;
};

template <class T>
Entity EntityOf(const std::string& name) {
  return {name, [] { return std::make_unique<T>(); },
          [](const Query& query) {
            Json array = Json::array();
            for (const auto& object : OVQueryToObjects<T>(query)) array.push_back(OVObjectToJson(*object));
            return Dumped(array);
          },
          [](const Query& query) {
            std::string text;
            platform::web::JsonText out(text);
            T scratch;
            OVWriteRowsAsObjectsJson(query, scratch, out);
            return text;
          }};
}

std::vector<Entity> Entities() {
  return {EntityOf<TOVTimestamp>("times"),
          EntityOf<TOVUser>("users"),
          EntityOf<TOVProject>("projects"),
          EntityOf<TOVClient>("clients"),
          EntityOf<TOVTask>("tasks"),
          EntityOf<TOVContact>("contacts"),
          EntityOf<TOVActivity>("activities"),
          EntityOf<TOVDocument>("documents"),
          EntityOf<TOVNote>("notes"),
          EntityOf<TOVProjectitem>("projectitems"),
          EntityOf<TOVCatalogItem>("catalogitems"),
          EntityOf<TOVWorkgroup>("workgroups"),
          EntityOf<TOVTodoCategory>("todocategories"),
          EntityOf<TOVLocation>("locations"),
          EntityOf<TOVSystem>("system"),
          EntityOf<TOVUserright>("userrights"),
          EntityOf<TOVUsersetting>("usersettings")};
}

const char* const kZones[] = {"UTC", "Europe/Berlin", "America/St_Johns", "Asia/Kathmandu"};

TEST(JsonAnswers, EveryObjectWithTrickyValuesAsItsJsonValue) {
  for (const char* zone : kZones) {
    ovtest::ZonePin pin(zone);
    for (const Entity& entity : Entities()) {
      // Each round gives every property another value of the table.
      for (std::size_t round = 0; round < TrickyValues().size(); ++round) {
        auto object = entity.make();
        std::size_t n = round;
        for (const auto& property : object->Properties()) property.set(*object, ValueFor(property, n++));
        ASSERT_EQ(OVObjectJsonText(*object), Dumped(OVObjectToJson(*object)))
            << entity.name << ", zone " << zone << ", round " << round;
      }
      auto fresh = entity.make();
      EXPECT_EQ(OVObjectJsonText(*fresh), Dumped(OVObjectToJson(*fresh))) << entity.name << " as made";
    }
  }
}

// A query with the object's columns in another case, the first one missing, one named twice (the first
// wins), one the object does not know, and rows of tricky values of every kind.
Query RowsFor(const TOVDescribedObject& object, std::size_t rows) {
  std::vector<Field> fields;
  bool skipped = false;
  for (const auto& property : object.Properties()) {
    if (!skipped) {
      skipped = true;
      continue;
    }
    fields.push_back({property.jsonKey, FieldType::Unknown});
  }
  fields.push_back({"NOT_A_PROPERTY", FieldType::Text});
  if (fields.size() > 1) fields.push_back(fields[0]);
  std::vector<std::vector<Value>> values;
  for (std::size_t r = 0; r < rows; ++r) {
    std::vector<Value> row;
    std::size_t n = r * 7;
    for (const auto& field : fields) {
      const TOVProperty* property = object.Properties().findColumn(field.name);
      row.push_back(property ? ValueFor(*property, n++) : Value("extra"));
    }
    values.push_back(std::move(row));
  }
  return Query(std::move(fields), std::move(values));
}

TEST(JsonAnswers, RowsAsObjectsAsTheObjectsMadeOneByOne) {
  for (const char* zone : kZones) {
    ovtest::ZonePin pin(zone);
    for (const Entity& entity : Entities()) {
      for (std::size_t rows : {0, 1, 30}) {
        const Query query = RowsFor(*entity.make(), rows);
        ASSERT_EQ(entity.writtenRows(query), entity.referenceRows(query))
            << entity.name << ", zone " << zone << ", " << rows << " rows";
      }
    }
  }
}

// Two properties on one column: one key, at the first one's place, with the last one's value.
class TOVTwoOnOneColumn : public TOVDescribedObject {
 public:
  std::string first = "first";
  int middle = 7;
  std::string second = "second";
  const TOVPropertyList& Properties() const override {
    using T = TOVTwoOnOneColumn;
    static const TOVPropertyList list = OVDescribe<T>({
        {"First", "SHARED", &T::first},
        {"Middle", &T::middle},
        {"Second", "shared", &T::second},
    });
    return list;
  }
};

TEST(JsonAnswers, PropertiesSharingAKeyGiveOneMember) {
  TOVTwoOnOneColumn object;
  EXPECT_EQ(OVObjectJsonText(object), "{\"shared\":\"second\",\"middle\":7}");
  EXPECT_EQ(OVObjectJsonText(object), Dumped(OVObjectToJson(object)));
}

TEST(JsonAnswers, PlainRowListsKeepTheirText) {
  ovtest::ZonePin pin("Europe/Berlin");
  const Query query(
      {{"NAME", FieldType::Text},
       {"Count", FieldType::Integer},
       {"rate", FieldType::Float},
       {"ACTIVE", FieldType::Boolean},
       {"since", FieldType::DateTime},
       {"picture", FieldType::Blob},
       {"name", FieldType::Text},
       {"other", FieldType::Unknown}},
      {
          {Value("a \"quote\"\n\x01 Grüße \xFF"), Value(std::int64_t{9007199254740993LL}), Value(0.1), Value(true),
           Value(DateTime{2024, 7, 1, 8, 5, 9, 123}), Value::blob("\x01\x02"), Value("second name"), Value(12)},
          {Value::null(FieldType::Text), Value::null(FieldType::Integer), Value(-0.0), Value(false),
           Value(DateTime{1899, 12, 30, 0, 0, 0, 0}), Value::null(FieldType::Blob), Value(""), Value::null()},
          {Value(""), Value(std::int64_t{-1}), Value(1e21), Value::null(FieldType::Boolean),
           Value(DateTime{2024, 1, 15, 0, 0, 0, 0}), Value::null(), Value("x"), Value(2.5)},
      });
  EXPECT_EQ(OVQueryRowsJsonText(query),
            "[{\"name\":\"a \\\"quote\\\"\\n\\u0001 Grüße \xEF\xBF\xBD\",\"count\":9007199254740993,\"rate\":0.1,"
            "\"active\":true,\"since\":\"2024-07-01T08:05:09.123+02:00\",\"picture\":null,\"other\":12},"
            "{\"name\":null,\"count\":null,\"rate\":-0.0,\"active\":false,\"since\":null,\"picture\":null,"
            "\"other\":null},"
            "{\"name\":\"\",\"count\":-1,\"rate\":1e+21,\"active\":null,\"since\":\"2024-01-15T00:00:00.000+01:00\","
            "\"picture\":null,\"other\":2.5}]");
  EXPECT_EQ(OVQueryRowsJsonText(Query({{"A", FieldType::Text}}, {})), "[]");
}

}  // namespace
