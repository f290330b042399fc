// The rows of an opened list statement as the report builders read them: field names and kinds from the
// statement, date-times as day numbers. Takes the query over, so the report may outlive the request's
// statements.
#pragma once

#include <string>
#include <vector>

#include "platform/db/Query.h"
#include "platform/report/RowSet.h"

class TOVQueryRowSet : public platform::report::RowSet {
 public:
  explicit TOVQueryRowSet(platform::db::Query query);

  size_t fieldCount() const override { return names_.size(); }
  const std::string& fieldName(size_t index) const override { return names_.at(index); }
  size_t rowCount() const override { return query_.rows().size(); }
  platform::report::Value value(size_t row, size_t field) const override;

 private:
  platform::db::Query query_;
  std::vector<std::string> names_;
};
