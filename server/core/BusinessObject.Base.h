// The base of every business object, and the one description of a business object's properties.
//
// A business object class describes its properties once, in a table of (property name, column, member).
// That table drives everything that moves values in or out of the object: the JSON object it answers
// with and reads from a request body (keys = column names in lower case), the `NEW_`/`OLD_` parameters
// of the entity's insert, modify and delete statements, and the mapping of result rows to objects. An
// entity class therefore only declares its members and its table:
//
//   class TOVContact : public TOVBusinessObjectBase {
//    public:
//     std::string CONTACT_NR;
//     int SALUTATION = 0;
//     const TOVPropertyList& Properties() const override;
//   };
//   const TOVPropertyList& TOVContact::Properties() const {
//     static const TOVPropertyList list = OVDescribe<TOVContact>({
//         {"CONTACT_NR", &TOVContact::CONTACT_NR},                    // column = property name
//         {"Salutation", "SALUTATION", &TOVContact::SALUTATION},      // property, column, member
//     });
//     return list;
//   }
//
// OVDescribe appends the four audit properties of the base after the class's own, in the order the
// answers list them.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/base/Text.h"
#include "platform/db/Params.h"
#include "platform/db/Query.h"
#include "platform/db/Value.h"
#include "platform/web/JsonText.h"
#include "server/core/OVDateTime.h"

namespace platform::web {
class WebContext;
}
class TdmMain;

enum class TOVPropertyKind { String, Integer, Float, Boolean, DateTime };

class TOVDescribedObject;

// One property of a business object.
struct TOVProperty {
  std::string name;     // as declared ("Date_Created")
  std::string column;   // the database column as declared ("DATE_CREATED"); the name when none is given
  std::string jsonKey;  // the column in lower case ("date_created")
  TOVPropertyKind kind = TOVPropertyKind::String;
  // Reading and writing the member through the database layer's value. A NULL written into a member
  // gives its zero value (empty text, 0, false, the zero date).
  std::function<platform::db::Value(const TOVDescribedObject&)> get;
  std::function<void(TOVDescribedObject&, const platform::db::Value&)> set;
  // Appends the member's JSON value, the text OVObjectToJson gives it, straight from the member.
  std::function<void(const TOVDescribedObject&, platform::web::JsonText&)> writeJson;
};

// The properties of one class, in declaration order.
class TOVPropertyList {
 public:
  // One key of the object's JSON form: the quoted key with its colon, and the property that gives its value.
  struct JsonMember {
    std::string quotedKey;
    std::size_t property = 0;
  };

  TOVPropertyList() = default;
  explicit TOVPropertyList(std::vector<TOVProperty> properties);
  // Case-insensitive look-ups; nullptr when none.
  const TOVProperty* findColumn(std::string_view column) const;
  const TOVProperty* findJsonKey(std::string_view key) const;
  auto begin() const { return properties_.begin(); }
  auto end() const { return properties_.end(); }
  std::size_t size() const { return properties_.size(); }
  const TOVProperty& operator[](std::size_t index) const { return properties_[index]; }
  // The keys of the JSON form in order. Properties sharing a key give one member, at the first one's place
  // with the last one's value, as assigning them in turn to an ordered JSON object does.
  const std::vector<JsonMember>& jsonMembers() const { return jsonMembers_; }

 private:
  std::vector<TOVProperty> properties_;
  std::vector<JsonMember> jsonMembers_;
};

// Anything whose properties are described: business objects and the plain result classes.
class TOVDescribedObject {
 public:
  virtual ~TOVDescribedObject() = default;
  virtual const TOVPropertyList& Properties() const = 0;
};

// A date-time as the database stores it: whole seconds (a fraction would be rounded up by some servers,
// possibly into the next day).
platform::db::DateTime OVToDBDateTime(TDateTime value);
// The date-time a field holds; the zero date for NULL and for the zero date of a driver.
TDateTime OVFromDBDateTime(const platform::db::Value& value);

namespace ovdescribe_detail {

template <class M>
constexpr TOVPropertyKind KindOf() {
  if constexpr (std::is_same_v<M, bool>)
    return TOVPropertyKind::Boolean;
  else if constexpr (std::is_integral_v<M> || std::is_enum_v<M>)
    return TOVPropertyKind::Integer;
  else if constexpr (std::is_floating_point_v<M>)
    return TOVPropertyKind::Float;
  else if constexpr (std::is_same_v<M, TDateTime>)
    return TOVPropertyKind::DateTime;
  else {
    static_assert(std::is_same_v<M, std::string>, "property members are text, numbers, Booleans or TDateTime");
    return TOVPropertyKind::String;
  }
}

platform::db::Value ToValue(const std::string& v);
platform::db::Value ToValue(bool v);
platform::db::Value ToValue(std::int64_t v);
platform::db::Value ToValue(double v);
platform::db::Value ToValue(TDateTime v);
// Text into a member, reusing the member's storage when the value is text already.
void AssignText(std::string& target, const platform::db::Value& v);
// A date-time's JSON value: null for the zero date, else ISO 8601 with the local offset.
void WriteJsonDate(platform::web::JsonText& out, TDateTime date);

}  // namespace ovdescribe_detail

// One row of a class's description table: property name, optional column, member.
template <class Obj>
struct TOVPropertyOf {
  TOVProperty property;

  template <class M, class Base>
  TOVPropertyOf(std::string_view name, std::string_view column, M Base::*member) {
    static_assert(std::is_base_of_v<Base, Obj>);
    using namespace ovdescribe_detail;
    property.name = std::string(name);
    property.column = std::string(column.empty() ? name : column);
    property.jsonKey = platform::lowerAscii(property.column);
    property.kind = KindOf<M>();
    property.get = [member](const TOVDescribedObject& object) -> platform::db::Value {
      const M& value = static_cast<const Obj&>(object).*member;
      if constexpr (std::is_same_v<M, bool> || std::is_same_v<M, std::string> || std::is_same_v<M, TDateTime>)
        return ToValue(value);
      else if constexpr (std::is_integral_v<M> || std::is_enum_v<M>)
        return ToValue(static_cast<std::int64_t>(value));
      else
        return ToValue(static_cast<double>(value));
    };
    property.set = [member](TOVDescribedObject& object, const platform::db::Value& value) {
      M& target = static_cast<Obj&>(object).*member;
      if constexpr (std::is_same_v<M, bool>)
        target = value.asBool();
      else if constexpr (std::is_same_v<M, std::string>)
        AssignText(target, value);
      else if constexpr (std::is_same_v<M, TDateTime>)
        target = OVFromDBDateTime(value);
      else if constexpr (std::is_integral_v<M> || std::is_enum_v<M>)
        target = static_cast<M>(value.asInt());
      else
        target = static_cast<M>(value.asFloat());
    };
    property.writeJson = [member](const TOVDescribedObject& object, platform::web::JsonText& out) {
      const M& value = static_cast<const Obj&>(object).*member;
      if constexpr (std::is_same_v<M, bool>)
        out.boolean(value);
      else if constexpr (std::is_same_v<M, std::string>)
        out.string(value);
      // As the database would store it: whole seconds.
      else if constexpr (std::is_same_v<M, TDateTime>)
        WriteJsonDate(out, OVFromDBDateTime(ToValue(value)));
      else if constexpr (std::is_integral_v<M> || std::is_enum_v<M>)
        out.integer(static_cast<std::int64_t>(value));
      else
        out.number(static_cast<double>(value));
    };
  }
  template <class M, class Base>
  TOVPropertyOf(std::string_view name, M Base::*member) : TOVPropertyOf(name, {}, member) {}
};

// The web context and data module of a request travel with the object but are no properties.
class TOVBusinessObjectBase : public TOVDescribedObject {
 public:
  TOVBusinessObjectBase() = default;
  // Neither is owned; `datamod` may be null (CreateDatamod makes one the object then owns).
  TOVBusinessObjectBase(TdmMain* datamod, const platform::web::WebContext* AContext);
  ~TOVBusinessObjectBase() override;
  TOVBusinessObjectBase(const TOVBusinessObjectBase&) = delete;
  TOVBusinessObjectBase& operator=(const TOVBusinessObjectBase&) = delete;

  TDateTime Date_Created;
  TDateTime LastChange;
  std::string LastChangeBy_Nr;
  std::string Creator_Nr;

  const platform::web::WebContext* Context = nullptr;
  TdmMain* DM = nullptr;

  // Check hooks in the order the services call them.
  virtual void CheckInsert() {}
  // Fills the audit fields: the creator and the creation time when they are not set yet, the last
  // changer (the session user) and the change time always.
  virtual void CheckUpdate();
  virtual void CheckDelete() {}
  virtual void CheckNullParams() {}

  // Makes a data module of the object's own when none was handed in.
  void CreateDatamod();

  // The audit properties, which OVDescribe appends to every business object's table.
  static const std::vector<TOVProperty>& AuditProperties();

 private:
  std::unique_ptr<TdmMain> ownDatamod_;
};

// The description of a business object: its own properties followed by the audit properties.
template <class Obj>
TOVPropertyList OVDescribe(std::initializer_list<TOVPropertyOf<Obj>> rows) {
  std::vector<TOVProperty> properties;
  for (const auto& row : rows) properties.push_back(row.property);
  if constexpr (std::is_base_of_v<TOVBusinessObjectBase, Obj>) {
    for (const auto& audit : TOVBusinessObjectBase::AuditProperties()) properties.push_back(audit);
  }
  return TOVPropertyList(std::move(properties));
}

// --- What the description drives -------------------------------------------------------------------------

// Fills every parameter of `sql` from the object: the prefix (`NEW_`/`OLD_`, any case) is removed from
// the parameter's name and the rest looked up among the columns; a parameter that names no property
// becomes NULL of unknown kind. Parameters without the prefix are looked up by their whole name.
void OVFillParams(platform::db::Params& params, std::string_view sql, const TOVDescribedObject& object,
                  std::string_view prefix);

// Sets every property whose column the query's current row has (a NULL gives the zero value).
void OVRowToObject(const platform::db::Query& query, TOVDescribedObject& object);

// All rows of the query as objects of type T.
template <class T>
std::vector<std::unique_ptr<T>> OVRowsToObjects(platform::db::Query& query) {
  std::vector<std::unique_ptr<T>> objects;
  for (query.first(); !query.eof(); query.next()) {
    auto object = std::make_unique<T>();
    OVRowToObject(query, *object);
    objects.push_back(std::move(object));
  }
  query.first();
  return objects;
}
