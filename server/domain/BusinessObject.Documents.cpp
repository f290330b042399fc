/*
 * Maps document columns, stored ones and joined display values alike, to members and checks a
 * document before it is written; an insert runs the update check unchanged.
 */
#include "server/domain/BusinessObject.Documents.h"

#include <stdexcept>

#include "server/core/OVFuncs.h"

const TOVPropertyList& TOVDocument::Properties() const {
  using C = TOVDocument;
  // Built once and shared by every document; the member filetype is listed under filetype and
  // TYPE, and the display fields from client_nr onward sit in the same list.
  static const TOVPropertyList list = OVDescribe<C>({
      {"DOCUMENT_NR", &C::DOCUMENT_NR},
      {"originaldocument_nr", "ORIGINALDOCUMENT_NR", &C::originaldocument_nr},
      {"title", "TITLE", &C::title},
      {"filename", "FILENAME", &C::filename},
      {"version", "VERSION", &C::version},
      {"keywords", "KEYWORDS", &C::keywords},
      {"filesize", "FILESIZE", &C::filesize},
      {"filedate", "FILEDATE", &C::filedate},
      {"password", "PASSWORD", &C::password},
      {"state", "STATE", &C::state},
      {"filetype", "TYPE", &C::filetype},
      {"documentnumber", "DOCUMENTNUMBER", &C::documentnumber},
      {"securitylevel", "SECURITYLEVEL", &C::securitylevel},
      {"DOCUMENTFOLDER_NR", &C::DOCUMENTFOLDER_NR},
      {"comment", "COMMENT", &C::comment},
      {"client_nr", &C::client_nr},
      {"Parent_Project_Nr", &C::Parent_Project_Nr},
      {"project_nr", &C::project_nr},
      {"todo_nr", &C::todo_nr},
      {"clientname", &C::clientname},
      {"mainprojectname", &C::mainprojectname},
      {"mainprojectnumber", &C::mainprojectnumber},
      {"projectname", &C::projectname},
      {"projectnumber", &C::projectnumber},
      {"Taskname", &C::Taskname},
      {"lastname", &C::lastname},
      {"firstname", &C::firstname},
      {"Documentfoldername", &C::Documentfoldername},
      {"clientid", &C::clientid},
      {"Tasknumber", &C::Tasknumber},
  });
  return list;
}

void TOVDocument::CheckInsert() { CheckUpdate(); }

void TOVDocument::CheckUpdate() {
  TOVBusinessObjectBase::CheckUpdate();
  // Decoded first, so the comment is already decoded even when the file name or title check then
  // throws.
  comment = OVDecodeURLText(comment);
  // The file name is checked before the title, so a document lacking both reports only the missing
  // file name.
  if (filename.empty()) throw EServiceInvalidValue("Filename must not be empty");
  if (title.empty()) throw EServiceInvalidValue("Title must not be empty");
}
