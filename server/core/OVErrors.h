// The errors the service raises for a request it cannot serve: one hierarchy under EServiceError, each kind
// answered as its comment says. Faults of the setup, the store or the database (a documents folder that is not
// there, a stored file that cannot be read, a failed statement) stay std::runtime_error: no request could have
// avoided them. REST answers what it does not name here with 500, JSON-RPC every kind with error 0; both with
// the message.
#pragma once

#include <stdexcept>

// Every error of a request the service refuses.
class EServiceError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A record read by its key that cannot be given ("Client not found" and the like): the get-by-key actions
// answer every kind of it with their missing-record status (404; the users resource 500).
class EServiceException : public EServiceError {
 public:
  using EServiceError::EServiceError;
};

// A record that is missing, deleted or hidden from the caller; the REST layer answers it with 404 (500 where a
// change or delete by key names it).
class EServiceNotFound : public EServiceException {
 public:
  using EServiceException::EServiceException;
};

// A request value that names nothing the service can work with (a report year beyond the calendar, a body
// value of the wrong type); the REST layer answers it with 400 and the message ("Parameter "year" is not
// valid. "10000""). A get-by-key action answers it as a missing record.
class EServiceInvalidParameter : public EServiceException {
 public:
  using EServiceException::EServiceException;
};

// A value a record or a request may not hold ("Clientname must not be empty", "TILLTIME has to be greater than
// FROMTIME", "Parameter "X" missing."). REST gives 500 and JSON-RPC error 0 with the message.
class EServiceInvalidValue : public EServiceError {
 public:
  using EServiceError::EServiceError;
};

// A change the rules refuse although every value is well-formed: a right the caller lacks, booked minutes over
// a budget, a record still in use, a wrong old password. Answered as EServiceInvalidValue is.
class EServiceRefused : public EServiceError {
 public:
  using EServiceError::EServiceError;
};

// A record a request names that is missing or hidden from the caller where the answer has never been 404: the
// record a change or delete names ("Task not found"), a key a new record refers to ("Client not found" for a
// note's client, "Parent project not found"), a user's running record or recent entries. Answered as
// EServiceInvalidValue is.
class EServiceMissing : public EServiceError {
 public:
  using EServiceError::EServiceError;
};
