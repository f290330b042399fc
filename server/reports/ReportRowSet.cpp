/*
 * Presents a table of TOVReportRow as a report row set whose columns depend on the layout. Each
 * Field pairs a name and a type with a function that reads the value from a row. The constructor
 * collects pointers to these static descriptions in column order, and fieldName and value look
 * them up by index. OVReportYearRows instead copies the year report's query into a memory row set.
 */
#include "server/reports/ReportRowSet.h"

#include <functional>
#include <stdexcept>
#include <string>

namespace report = platform::report;

struct TOVReportRowSet::Field {
  std::string name;
  report::FieldType type;
  std::function<report::Value(const TOVReportRow&)> value;
};

namespace {

using Field = TOVReportRowSet::Field;
using report::FieldType;

// Builds a field from a pointer to a row member. The Integer variant below widens any integral
// member to int64.
Field Text(const char* name, std::string TOVReportRow::*member) {
  return {name, FieldType::Text, [member](const TOVReportRow& row) { return report::Value(row.*member); }};
}

template <class Number>
Field Integer(const char* name, Number TOVReportRow::*member) {
  return {name, FieldType::Integer,
          [member](const TOVReportRow& row) { return report::Value(static_cast<std::int64_t>(row.*member)); }};
}

// The columns of the result tables in their order; the week adds the days, the totals the group date.
const std::vector<Field>& Common() {
  static const std::vector<Field> fields = {
      Text("client_nr", &TOVReportRow::client_nr),
      Text("parent_project_nr", &TOVReportRow::parent_project_nr),
      Text("project_nr", &TOVReportRow::project_nr),
      Text("todo_nr", &TOVReportRow::todo_nr),
      Text("clientname", &TOVReportRow::clientname),
      Text("mainprojectname", &TOVReportRow::mainprojectname),
      Text("projectname", &TOVReportRow::projectname),
      Text("taskname", &TOVReportRow::taskname),
      {"timeaccount", FieldType::Bool, [](const TOVReportRow& row) { return report::Value(row.timeaccount); }},
      Integer("state", &TOVReportRow::state),
      Text("projecttype_nr", &TOVReportRow::projecttype_nr),
      Text("projecttypename", &TOVReportRow::projecttypename),
      Text("activity_nr", &TOVReportRow::activity_nr),
      Text("activityname", &TOVReportRow::activityname),
      Text("activityshortcut", &TOVReportRow::activityshortcut),
      Integer("activitycolor", &TOVReportRow::activitycolor),
      Text("pricegroup_nr", &TOVReportRow::pricegroup_nr),
      Text("pricegroupname", &TOVReportRow::pricegroupname),
      Text("user_nr", &TOVReportRow::user_nr),
      Text("username", &TOVReportRow::username),
      Integer("persnr", &TOVReportRow::persnr),
  };
  return fields;
}

// A zero item date becomes an empty value rather than day zero.
const Field kItemdate{"itemdate", FieldType::DateTime, [](const TOVReportRow& row) {
                        return row.itemdate.isZero() ? report::Value()
                                                     : report::Value(report::DateTime{row.itemdate.toDays()});
                      }};
// Present in every layout, and it yields an empty value for every row.
const Field kPercentage{"Percentage", FieldType::Float, [](const TOVReportRow&) { return report::Value(); }};
const Field kTotal = Integer("TotalMinutes", &TOVReportRow::TotalMinutes);

const std::vector<Field>& Days() {
  // Built once: Day1 to Day7 read Day[0] to Day[6].
  static const std::vector<Field> days = [] {
    std::vector<Field> out;
    for (int day = 0; day < 7; ++day)
      out.push_back({"Day" + std::to_string(day + 1), FieldType::Integer,
                     [day](const TOVReportRow& row) { return report::Value(row.Day[static_cast<size_t>(day)]); }});
    return out;
  }();
  return days;
}

}  // namespace

// fields_ points at function-local statics and namespace constants, which live for the whole
// program, so the pointers stay valid. The order is 21 common fields, itemdate only for Totals,
// then Percentage and TotalMinutes, then seven days only for Week. That gives 30 columns for Week,
// 24 for Totals and 23 otherwise.
TOVReportRowSet::TOVReportRowSet(TOVReportTable table, TOVReportLayout layout) : table_(std::move(table)) {
  for (const Field& field : Common()) fields_.push_back(&field);
  if (layout == TOVReportLayout::Totals) fields_.push_back(&kItemdate);
  fields_.push_back(&kPercentage);
  fields_.push_back(&kTotal);
  if (layout == TOVReportLayout::Week)
    for (const Field& field : Days()) fields_.push_back(&field);
}

const std::string& TOVReportRowSet::fieldName(size_t index) const { return fields_.at(index)->name; }
// Both indices go through at(), so an index out of range throws std::out_of_range.
report::Value TOVReportRowSet::value(size_t row, size_t field) const {
  return fields_.at(field)->value(table_.at(row));
}

std::shared_ptr<report::RowSet> OVReportYearRows(const platform::db::Query& query) {
  auto rows = std::make_shared<report::MemoryRowSet>(std::vector<std::pair<std::string, FieldType>>{
      {"month", FieldType::Integer}, {"year", FieldType::Integer}, {"totalminutes", FieldType::Integer}});
  // Columns are found by name, so their order in the statement does not matter. A missing column
  // throws before any row is copied.
  const auto column = [&](const char* name) {
    const int index = query.fieldIndex(name);
    if (index < 0) throw std::logic_error(std::string("the year report has no column ") + name);
    return static_cast<std::size_t>(index);
  };
  const std::size_t month = column("month"), year = column("year"), minutes = column("totalminutes");
  for (const auto& row : query.rows()) rows->addRow({row[month].asInt(), row[year].asInt(), row[minutes].asInt()});
  return rows;
}
