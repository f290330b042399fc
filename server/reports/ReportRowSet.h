// The rows of a time report as the report builders read them: the result table of the week, month or totals
// report with its columns in the report's order (days for the week, the group date for the totals), and the
// year report's month rows with whole numbers whatever type the database gave the sum.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/db/Query.h"
#include "platform/report/RowSet.h"
#include "server/domain/Service.ReportCommon.h"

// Which report's result table: the week's has the days, the totals' the group date.
enum class TOVReportLayout { Week, Month, Totals };

class TOVReportRowSet : public platform::report::RowSet {
 public:
  TOVReportRowSet(TOVReportTable table, TOVReportLayout layout);

  size_t fieldCount() const override { return fields_.size(); }
  const std::string& fieldName(size_t index) const override;
  size_t rowCount() const override { return table_.size(); }
  platform::report::Value value(size_t row, size_t field) const override;

  struct Field;

 private:
  TOVReportTable table_;
  std::vector<const Field*> fields_;
};

// (month, year, totalminutes) of the year report's query.
std::shared_ptr<platform::report::RowSet> OVReportYearRows(const platform::db::Query& query);
