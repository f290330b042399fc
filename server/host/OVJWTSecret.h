// The token signing secret. It is a setting ([general] jwtsecret); when that is empty, the service makes
// a random secret at its first start and keeps it in "<ini name>.jwtsecret" beside the ini, mode 0600,
// so that only the service's user can read it. The secret never reaches a log, an answer or the
// status record.
#pragma once

#include <string>

// At least this many bytes of secret; a generated one has 64 random bytes (128 hex digits).
constexpr std::size_t OVMinimumJWTSecretLength = 32;

// The secret file that belongs to an ini file.
std::string OVJWTSecretFileFor(const std::string& iniFile);

// The secret of the ini's setting, else of the file (made when missing). A file readable by others is
// narrowed to 0600; a file that holds too short a secret is replaced. Throws std::runtime_error when the
// file cannot be read or written.
std::string OVLoadJWTSecret(const std::string& iniFile);
