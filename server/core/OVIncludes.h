// The small enumerations that the service's layers and the configuration program share.
//
// Their numbers travel as ordinals in query strings, in the token's session data, in the settings file and in the
// database, so every number below is a contract with clients and stored data: never renumber. A number read from
// outside may be out of range; convert it with OVEnumFromInt and never index a table
// with an unchecked ordinal.
#pragma once

#include <cstdint>

enum TOVOutputMode : std::uint8_t {
  opmJson = 0,
  opmPDF = 1,
  opmXLSX = 2,
  opmODS = 3,
  opmXLS = 4,
  opmCSV = 5,
};

enum TOVExportType : std::uint8_t {
  etExcelXML = 0,
  etODS = 1,
  etCSV = 2,
  etExcel97 = 3,
};

// Date ranges relative to today; weeks start on Monday (OVGetDateRange turns them into first and last day).
enum TOVDaterangeFilter : std::uint8_t {
  ovfdDateAll = 0,
  ovfdDateToday = 1,
  ovfdDateYesterday = 2,
  ovfdDateThisWeek = 3,
  ovfdDateLastWeek = 4,
  ovfdDateThisMonth = 5,
  ovfdDateLastMonth = 6,
  ovfdDateThisYear = 7,
  ovfdDateLastYear = 8,
  ovfdDateUserdefined = 9,
  ovfdDateThisQuarter = 10,
  ovfdDateLastQuarter = 11,
  ovfdDateLast3Days = 12,
  ovfdDateLast7Days = 13,
  ovfdDateLast14Days = 14,
  ovfdDateLast21Days = 15,
  ovfdDateLast30Days = 16,
};

enum TOVVisibilityMode : std::uint8_t {
  ovvmOwn = 0,
  ovvmWorkgroup = 1,
  ovvmAll = 2,
  ovvmInChargeOfProject = 3,
  ovvmInChargeOfWorkgroup = 4,
  ovvmNotInitialized = 5,
};

enum TOVWorkgroupMode : std::uint8_t {
  ovwmOff = 0,
  ovwmMultiWorkgroup = 1,
  ovwmSingleworkgroup = 2,
};

enum TOVJWTExpiresUnit : std::uint8_t {
  ovexpDays = 0,
  ovexpHours = 1,
  ovexpMinutes = 2,
};

// The highest ordinal of each enumeration.
template <typename E>
struct TOVEnumHigh;
template <>
struct TOVEnumHigh<TOVOutputMode> {
  static constexpr int value = opmCSV;
};
template <>
struct TOVEnumHigh<TOVExportType> {
  static constexpr int value = etExcel97;
};
template <>
struct TOVEnumHigh<TOVDaterangeFilter> {
  static constexpr int value = ovfdDateLast30Days;
};
template <>
struct TOVEnumHigh<TOVVisibilityMode> {
  static constexpr int value = ovvmNotInitialized;
};
template <>
struct TOVEnumHigh<TOVWorkgroupMode> {
  static constexpr int value = ovwmSingleworkgroup;
};
template <>
struct TOVEnumHigh<TOVJWTExpiresUnit> {
  static constexpr int value = ovexpMinutes;
};

// The value of an ordinal read from outside, or `fallback` when it is out of range (each reader names its own
// default). Takes a 64-bit number so that a value such as 256 cannot wrap into range first.
template <typename E>
constexpr E OVEnumFromInt(long long ordinal, E fallback) {
  return ordinal >= 0 && ordinal <= TOVEnumHigh<E>::value ? static_cast<E>(ordinal) : fallback;
}
