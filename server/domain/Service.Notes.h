// The notes service: lists, reads, adds, updates and soft-deletes notes in the common shape of
// TOVEntityService, with the notes' own visibility: a caller sees the notes he created, with the right to
// see all notes every note his security level allows, and with the right to see the notes of projects in
// charge also the notes of the projects and main projects he leads or deputises. Reads, updates and deletes
// by key apply the same rule: a note the caller may not see answers as a missing one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "server/core/OVIncludes.h"
#include "server/domain/BusinessObject.Notes.h"
#include "server/domain/Service.Entity.h"

// What a notes list asks for. Keys count as set when neither empty nor the empty marker.
struct TNotesServiceFilterParams {
  std::string search;                          // searched in subject and text
  TOVVisibilityMode visibility = ovvmOwn;      // 2: all notes, 3: notes of projects in charge, 0: own
  std::string user_nr;                         // only notes this user created
  std::string client_nr;                       // the client's notes that are no task notes
  std::string project_nr;                      // the project's notes that are no task notes
  std::string todo_nr;                         // the task's notes
  std::string tablename, object_nr;            // notes of one record of another table (both needed)
  TOVDaterangeFilter daterange = ovfdDateAll;  // not read here; the REST layer turns it into the two dates
  TDateTime daterangefrom;                     // created on or after this day; zero: open
  TDateTime daterangetill;                     // created on or before this day (inclusive); zero: open
};

// The entity description of notes.
const TOVEntityInfo& NotesEntity();

class TNotesService : public TOVEntityService {
 public:
  explicit TNotesService(TdmMain* AdmMain = nullptr);

  // After the base step: an empty category, client, project or task becomes the empty marker; an empty
  // table name or record key is written as NULL.
  void CheckNullParams(platform::db::Params& Cmd) override;
  // One page of the notes the caller may see; leaves the total count. Sort fields "", "date_created" and
  // "datecreated" sort by creation, "subject" and "text" by those; others only when plain column names.
  std::vector<std::unique_ptr<TOVNote>> GetAll(const TOVPagingParams& paging, const TNotesServiceFilterParams& filter);
  // A note the caller may see; EServiceException "Note not found" otherwise.
  std::unique_ptr<TOVNote> GetByNR(const std::string& ANOTE_NR);
  // Soft-deletes a note the caller may see; a plain exception "Note not found" otherwise.
  void Delete(TOVNote& ANote);
  // Stores a new note (references completed, see TOVNote::CheckUpdate); its key is written back. The client,
  // project and task it names must be ones some list of the caller shows ("Client not found", "Project is
  // not assigned to user", "task not found: <key>" otherwise, as for missing ones); its category unset or a
  // live note category (RequireLookupKey). A note attached to another record names a table of
  // kNoteAttachmentTables ("Parameter "tablename" is not valid. "<name>"" otherwise) and the key of a record
  // some list of the caller shows in it ("Timestamp not found" and the like otherwise, for a hidden record
  // as for a missing one); table name and key come together or not at all.
  void Add(TOVNote& ANote);
  // Changes a live note the caller may see, under the same rule for what it names; what the stored note
  // names already (category, attached record) may stay. Creator, creation time and deletion mark stay as
  // stored.
  void Update(TOVNote& ANote);

  // The list statement and its parameters (exposed for tests).
  std::string BuildNotesSQL(const TNotesServiceFilterParams& filter, platform::db::Params& params,
                            const std::string& SortField, const std::string& SortDirection);

 private:
  // The conditions that restrict what a read by key may reach to what some list of the caller could show.
  std::string VisibleNotesSQL();
  void RequireVisible(const std::string& note_nr);
  // `kept`: the note's key on an update, whose stored category and attachment may stay.
  void RequireReachableReferences(TOVNote& ANote, const std::string& kept);
  void RequireReachableAttachment(TOVNote& ANote, const std::string& kept);
};
