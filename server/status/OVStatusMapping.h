// The writer of the status record's shared memory ("/OVMMFNotifyCloud" + service name, 2568 bytes).
//
// The block is created on the first write with mode 0640; its group is the configured one (so members
// of that group, such as the administrators running the configuration program, can read it), else the
// service's own. It is removed by OVMMFClose, which the service calls when it stops. Writes of the whole
// record are serialised by one lock; readers copy without a lock and may see a write in progress.
//
// The record carries the API key in clear (the status display shows it), so the group is the one
// protection of that secret: keep it to the administrators.
//
// One process publishes a service's status: the first writer holds a lock file named after the service
// (OVStatusLockName, in the lock folder of the whole machine) for as long as the block is open, and a second
// process of the same name, under whatever account, is refused (false), so it can neither overwrite nor remove
// the record of the running one. It says so once, in its log and on standard error. A record left by a process
// that has ended is made anew by the next writer.
#pragma once

#include <string>

#include "common/OVStatusRecord.h"

// The group that may read the records created from now on; empty: the process's own group.
void OVMMFSetGroup(const std::string& groupName);

// Writes the record into the block of that service name, creating it on first use (or after a close),
// with DateTimeLastWrite set to now. False when the block cannot be created or written.
bool OVMMFWrite(TOVWebserverInfo& info, const std::string& serviceName);

// Unmaps and removes the block; nothing when none is open.
void OVMMFClose();
