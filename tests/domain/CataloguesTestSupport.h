// Shared set-up of the catalogue, contacts, notes, history, activities, text-phrase and price-group tests:
// the entities fixture (a fresh database per test and backend) plus the outcome of a call as one text, so
// that tables of cases can name what they expect.
#pragma once

#include <exception>
#include <memory>
#include <string>

#include "server/core/OVFuncs.h"
#include "tests/domain/EntitiesTestSupport.h"

namespace cataloguetest {

// "ok", "service: <message>" for EServiceException (answered 404 by the REST layer), "plain: <message>"
// for any other exception.
template <class F>
std::string Outcome(F&& call) {
  try {
    call();
    return "ok";
  } catch (const EServiceException& e) {
    return std::string("service: ") + e.what();
  } catch (const std::exception& e) {
    return std::string("plain: ") + e.what();
  }
}

class CatalogueTest : public entitytest::EntitiesTest {
 protected:
  template <class S>
  std::unique_ptr<S> Service(platform::web::WebContext* context) {
    auto service = std::make_unique<S>(dm_.get());
    service->SetContext(context);
    return service;
  }
  // Seed rows; a main project is its own parent.
  void Client(const std::string& nr, const std::string& name, int active = 1, bool deleted = false) {
    ovtest::Exec(*db_, "insert into clients (client_nr, clientname, active, storniert) values (:K, :N, :A, :S)",
                 {{"K", nr}, {"N", name}, {"A", active}, {"S", DeletedValue(deleted)}});
  }
  void Project(const std::string& nr, const std::string& client, const std::string& parent,
               const std::string& inCharge = std::string(kOVEmptyGuid), bool archived = false) {
    ovtest::Exec(*db_,
                 "insert into projects (project_nr, client_nr, parent_project_nr, projectname, user_nr, archived)"
                 " values (:K, :C, :P, 'P', :U, :A)",
                 {{"K", nr}, {"C", client}, {"P", parent}, {"U", inCharge}, {"A", DeletedValue(archived)}});
  }
  void Task(const std::string& nr, const std::string& project) {
    ovtest::Exec(*db_, "insert into todo (todo_nr, project_nr, text) values (:K, :P, 'T')",
                 {{"K", nr}, {"P", project}});
  }
  static platform::db::Value DeletedValue(bool set) {
    return set ? platform::db::Value(platform::db::DateTime{2024, 1, 2, 3, 4, 5})
               : platform::db::Value::null(platform::db::FieldType::DateTime);
  }

  // "live", "deleted" or "missing".
  std::string RowState(const std::string& table, const std::string& keyColumn, const std::string& key) {
    platform::db::Query row =
        db_->open("select storniert from " + table + " where " + keyColumn + " = :K", {{"K", key}});
    if (row.eof()) return "missing";
    return row.value(0).isNull() ? "live" : "deleted";
  }
};

}  // namespace cataloguetest
