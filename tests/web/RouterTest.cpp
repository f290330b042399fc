/*
 * Tests the web router. One route table, built by MakeRouter, is matched against method and path
 * pairs. Each case checks the status, the chosen route index and one decoded path parameter.
 * Literal segments beat parameters no matter which was registered first, and a branch that leads
 * nowhere falls back to the parameter branch. Other tests check the method list given with a 405,
 * the patterns that Add refuses, and the decode and encode helpers.
 */
#include <gtest/gtest.h>

#include "platform/web/Router.h"

using namespace platform::web;

namespace {

// The shape of the REST route table: class paths, key paths, literal actions beside key paths.
Router MakeRouter() {
  Router router;
  router.Add("/api/projecttypes", kGet, 0);
  // A literal added later under the same prefix still wins for GET, as the "paged" cases show.
  router.Add("/api/projecttypes/($projecttype_nr)", kGet, 1);
  router.Add("/api/projecttypes/paged", kGet, 2);
  // This has the same shape as the GET route above but other methods, so Add accepts it. Only the
  // same path with the same method is refused. A PUT or DELETE to "paged" lands here.
  router.Add("/api/projecttypes/($projecttype_nr)", kPut | kDelete, 3);
  router.Add("/api/projecttypes", kPost, 4);
  router.Add("/api/users/findbyname/($username)", kGet, 5);
  router.Add("/api/users/($user_nr)", kGet, 6);
  router.Add("/api/clients/print", kPost, 7);
  router.Add("/api/clients/($client_nr)", kGet | kPut | kDelete, 8);
  // The empty path also matches this route.
  router.Add("/", kGet, 9);
  // This route and the next overlap on "/api/a/c/...". The literal c is tried first. When its
  // branch finds no match the parameter branch is tried, so "/api/a/c/e/f" reaches this route with
  // x = "c".
  router.Add("/api/a/($x)/e/f", kGet, 10);
  router.Add("/api/a/c/($y)", kGet, 11);
  return router;
}

// One expected outcome. Route and parameter are checked only for kFound, and a null paramName
// skips the parameter check.
struct RouteCase {
  const char* method;
  const char* path;
  RouteStatus status;
  std::size_t route;
  const char* paramName;
  const char* paramValue;
};

}  // namespace

TEST(Router, MatchesTheTable) {
  const RouteCase cases[] = {
      {"GET", "/api/projecttypes", RouteStatus::kFound, 0, nullptr, nullptr},
      {"GET", "/api/projecttypes/", RouteStatus::kFound, 0, nullptr, nullptr},
      {"GET", "/API/ProjectTypes", RouteStatus::kFound, 0, nullptr, nullptr},
      {"POST", "/api/projecttypes", RouteStatus::kFound, 4, nullptr, nullptr},
      // The literal beats the parameter, whatever the order of registration.
      {"GET", "/api/projecttypes/paged", RouteStatus::kFound, 2, nullptr, nullptr},
      {"GET", "/api/projecttypes/PAGED", RouteStatus::kFound, 2, nullptr, nullptr},
      {"GET", "/api/projecttypes/17", RouteStatus::kFound, 1, "projecttype_nr", "17"},
      // With another method the literal route does not take the path, the parameter route does.
      {"PUT", "/api/projecttypes/paged", RouteStatus::kFound, 3, "projecttype_nr", "paged"},
      {"DELETE", "/api/projecttypes/{A-B}", RouteStatus::kFound, 3, "projecttype_nr", "{A-B}"},
      {"GET", "/api/users/findbyname/M%C3%BCller", RouteStatus::kFound, 5, "username", "M\xC3\xBCller"},
      {"GET", "/api/users/findbyname", RouteStatus::kFound, 6, "user_nr", "findbyname"},
      {"GET", "/api/users/current", RouteStatus::kFound, 6, "user_nr", "current"},
      // An encoded slash stays inside the value.
      {"GET", "/api/users/a%2Fb", RouteStatus::kFound, 6, "user_nr", "a/b"},
      {"HEAD", "/api/users/7", RouteStatus::kFound, 6, "user_nr", "7"},
      {"GET", "/api/clients/print", RouteStatus::kFound, 8, "client_nr", "print"},
      {"POST", "/api/clients/print", RouteStatus::kFound, 7, nullptr, nullptr},
      {"POST", "/api/clients/9", RouteStatus::kMethodNotAllowed, 0, nullptr, nullptr},
      {"PATCH", "/api/projecttypes", RouteStatus::kMethodNotAllowed, 0, nullptr, nullptr},
      {"BREW", "/api/projecttypes", RouteStatus::kMethodNotAllowed, 0, nullptr, nullptr},
      {"GET", "/api/unknown", RouteStatus::kNotFound, 0, nullptr, nullptr},
      {"GET", "/api/projecttypes/1/2", RouteStatus::kNotFound, 0, nullptr, nullptr},
      {"GET", "/api/users/%zz", RouteStatus::kNotFound, 0, nullptr, nullptr},
      {"GET", "/", RouteStatus::kFound, 9, nullptr, nullptr},
      {"GET", "", RouteStatus::kFound, 9, nullptr, nullptr},
      // The literal "c" wins; when it leads nowhere (".../c/e/f") the parameter branch is tried.
      {"GET", "/api/a/c/e", RouteStatus::kFound, 11, "y", "e"},
      {"GET", "/api/a/c/e/f", RouteStatus::kFound, 10, "x", "c"},
      {"GET", "/api/a/c/e/g", RouteStatus::kNotFound, 0, nullptr, nullptr},
  };
  Router router = MakeRouter();
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    RouteResult result = router.Match(c.method, c.path);
    // ASSERT ends the test on a wrong status, so the route index of a mismatching result is never
    // read.
    ASSERT_EQ(result.status, c.status);
    if (c.status == RouteStatus::kFound) {
      EXPECT_EQ(result.match.routeIndex, c.route);
      if (c.paramName) {
        // at() throws when the parameter is missing, which also fails the test.
        EXPECT_EQ(result.match.pathParams.at(c.paramName), c.paramValue);
      }
    }
  }
}

TEST(Router, MethodNotAllowedListsTheMethodsOfThePath) {
  Router router = MakeRouter();
  RouteResult result = router.Match("POST", "/api/clients/9");
  ASSERT_EQ(result.status, RouteStatus::kMethodNotAllowed);
  // HEAD is listed though route 8 was added without it: a GET route also takes HEAD, as the HEAD
  // case in the table shows.
  EXPECT_EQ(MethodSetText(result.allowed), "GET, HEAD, PUT, DELETE");
}

TEST(Router, RefusesBadPatterns) {
  Router router;
  router.Add("/api/x/($id)", kGet, 0);
  // Only the parameter name differs, so this counts as the same path and method.
  EXPECT_THROW(router.Add("/api/x/($other)", kGet, 1), std::invalid_argument);  // same path and method
  EXPECT_THROW(router.Add("api/x", kGet, 2), std::invalid_argument);
  // An empty parameter name.
  EXPECT_THROW(router.Add("/api/($)", kGet, 3), std::invalid_argument);
  // The same parameter name twice in one pattern.
  EXPECT_THROW(router.Add("/api/($a)/($a)", kGet, 4), std::invalid_argument);
  // An empty method set.
  EXPECT_THROW(router.Add("/api/y", 0, 5), std::invalid_argument);
  // The same path with another method is still accepted after the refusal above.
  EXPECT_NO_THROW(router.Add("/api/x/($id)", kPost, 6));
}

TEST(Router, Decoding) {
  // PercentDecode keeps '+' as it is. It returns no value for a cut-off escape or one with a
  // non-hex digit.
  EXPECT_EQ(PercentDecode("a%20b+c").value(), "a b+c");
  EXPECT_FALSE(PercentDecode("a%2").has_value());
  EXPECT_FALSE(PercentDecode("%g0").has_value());
  // QueryDecode turns '+' into a space and keeps a bad escape as literal text.
  EXPECT_EQ(QueryDecode("a+b%2B%zz"), "a b+%zz");
  // '/' stays as it is, while space, CR, LF and '?' become upper-case hex escapes.
  EXPECT_EQ(PercentEncodePath("/a b/\r\n?x"), "/a%20b/%0D%0A%3Fx");
}
