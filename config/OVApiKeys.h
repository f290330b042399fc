#pragma once
// The REST API keys the administrator hands out, kept in the table restapikeys of the product's database.
// Each operation opens its own connection from the [database] section of the *saved* settings file, runs one
// statement with bound values and closes again. A failure gives the neutral result (0 / "" / false) and, when
// `error` is given, the reason, so the dialog can tell the user instead of looking as if nothing happened.

#include <string>
#include <vector>

// The active keys (neither cancelled nor blocked), without braces; their number.
int GetApiKeyList(const std::string& iniFileName, std::vector<std::string>& list, std::string* error = nullptr);
// A new key stored under `keyName`, in braces; empty unless exactly one row was inserted.
std::string AddApiKey(const std::string& iniFileName, const std::string& keyName, std::string* error = nullptr);
// Removes the row of the braced key; true when exactly one row went.
bool DeleteApiKey(const std::string& iniFileName, const std::string& bracedKey, std::string* error = nullptr);
