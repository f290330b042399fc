// A user-defined state of projects (table `projectstates`) or of tasks (table `taskstates`): the two tables have
// the same columns but for the names of the key, the name and the id; ids below 100 are the built-in states.
#pragma once

#include <string>

#include "server/core/BusinessObject.Base.h"

// The column names of one state table and the message of a state without a name.
struct TOVStateColumns {
  const char* key;          // "projectstate_nr"
  const char* name;         // "projectstatename"
  const char* id;           // "projectstate_id"
  const char* nameMissing;  // "projectstatename must not be empty"
};

template <const TOVStateColumns& Columns>
class TOVState : public TOVBusinessObjectBase {
 public:
  using TOVBusinessObjectBase::TOVBusinessObjectBase;

  std::string state_nr;
  std::string statename;
  int state_id = 0;
  std::string comment;
  int icon = 0;
  bool active = false;
  int orderpos = 0;

  const TOVPropertyList& Properties() const override;

  void CheckInsert() override { CheckUpdate(); }
  // Audit fields; refuses an empty name.
  void CheckUpdate() override;
};

inline constexpr TOVStateColumns kOVProjectstateColumns{"projectstate_nr", "projectstatename", "projectstate_id",
                                                        "projectstatename must not be empty"};
inline constexpr TOVStateColumns kOVTaskstateColumns{"taskstate_nr", "taskstatename", "taskstate_id",
                                                     "Taskstatename must not be empty"};

using TOVProjectstate = TOVState<kOVProjectstateColumns>;
using TOVTaskstate = TOVState<kOVTaskstateColumns>;

extern template class TOVState<kOVProjectstateColumns>;
extern template class TOVState<kOVTaskstateColumns>;
