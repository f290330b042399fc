// Passwords: how the service stores and checks them. The service's logins and its user administration use
// these, and so does the demo data, which must store hashes the service accepts.
#pragma once

#include <string>
#include <string_view>

// Stored forms (column `password` of `users`): a bcrypt hash, or the older lower-case hexadecimal MD5 digest.
// Both are taken over the salted text UPPER(salt) + password + UPPER(salt), the salt being the user's `user_nr`.
// bcrypt reads at most 72 bytes, so with a 38-character GUID salt only the first 34 bytes of a password count;
// stored hashes depend on that and it cannot change.
//
// New hashes are bcrypt "$2a$" with the cost of OVBcryptCost(), never below OVBcryptMinimumCost() (11).
std::string OVHashPassword(std::string_view password, std::string_view salt);
std::string OVHashPasswordBcrypt(std::string_view password, std::string_view salt);
bool OVCheckPasswordBcrypt(std::string_view password, std::string_view storedHash, std::string_view salt);
std::string OVHashPasswordMD5(std::string_view password, std::string_view salt);
bool OVCheckPasswordMD5(std::string_view password, std::string_view storedValue, std::string_view salt);
// 60 characters matching ^\$2[aby]?\$\d{1,2}\$[./A-Za-z0-9]{53}$.
bool OVIsBcryptHash(std::string_view text);
// False for an empty password; bcrypt when the stored value is a bcrypt hash, else the MD5 form.
bool OVCheckPassword(std::string_view password, std::string_view storedValue, std::string_view salt);

// Whether a secret a client sent equals the expected one, in a time that tells nothing about where they differ
// or how long the expected one is (both are hashed before they are compared).
bool OVSecretEquals(std::string_view given, std::string_view expected);

// The cost (log2 rounds) of new bcrypt hashes. OVSetBcryptCost clamps to [OVBcryptMinimumCost(), 31].
int OVBcryptCost();
void OVSetBcryptCost(int cost);
int OVBcryptMinimumCost();
// Lowers the floor for test runs only (bcrypt cost 11 takes about 0.1 s per hash); production never calls it.
void OVAllowLowBcryptCostForTests(int minimumCost);
